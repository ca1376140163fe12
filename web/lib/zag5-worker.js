// A worker that runs the zag5 module off the page's thread. It answers each message
// {id, op: 'decode' | 'encode' | 'readHeader', bytes | pixels, options} with progress
// messages {id, type: 'progress', done, total} and then one of
// {id, type: 'result', result} or {id, type: 'error', code, message}. Results' buffers are
// transferred, not copied. Start it as a module worker:
//   new Worker(new URL('zag5-worker.js', import.meta.url), { type: 'module' })
import { decode, encode, readHeader, Zag5Error } from './zag5.js';

const operations = {
  async decode({ bytes, options }, progress) {
    const result = await decode(bytes, { ...options, onProgress: progress });
    return [result, [result.pixels.buffer]];
  },
  async encode({ pixels, options }, progress) {
    const result = await encode(pixels, { ...options, onProgress: progress });
    return [result, [result.buffer]];
  },
  async readHeader({ bytes }) {
    return [await readHeader(bytes), []];
  },
};

self.onmessage = async (event) => {
  const request = event.data || {};
  const { id, op } = request;
  try {
    const run = operations[op];
    if (!run) throw new TypeError(`zag5 worker: unknown operation ${op}`);
    const progress = (done, total) => self.postMessage({ id, type: 'progress', done, total });
    const [result, transfer] = await run(request, progress);
    self.postMessage({ id, type: 'result', result }, transfer);
  } catch (error) {
    const code = error instanceof Zag5Error ? error.code : 0;
    self.postMessage({ id, type: 'error', code, message: String(error && error.message || error) });
  }
};
