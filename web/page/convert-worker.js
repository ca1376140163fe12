// The page's own conversions off its thread: reading PNG, JPEG and BMP pictures and writing
// PNG files take a second or more for large pictures. Answers {id, op, ...} with
// {id, result} or {id, error}.
import { importPicture } from './import.js';
import { writePng } from './png.js';

const operations = {
  async import({ bytes }) {
    const picture = await importPicture(bytes);
    return [picture, [picture.pixels.buffer]];
  },
  async png({ pixels, width, height, meta }) {
    const bytes = await writePng(pixels, width, height, meta);
    return [bytes, [bytes.buffer]];
  },
};

self.onmessage = async ({ data }) => {
  try {
    const [result, transfer] = await operations[data.op](data);
    self.postMessage({ id: data.id, result }, transfer);
  } catch (error) {
    self.postMessage({ id: data.id, error: String(error?.message || error) });
  }
};
