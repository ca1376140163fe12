// PNG files in the page: writing 8-bit RGB with the chunks the command-line tool writes, and
// reading any PNG to the pixels the command-line encoder would take from it. The browser's own
// image decoder is not used for PNG: it may convert colours and keeps alpha premultiplied, and
// the saved .Z5 must hold exactly the pixels the command-line tool would.

const SIGNATURE = Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a);

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

async function runStream(bytes, stream) {
  const out = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(out).arrayBuffer());
}

const deflate = (bytes) => runStream(bytes, new CompressionStream('deflate'));

// At most `limit` bytes of a zlib stream: a small file must not unpack to gigabytes. Like
// libpng, the reader takes what the picture needs and leaves the rest.
async function inflateAtMost(bytes, limit) {
  const out = new Uint8Array(limit);
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
  let at = 0;
  while (at < limit) {
    let chunk;
    try {
      chunk = await reader.read();
    } catch {
      break;   // damaged or cut short: the rows that came are kept, the rest fails below
    }
    if (chunk.done) break;
    const take = Math.min(chunk.value.length, limit - at);
    out.set(chunk.value.subarray(0, take), at);
    at += take;
  }
  reader.cancel().catch(() => {});
  return out.subarray(0, at);
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, (crc32(out.subarray(4, 8 + data.length)) ^ 0xffffffff) >>> 0);
  return out;
}

function latin1Bytes(text) {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c > 0xff) return null;
    out[i] = c;
  }
  return out;
}

function concat(parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// tEXt when Latin-1 holds the text, otherwise iTXt in UTF-8, as the command-line tool does.
function textChunk(key, text) {
  const keyBytes = latin1Bytes(key);
  const latin1 = latin1Bytes(text);
  if (latin1) return chunk('tEXt', concat([keyBytes, Uint8Array.of(0), latin1]));
  // Keyword, compression flag and method, then empty language and translated keyword.
  return chunk('iTXt', concat([keyBytes, Uint8Array.of(0, 0, 0, 0, 0), new TextEncoder().encode(text)]));
}

const DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// The PNG convention for Creation Time, always in UTC.
export function rfc1123Time(seconds) {
  const d = new Date(seconds * 1000);
  const two = (n) => String(n).padStart(2, '0');
  return `${DAYS[d.getUTCDay()]}, ${two(d.getUTCDate())} ${MONTHS[d.getUTCMonth()]} ` +
    `${String(d.getUTCFullYear()).padStart(4, '0')} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:` +
    `${two(d.getUTCSeconds())} +0000`;
}

// Each row with the filter that gives the smallest sum of bytes taken as signed, as libpng
// chooses by default; photographs shrink by a third against no filter.
function filterRows(rgba, width, height) {
  const stride = width * 3;
  const out = new Uint8Array((stride + 1) * height);
  let prev = new Uint8Array(stride);
  let row = new Uint8Array(stride);
  const candidates = [0, 1, 2, 3, 4].map(() => new Uint8Array(stride));
  for (let y = 0; y < height; y++) {
    for (let x = 0, s = y * width * 4, d = 0; x < width; x++, s += 4, d += 3) {
      row[d] = rgba[s];
      row[d + 1] = rgba[s + 1];
      row[d + 2] = rgba[s + 2];
    }
    let best = 0;
    let bestSum = Infinity;
    for (let f = 0; f < 5; f++) {
      const c = candidates[f];
      let sum = 0;
      for (let i = 0; i < stride; i++) {
        const a = i >= 3 ? row[i - 3] : 0;
        const b = prev[i];
        const cc = i >= 3 ? prev[i - 3] : 0;
        let predicted = 0;
        if (f === 1) predicted = a;
        else if (f === 2) predicted = b;
        else if (f === 3) predicted = (a + b) >> 1;
        else if (f === 4) {
          const p = a + b - cc;
          const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - cc);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : cc;
        }
        const v = (row[i] - predicted) & 0xff;
        c[i] = v;
        sum += v < 128 ? v : 256 - v;
        if (sum >= bestSum) break;
      }
      if (sum < bestSum) {
        bestSum = sum;
        best = f;
      }
    }
    out[y * (stride + 1)] = best;
    out.set(candidates[best], y * (stride + 1) + 1);
    [prev, row] = [row, prev];
  }
  return out;
}

