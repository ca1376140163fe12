// BMP files in the page, read as the library's own BMP reader reads them, so that a picture
// saved as .Z5 here holds the pixels the command-line encoder would take from the same file.
import { ImageFormatError, checkMemory } from './png.js';

const RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, ALPHA_BITFIELDS = 6;

function fail(message) {
  throw new ImageFormatError(`cannot read the BMP file: ${message}`);
}

// Only the run of ones at the bottom of a mask counts; a longer run keeps its top 8 bits, and
// repeating the bits downwards maps the largest value to 255.
function channelMask(mask) {
  const m = { shift: 0, width: 0, levels: new Uint8Array(256) };
  if (mask === 0) return m;
  while (!((mask >>> m.shift) & 1)) m.shift++;
  let width = 0;
  while (m.shift + width < 32 && ((mask >>> (m.shift + width)) & 1)) width++;
  if (width > 8) {
    m.shift += width - 8;
    width = 8;
  }
  m.width = width;
  for (let v = 0; v < 1 << width; v++) {
    let level = 0;
    for (let s = 8 - width; s > -width; s -= width) level |= s >= 0 ? v << s : v >> -s;
    m.levels[v] = level & 0xff;
  }
  return m;
}

const channel = (pixel, m) => (m.width === 0 ? 0 : m.levels[(pixel >>> m.shift) & ((1 << m.width) - 1)]);

function rowBytesOf(width, bits) {
  return Math.floor((width * bits + 31) / 32) * 4;
}

// Run-length codes into bottom-up rows of indices; pixels past the right edge are dropped.
function decodeRle(data, bits, width, height, indices) {
  let x = 0, y = 0, at = 0;
  const put = (index) => {
    if (x < width && y < height) indices[y * width + x] = index;
    if (x < width) x++;
  };
  while (y < height) {
    if (data.length - at < 2) return false;
    const count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (let i = 0; i < count; i++) put(bits === 8 ? value : i % 2 === 0 ? value >> 4 : value & 15);
    } else if (value === 0) {
      x = 0;
      y++;
    } else if (value === 1) {
      return true;
    } else if (value === 2) {
      if (data.length - at < 2) return false;
      x = Math.min(width, x + data[at]);
      y += data[at + 1];
      at += 2;
    } else {
      const bytes = bits === 8 ? value : (value + 1) >> 1;
      const padded = (bytes + 1) & ~1;
      if (data.length - at < padded) return false;
      for (let i = 0; i < value; i++)
        put(bits === 8 ? data[at + i] : i % 2 === 0 ? data[at + (i >> 1)] >> 4 : data[at + (i >> 1)] & 15);
      at += padded;
    }
  }
  return true;
}

