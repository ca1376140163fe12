// Pictures of other formats opened in the page: PNG and BMP by readers of the page's own that
// take the pixels as the command-line encoder does; JPEG by the browser, without colour
// conversion (a JPEG has no alpha, so nothing is premultiplied).
import { DEFAULT_MEMORY_LIMIT } from '../lib/zag5.js';
import { readBmp } from './bmp.js';
import { ImageFormatError, checkMemory, readPng } from './png.js';

// Anything that is not one of the other formats goes to the ZAG5 decoder, whose message says
// what is wrong with a file that is not ZAG5 either (a ZAG5 file may also start after a prefix).
export function kindOf(bytes) {
  const b = new Uint8Array(bytes, 0, Math.min(8, bytes.byteLength));
  if (b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) return 'png';
  if (b[0] === 0x42 && b[1] === 0x4d) return 'bmp';
  if (b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return 'jpeg';
  return 'z5';
}

async function readJpeg(bytes, memoryLimit) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'none' });
  } catch {
    throw new ImageFormatError('cannot read the JPEG file: it is damaged or of a kind this browser does not read');
  }
  const { width, height } = bitmap;
  if (width > 65535 || height > 65535) {
    bitmap.close();
    throw new ImageFormatError(`the picture is ${width} x ${height} pixels; a ZAG5 file holds at most 65535 x 65535`);
  }
  try {
    checkMemory(width, height, memoryLimit);
  } catch (error) {
    bitmap.close();
    throw error;
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { colorSpace: 'srgb' });
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const pixels = context.getImageData(0, 0, width, height).data;
  return { width, height, pixels, flattened: false, meta: {} };
}

// {width, height, pixels (RGBA, alpha 255), flattened, meta:{artist, title, comment, aspect}}.
export async function importPicture(bytes, memoryLimit = DEFAULT_MEMORY_LIMIT) {
  switch (kindOf(bytes)) {
    case 'png':
      return readPng(bytes, memoryLimit);
    case 'bmp':
      return readBmp(bytes, memoryLimit);
    case 'jpeg':
      return readJpeg(bytes, memoryLimit);
    default:
      throw new ImageFormatError('not a PNG, JPEG or BMP file');
  }
}
