// A promise interface over zag5-worker.js for pages: the same calls as the module, run in one
// worker, in the order they were made.
import { Zag5Error } from './zag5.js';

export class Zag5Worker {
  constructor(workerUrl = new URL('./zag5-worker.js', import.meta.url)) {
    this.worker = new Worker(workerUrl, { type: 'module' });
    this.nextId = 1;
    this.pending = new Map();
    this.worker.onmessage = (event) => this.#answer(event.data);
    this.worker.onerror = (event) => this.#failAll(new Error(`zag5 worker: ${event.message || 'failed to start'}`));
  }

  decode(bytes, options = {}) {
    const { onProgress, ...rest } = options;
    return this.#ask({ op: 'decode', bytes, options: rest }, onProgress);
  }

  // The caller's pixels are copied, not transferred, so they stay usable.
  encode(pixels, options = {}) {
    const { onProgress, ...rest } = options;
    return this.#ask({ op: 'encode', pixels, options: rest }, onProgress);
  }

  readHeader(bytes) {
    return this.#ask({ op: 'readHeader', bytes });
  }

  terminate() {
    this.worker.terminate();
    this.#failAll(new Error('zag5 worker: terminated'));
  }

  #ask(request, onProgress) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      this.worker.postMessage({ id, ...request });
    });
  }

  #answer(message) {
    const call = this.pending.get(message.id);
    if (!call) return;
    if (message.type === 'progress') {
      if (call.onProgress) call.onProgress(message.done, message.total);
      return;
    }
    this.pending.delete(message.id);
    if (message.type === 'result') call.resolve(message.result);
    else call.reject(message.code ? new Zag5Error(message.code, message.message) : new Error(message.message));
  }

  #failAll(error) {
    for (const call of this.pending.values()) call.reject(error);
    this.pending.clear();
  }
}
