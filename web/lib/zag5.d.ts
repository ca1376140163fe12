// Types of the zag5 module: decode and encode ZAG5 (.Z5) pictures in browsers, workers and Node.

/** Result codes of the library. */
export declare const ResultCode: Readonly<{
  ok: 1;
  badArguments: 2;
  quit: 3;
  noMemory: 4;
  openFailed: 5;
  badData: 6;
  unsupported: 7;
}>;

/** The picture memory limit decode() uses unless told otherwise, in bytes (256 MiB). */
export declare const DEFAULT_MEMORY_LIMIT: number;

/** A failed decode, encode or readHeader: the library's result code and its message. */
export declare class Zag5Error extends Error {
  constructor(code: number, message: string);
  readonly name: 'Zag5Error';
  /** 2 bad arguments, 4 no memory, 6 bad data, 7 unsupported, ... (see ResultCode) */
  readonly code: number;
}

export interface BlockEntry {
  /** Offset in the file of the entry's type field. */
  position: number;
  /** 'Z5SS', 'Z5SF', or another type (not decoded). */
  blockType: string;
  length: number;
  blockFlag: number;
  blockWidth: number;
  blockHeight: number;
  blockX: number;
  blockY: number;
  blockValue: number;
}

export interface Header {
  artist: string;
  title: string;
  comment: string;
  subtitle: string;
  saver: string;
  number: number;
  /** Seconds since 1970 (UTC), as stored in the file. */
  timestamp: number;
  /** The time stamp as an ISO 8601 text in UTC. */
  date: string;
  /** 15 or 24 (another value in a file this library does not decode). */
  depth: number;
  /** Pixel aspect: a pixel is x wide for y high. */
  aspect: { x: number; y: number };
  /** The type of the first block ('' when there is none). */
  blockType: string;
  width: number;
  height: number;
  /** 0, or 128 for a file with a prefix. */
  headerOffset: number;
  /** True when the block directory was cut short. */
  directoryCut: boolean;
  blocks: BlockEntry[];
}

export interface DecodeOptions {
  /** Rows decoded so far of all rows; called often, at most about 256 times a picture. */
  onProgress?(done: number, total: number): void;
  /** Most bytes the picture (3 a pixel) may take; DEFAULT_MEMORY_LIMIT when not given. */
  memoryLimit?: number;
}

export interface DecodedPicture {
  width: number;
  height: number;
  /** RGBA, top row first, alpha 255: ready for new ImageData(pixels, width, height). */
  pixels: Uint8ClampedArray;
  header: Header;
}

export interface EncodeOptions {
  width: number;
  height: number;
  /** 'Z5SS' (the default) or 'Z5SF'. */
  coding?: 'Z5SS' | 'Z5SF';
  /** 24 (the default) or 15. */
  depth?: 15 | 24;
  /** At most 18 bytes in code page 932. */
  artist?: string;
  /** At most 30 bytes in code page 932. */
  title?: string;
  /** Any length. */
  comment?: string;
  /** At most 8 bytes in code page 932. */
  subtitle?: string;
  /** 0 to 65535 (0 when not given). */
  number?: number;
  /** 1:1 when not given. */
  aspect?: { x: number; y: number };
  /** Rows coded so far of all rows of all passes (Z5SS codes each row twice). */
  onProgress?(done: number, total: number): void;
}

export interface InitOptions {
  /** false takes the plain build even where SIMD is there; true insists on SIMD. */
  simd?: boolean;
}

/** Loads the WebAssembly build now (the other calls do it when first needed). */
export declare function init(options?: InitOptions): Promise<{ simd: boolean }>;
export declare function decode(bytes: Uint8Array | ArrayBuffer, options?: DecodeOptions): Promise<DecodedPicture>;
/** Pixels are RGBA, not premultiplied; alpha is flattened onto black. The time stamp is now. */
export declare function encode(pixels: Uint8Array | Uint8ClampedArray, options: EncodeOptions): Promise<Uint8Array>;
export declare function readHeader(bytes: Uint8Array | ArrayBuffer): Promise<Header>;
/** The library's text for a load result code ('' for an unknown one). */
export declare function loadMessage(code: number): Promise<string>;
/** Bytes of the module's heap in use now; every call gives back what it took (for leak checks). */
export declare function heapInUse(): Promise<number>;