// An 8-bit RGB PNG of RGBA pixels (alpha ignored), with the pixel aspect in pHYs, 5 significant
// bits for a 15-bit picture, and the texts in Author, Title, Comment and Creation Time.
// meta: {aspect:{x,y}, depth, artist, title, comment, timestamp (seconds since 1970)}.
export async function writePng(rgba, width, height, meta = {}) {
  const parts = [SIGNATURE];
  const ihdr = new Uint8Array(13);
  const view = new DataView(ihdr.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  ihdr[8] = 8;   // bits per channel
  ihdr[9] = 2;   // RGB
  parts.push(chunk('IHDR', ihdr));
  if (meta.depth === 15) parts.push(chunk('sBIT', Uint8Array.of(5, 5, 5)));
  const aspect = meta.aspect;
  // pHYs gives pixels per unit, so a pixel x:y wide has y pixels across where it has x down.
  if (aspect && aspect.x !== aspect.y && aspect.x && aspect.y) {
    const phys = new Uint8Array(9);
    const pv = new DataView(phys.buffer);
    pv.setUint32(0, aspect.y);
    pv.setUint32(4, aspect.x);
    parts.push(chunk('pHYs', phys));
  }
  for (const [key, text] of [['Author', meta.artist], ['Title', meta.title], ['Comment', meta.comment]])
    if (text) parts.push(textChunk(key, text));
  if (meta.timestamp !== undefined && meta.timestamp !== null)
    parts.push(textChunk('Creation Time', rfc1123Time(Number(meta.timestamp))));
  parts.push(chunk('IDAT', await deflate(filterRows(rgba, width, height))));
  parts.push(chunk('IEND', new Uint8Array(0)));
  return concat(parts);
}

export class ImageFormatError extends Error {}

// The picture memory limit holds for imported pictures as for decoded ones: 3 bytes a pixel,
// as the library counts.
export function checkMemory(width, height, limit) {
  if (width * height * 3 > limit)
    throw new ImageFormatError(`the picture is ${width} x ${height} pixels, more than the ` +
      `${Math.floor(limit / 1048576)} MiB this page gives a picture`);
}

function fail(message) {
  throw new ImageFormatError(message);
}

// The pixel aspect of a resolution of resX by resY pixels per unit, in 16-bit parts.
export function aspectFromResolution(resX, resY) {
  if (!resX || !resY) return { x: 1, y: 1 };
  let x = resY, y = resX;
  const gcd = (a, b) => (b ? gcd(b, a % b) : a);
  const d = gcd(x, y);
  x /= d;
  y /= d;
  const larger = Math.max(x, y);
  if (larger > 65535) {
    x = Math.floor((x * 65535 + Math.floor(larger / 2)) / larger);
    y = Math.floor((y * 65535 + Math.floor(larger / 2)) / larger);
  }
  return { x: x || 1, y: y || 1 };
}

function latin1Text(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
  return s;
}

// libpng's bound on a text chunk's unpacked size; a larger one is left out, as libpng does.
const MOST_TEXT_BYTES = 8000000;

async function inflateText(bytes) {
  const text = await inflateAtMost(bytes, MOST_TEXT_BYTES + 1);
  return text.length > MOST_TEXT_BYTES ? null : text;
}

async function readText(type, data) {
  const zero = data.indexOf(0);
  if (zero < 0) return null;
  const key = latin1Text(data.subarray(0, zero));
  if (type === 'tEXt') return [key, latin1Text(data.subarray(zero + 1))];
  if (type === 'zTXt') {
    const text = await inflateText(data.subarray(zero + 2));
    return text && [key, latin1Text(text)];
  }
  // iTXt: flag, method, language, translated keyword, then UTF-8.
  const compressed = data[zero + 1] === 1;
  const language = data.indexOf(0, zero + 3);
  const translated = language < 0 ? -1 : data.indexOf(0, language + 1);
  if (translated < 0) return null;
  let text = data.subarray(translated + 1);
  if (compressed) text = await inflateText(text);
  return text && [key, new TextDecoder().decode(text)];
}

const ADAM7 = [
  [0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2],
];

function unfilter(data, at, rowBytes, rows, bpp, rowOut) {
  let prev = new Uint8Array(rowBytes);
  let row = new Uint8Array(rowBytes);
  for (let y = 0; y < rows; y++) {
    if (at + 1 + rowBytes > data.length) fail('the image data ends early');
    const f = data[at];
    row.set(data.subarray(at + 1, at + 1 + rowBytes));
    at += 1 + rowBytes;
    for (let i = 0; i < rowBytes; i++) {
      const a = i >= bpp ? row[i - bpp] : 0;
      const b = prev[i];
      const c = i >= bpp ? prev[i - bpp] : 0;
      if (f === 1) row[i] += a;
      else if (f === 2) row[i] += b;
      else if (f === 3) row[i] += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        row[i] += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (f !== 0) fail(`a row has the unknown filter ${f}`);
    }
    rowOut(y, row);
    [prev, row] = [row, prev];
  }
  return at;
}

// The pixels of a PNG as the command-line encoder takes them: every colour type widened to
// RGB, transparency laid onto black and rounded to 8 bits, and the texts and pixel aspect.
// Returns {width, height, pixels: RGBA with alpha 255, flattened, meta:{artist,title,comment,aspect}}.
export async function readPng(bytes, memoryLimit = Infinity) {
  bytes = new Uint8Array(bytes);
  if (bytes.length < 8 || SIGNATURE.some((b, i) => bytes[i] !== b)) fail('not a PNG file');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 8;
  let header = null;
  let palette = null;
  let transparency = null;
  const idat = [];
  const meta = {};
  const texts = [];
  while (true) {
    if (at + 12 > bytes.length) fail('the file ends early');
    const length = view.getUint32(at);
    const type = latin1Text(bytes.subarray(at + 4, at + 8));
    if (length > bytes.length - at - 12) fail('the file ends early');
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (((crc32(bytes.subarray(at + 4, at + 8 + length)) ^ 0xffffffff) >>> 0) !== view.getUint32(at + 8 + length))
      fail(`the ${type} chunk is damaged (CRC)`);
    at += 12 + length;
    if (type === 'IHDR') {
      if (length !== 13) fail('the IHDR chunk is damaged');
      const h = new DataView(data.buffer, data.byteOffset, 13);
      header = { width: h.getUint32(0), height: h.getUint32(4), depth: data[8], colour: data[9],
        interlace: data[12] };
    } else if (!header) {
      fail('the IHDR chunk is missing');
    } else if (type === 'PLTE') {
      palette = data;
    } else if (type === 'tRNS') {
      transparency = data;
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'pHYs' && length === 9) {
      const p = new DataView(data.buffer, data.byteOffset, 9);
      if (p.getUint32(0) && p.getUint32(4)) meta.aspect = aspectFromResolution(p.getUint32(0), p.getUint32(4));
    } else if (type === 'tEXt' || type === 'zTXt' || type === 'iTXt') {
      texts.push([type, data]);
    } else if (type === 'IEND') {
      break;
    }
  }
  for (const [type, data] of texts) {
    const text = await readText(type, data).catch(() => null);
    if (!text) continue;
    const field = { Author: 'artist', Title: 'title', Comment: 'comment' }[text[0]];
    if (field && meta[field] === undefined) meta[field] = text[1];
  }
  const { width, height, depth, colour, interlace } = header;
  const channelsOf = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colour];
  const valid = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] }[colour];
  if (!channelsOf || !valid.includes(depth)) fail(`the colour type ${colour} at ${depth} bits is not valid`);
  if (width === 0 || height === 0) fail('the picture is empty');
  if (width > 65535 || height > 65535)
    fail(`the picture is ${width} x ${height} pixels; a ZAG5 file holds at most 65535 x 65535`);
  if (colour === 3 && !palette) fail('the palette is missing');
  if (!idat.length) fail('the image data is missing');
  checkMemory(width, height, memoryLimit);
  const bitsPerPixel = channelsOf * depth;
  const passes = interlace ? ADAM7 : [[0, 0, 1, 1]];
  let rawSize = 0;
  for (const [x0, y0, dx, dy] of passes) {
    const count = Math.ceil((width - x0) / dx);
    const rows = Math.ceil((height - y0) / dy);
    if (count > 0 && rows > 0) rawSize += rows * (1 + Math.ceil((count * bitsPerPixel) / 8));
  }
  const data = await inflateAtMost(concat(idat), rawSize);

  const deep = depth === 16;
  const maximum = deep ? 65535 : 255;
  const scale = maximum * maximum;
  // As the command-line encoder rounds: value * alpha / maximum^2 * 255, half up.
  const flatten = (v, a) => Math.floor((v * a * 255 + Math.floor(scale / 2)) / scale);
  const pixels = new Uint8ClampedArray(width * height * 4);
  let flattened = false;
  const bpp = Math.max(1, bitsPerPixel >> 3);
  const grey = (v) => (depth < 8 ? (v * 255) / ((1 << depth) - 1) : v);
  const sampleAt = (row, i) => {
    if (deep) return (row[2 * i] << 8) | row[2 * i + 1];
    if (depth === 8) return row[i];
    const perByte = 8 / depth;
    return (row[Math.floor(i / perByte)] >> (8 - depth * (1 + (i % perByte)))) & ((1 << depth) - 1);
  };
  const trnsValue = (i) => (transparency && transparency.length >= 2 * i + 2
    ? (transparency[2 * i] << 8) | transparency[2 * i + 1] : -1);
  const put = (x, y, r, g, b, a) => {
    if (a !== maximum) flattened = true;
    const o = (y * width + x) * 4;
    pixels[o] = flatten(r, a);
    pixels[o + 1] = flatten(g, a);
    pixels[o + 2] = flatten(b, a);
    pixels[o + 3] = 255;
  };
  const takeRow = (x0, dx, y, row, count) => {
    for (let i = 0; i < count; i++) {
      const x = x0 + i * dx;
      if (colour === 3) {
        const index = sampleAt(row, i);
        if (3 * index + 2 >= palette.length) {
          put(x, y, 0, 0, 0, 255);   // libpng's expansion gives black for an index past the table
          continue;
        }
        const a = transparency && index < transparency.length ? transparency[index] : 255;
        put(x, y, palette[3 * index], palette[3 * index + 1], palette[3 * index + 2], a);
      } else if (colour === 0) {
        const raw = sampleAt(row, i);
        const v = deep ? raw : depth === 8 ? raw : grey(raw);
        put(x, y, v, v, v, raw === trnsValue(0) ? 0 : maximum);
      } else if (colour === 4) {
        const v = sampleAt(row, 2 * i);
        put(x, y, v, v, v, sampleAt(row, 2 * i + 1));
      } else {
        const r = sampleAt(row, channelsOf * i), g = sampleAt(row, channelsOf * i + 1);
        const b = sampleAt(row, channelsOf * i + 2);
        let a = colour === 6 ? sampleAt(row, 4 * i + 3) : maximum;
        if (colour === 2 && transparency && r === trnsValue(0) && g === trnsValue(1) && b === trnsValue(2)) a = 0;
        put(x, y, r, g, b, a);
      }
    }
  };
  let offset = 0;
  for (const [x0, y0, dx, dy] of passes) {
    const count = Math.ceil((width - x0) / dx);
    const rows = Math.ceil((height - y0) / dy);
    if (count <= 0 || rows <= 0) continue;
    const rowBytes = Math.ceil((count * bitsPerPixel) / 8);
    offset = unfilter(data, offset, rowBytes, rows, bpp, (r, row) => takeRow(x0, dx, y0 + r * dy, row, count));
  }
  return { width, height, pixels, flattened, meta };
}