// Returns {width, height, pixels: RGBA top row first with alpha 255, flattened: false, meta: {}}.
export function readBmp(bytes, memoryLimit = Infinity) {
  bytes = new Uint8Array(bytes);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = bytes.length;
  const le32 = (at) => (at + 4 <= length ? view.getUint32(at, true) : fail('the file ends early'));
  const le16 = (at) => (at + 2 <= length ? view.getUint16(at, true) : fail('the file ends early'));
  if (length < 18 || bytes[0] !== 0x42 || bytes[1] !== 0x4d) fail('not a BMP file');
  const pixelsField = le32(10);
  const infoAt = 14;
  const headerSize = le32(infoAt);
  const core = headerSize === 12;
  let width, height, bits, compression = RGB, sizeImage = 0, clrUsed = 0;
  const masks = [0, 0, 0];
  let masksAfterHeader = 0;
  if (core) {
    width = le16(infoAt + 4);
    height = le16(infoAt + 6);
    bits = le16(infoAt + 10);
  } else {
    if (headerSize < 40) fail('its header is of an unknown kind');
    width = view.getInt32(infoAt + 4, true);
    height = le32(infoAt + 8) | 0;
    bits = le16(infoAt + 14);
    compression = le32(infoAt + 16);
    sizeImage = le32(infoAt + 20);
    clrUsed = le32(infoAt + 32);
    const masked = compression === BITFIELDS || compression === ALPHA_BITFIELDS;
    if (masked && headerSize >= 52) {
      for (let i = 0; i < 3; i++) masks[i] = le32(infoAt + 40 + 4 * i);
    } else if (masked) {
      masksAfterHeader = compression === ALPHA_BITFIELDS ? 16 : 12;
      for (let i = 0; i < 3; i++) masks[i] = le32(infoAt + headerSize + 4 * i);
    } else if (bits === 16) {
      masks.splice(0, 3, 0x7c00, 0x03e0, 0x001f);
    } else if (bits === 32) {
      masks.splice(0, 3, 0xff0000, 0x00ff00, 0x0000ff);
    }
  }
  const agree = {
    [RGB]: [1, 4, 8, 16, 24, 32], [RLE8]: [8], [RLE4]: [4], [BITFIELDS]: [16, 32], [ALPHA_BITFIELDS]: [16, 32],
  }[compression];
  if (!agree || !agree.includes(bits)) fail(`${bits} bits with compression ${compression} is a kind this reader does not know`);
  if (core && bits > 8 && bits !== 24) fail('its header is of an unknown kind');
  if (width <= 0 || height === 0 || height === -0x80000000) fail('the picture is empty');
  const rle = compression === RLE8 || compression === RLE4;
  const topDown = height < 0;
  if (topDown && rle) fail('run-length data must be stored bottom-up');
  height = Math.abs(height);
  if (width > 65535 || height > 65535)
    fail(`the picture is ${width} x ${height} pixels; a ZAG5 file holds at most 65535 x 65535`);
  if (clrUsed > 256 || (bits <= 8 && clrUsed > 1 << bits)) fail('its colour table is too long');
  const entrySize = core ? 3 : 4;
  const tableAt = infoAt + headerSize + masksAfterHeader;
  if (pixelsField !== 0 && pixelsField < tableAt) fail('its pixels start inside its headers');
  let tableEntries = 0;
  if (bits <= 8) {
    tableEntries = clrUsed !== 0 ? clrUsed : 1 << bits;
    if (core && pixelsField !== 0) {
      tableEntries = Math.min(tableEntries, Math.floor((pixelsField - tableAt) / entrySize));
      if (tableEntries === 0) fail('its colour table is missing');
    }
  }
  let tableEnd = tableAt + entrySize * tableEntries;
  if (tableEnd > length) fail('the file ends early');
  if (bits > 8 && clrUsed !== 0) tableEnd += 4 * clrUsed;
  const pixelsAt = pixelsField !== 0 ? pixelsField : tableEnd;
  if (pixelsAt >= length) fail('the file ends early');
  const available = length - pixelsAt;
  const sourceRow = rowBytesOf(width, bits);
  checkMemory(width, height, memoryLimit);

  // Indices past a short table read as black.
  const colours = new Uint32Array(256);
  for (let i = 0; i < tableEntries; i++) {
    const e = tableAt + entrySize * i;
    colours[i] = (bytes[e + 2] << 16) | (bytes[e + 1] << 8) | bytes[e];
  }
  const pixels = new Uint8ClampedArray(width * height * 4);
  const putWord = (x, top, word) => {
    const o = (top * width + x) * 4;
    pixels[o] = word >>> 16;
    pixels[o + 1] = (word >>> 8) & 0xff;
    pixels[o + 2] = word & 0xff;
    pixels[o + 3] = 255;
  };
  if (rle) {
    if (sizeImage > available) fail('the file ends early');
    const sourceBytes = sizeImage !== 0 ? sizeImage : available;
    // A run code of two bytes yields at most 255 pixels.
    if (width * height > 256 * sourceBytes) fail('the file ends early');
    const indices = new Uint8Array(width * height);
    if (!decodeRle(bytes.subarray(pixelsAt, pixelsAt + sourceBytes), bits, width, height, indices))
      fail('its run-length data is damaged');
    for (let stored = 0; stored < height; stored++)
      for (let x = 0; x < width; x++) putWord(x, height - 1 - stored, colours[indices[stored * width + x]]);
  } else {
    if (sourceRow * height > available) fail('the file ends early');
    const maskList = masks.map(channelMask);
    for (let i = 0; i < height; i++) {
      const top = topDown ? i : height - 1 - i;
      const row = pixelsAt + i * sourceRow;
      for (let x = 0; x < width; x++) {
        if (bits <= 8) {
          const perByte = 8 / bits;
          const b = bytes[row + Math.floor(x / perByte)];
          const index = (b >> (8 - bits * (1 + (x % perByte)))) & ((1 << bits) - 1);
          putWord(x, top, colours[index]);
        } else if (bits === 24) {
          const p = row + 3 * x;
          putWord(x, top, (bytes[p + 2] << 16) | (bytes[p + 1] << 8) | bytes[p]);
        } else {
          const p = row + (bits / 8) * x;
          const pixel = bits === 16 ? bytes[p] | (bytes[p + 1] << 8) : view.getUint32(p, true);
          putWord(x, top, (channel(pixel, maskList[0]) << 16) | (channel(pixel, maskList[1]) << 8) |
            channel(pixel, maskList[2]));
        }
      }
    }
  }
  return { width, height, pixels, flattened: false, meta: {} };
}
