import type { DecodeOptions, DecodedPicture, EncodeOptions, Header } from './zag5.js';
export { Zag5Error } from './zag5.js';

/** The module's calls run in a module worker (zag5-worker.js), so the page never decodes. */
export declare class Zag5Worker {
  constructor(workerUrl?: URL | string);
  decode(bytes: Uint8Array | ArrayBuffer, options?: DecodeOptions): Promise<DecodedPicture>;
  encode(pixels: Uint8Array | Uint8ClampedArray, options: EncodeOptions): Promise<Uint8Array>;
  readHeader(bytes: Uint8Array | ArrayBuffer): Promise<Header>;
  terminate(): void;
}
