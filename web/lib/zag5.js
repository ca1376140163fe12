// The zag5 module: ZAG5 pictures decoded and encoded by the library's own code built for
// WebAssembly. One ES module for pages, workers and Node; the .wasm is loaded when first
// needed, from beside this file (../dist/), so the package works from any folder.

export const ResultCode = Object.freeze({
  ok: 1, badArguments: 2, quit: 3, noMemory: 4, openFailed: 5, badData: 6, unsupported: 7,
});

// 256 MiB holds a picture of 89 million pixels (for example 10000 x 8900), far beyond what a
// browser's canvas shows, while the module's heap, which holds the picture and its RGBA copy
// (7 bytes a pixel in all), stays within what a browser tab can give; the library's own
// 1 GiB would grow the heap to more than 2 GiB, the most a module may have.
export const DEFAULT_MEMORY_LIMIT = 256 * 1024 * 1024;
// The heap's own ceiling: a larger limit could not be met anyway.
const HEAP_LIMIT = 2 * 1024 * 1024 * 1024;

export class Zag5Error extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'Zag5Error';
    this.code = code;
  }
}

// (func (result v128) i32.const 0 i8x16.splat i8x16.popcnt): valid only where SIMD is.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
  65, 0, 253, 15, 253, 98, 11]);
const isNode = typeof process === 'object' && typeof process.versions === 'object' &&
  typeof process.versions.node === 'string';

let loading = null;
let loadedSimd = null;

function simdSupported() {
  try {
    return WebAssembly.validate(SIMD_PROBE);
  } catch {
    return false;
  }
}

async function instantiate(url, imports) {
  if (isNode) {
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.instantiate(await readFile(url), imports);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  // Streaming compilation needs the right type; a server that gives another still works.
  if (WebAssembly.instantiateStreaming && (response.headers.get('content-type') || '').startsWith('application/wasm'))
    return WebAssembly.instantiateStreaming(response, imports);
  return WebAssembly.instantiate(await response.arrayBuffer(), imports);
}

async function loadModule(simd) {
  const name = simd ? 'zag5' : 'zag5-plain';
  const glue = new URL(`../dist/${name}.js`, import.meta.url);
  const wasm = new URL(`../dist/${name}.wasm`, import.meta.url);
  const { default: createZag5Module } = await import(glue.href);
  // The glue's own loader knows only classic workers and pages; this one serves all.
  return new Promise((resolve, reject) => {
    createZag5Module({
      instantiateWasm(imports, done) {
        instantiate(wasm, imports).then((r) => done(r.instance, r.module), reject);
        return {};
      },
      onAbort: reject,
    }).then(resolve, reject);
  });
}

export function init(options = {}) {
  const simd = options.simd ?? (loading ? loadedSimd : simdSupported());
  if (loading && simd !== loadedSimd) throw new Error('zag5: the module is already loaded in the other build');
  if (simd && !simdSupported()) return Promise.reject(new Error('zag5: WebAssembly SIMD is not supported here'));
  if (!loading) {
    loadedSimd = simd;
    loading = loadModule(simd).catch((error) => {
      loading = null;
      throw error;
    });
  }
  return loading.then(() => ({ simd }));
}

async function module() {
  if (!loading) init();
  return loading;
}

function bytesOf(bytes) {
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('zag5: bytes must be a Uint8Array or an ArrayBuffer');
}

// Runs `work` with its allocations freed afterwards; a trap leaves the instance unusable, so the
// next call loads a fresh one.
async function withModule(work) {
  const m = await module();
  const owned = [];
  const alloc = (size) => {
    const p = m._z5w_malloc(Math.max(size, 1));
    if (!p) throw new Zag5Error(ResultCode.noMemory, m.UTF8ToString(m._z5w_load_message(ResultCode.noMemory)));
    owned.push(p);
    return p;
  };
  try {
    return work(m, alloc, (p) => p && owned.push(p));
  } catch (error) {
    if (error instanceof WebAssembly.RuntimeError) {
      loading = null;
      owned.length = 0;
    }
    throw error;
  } finally {
    for (const p of owned) m._z5w_free(p);
  }
}

function copyIn(m, alloc, bytes) {
  const p = alloc(bytes.length);
  m.HEAPU8.set(bytes, p);
  return p;
}

function words(m, p, count) {
  return Array.from(new Uint32Array(m.HEAPU8.buffer, p, count));
}

function headerOf(raw) {
  const blocks = raw.blocks;
  return {
    artist: raw.artist,
    title: raw.title,
    comment: raw.comment,
    subtitle: raw.subtitle,
    saver: raw.saver,
    number: raw.number,
    timestamp: raw.timeStamp,
    date: new Date(raw.timeStamp * 1000).toISOString(),
    depth: raw.depth,
    aspect: { x: raw.aspectX, y: raw.aspectY },
    blockType: blocks.length ? blocks[0].blockType : '',
    width: raw.width,
    height: raw.height,
    headerOffset: raw.headerOffset,
    directoryCut: raw.directoryCut !== 0,
    blocks,
  };
}

function loadError(m, code) {
  return new Zag5Error(code, m.UTF8ToString(m._z5w_load_message(code)));
}

// Bytes of the module's heap in use now: each call gives back what it took (for leak checks).
export async function heapInUse() {
  return withModule((m) => m._z5w_heap_in_use());
}

export async function loadMessage(code) {
  return withModule((m) => m.UTF8ToString(m._z5w_load_message(code)));
}

export async function decode(bytes, options = {}) {
  const input = bytesOf(bytes);
  const limit = options.memoryLimit ?? DEFAULT_MEMORY_LIMIT;
  if (typeof limit !== 'number' || !(limit >= 0)) throw new TypeError('zag5: memoryLimit must be a number of bytes');
  const onProgress = options.onProgress;
  return withModule((m, alloc, own) => {
    const from = copyIn(m, alloc, input);
    const out = alloc(16);
    m.onZag5Progress = onProgress ? (done, total) => onProgress(done, total) : null;
    let code;
    try {
      code = m._z5w_decode(from, input.length, Math.min(limit, HEAP_LIMIT), out);
    } finally {
      m.onZag5Progress = null;
    }
    const [width, height, pixelsAt, headerAt] = words(m, out, 4);
    own(pixelsAt);
    own(headerAt);
    if (code !== ResultCode.ok) throw loadError(m, code);
    const pixels = new Uint8ClampedArray(m.HEAPU8.slice(pixelsAt, pixelsAt + width * height * 4).buffer);
    return { width, height, pixels, header: headerOf(JSON.parse(m.UTF8ToString(headerAt))) };
  });
}

export async function readHeader(bytes) {
  const input = bytesOf(bytes);
  return withModule((m, alloc, own) => {
    const from = copyIn(m, alloc, input);
    const out = alloc(4);
    const code = m._z5w_read_header(from, input.length, out);
    const [headerAt] = words(m, out, 1);
    own(headerAt);
    if (code !== ResultCode.ok) throw loadError(m, code);
    return headerOf(JSON.parse(m.UTF8ToString(headerAt)));
  });
}

function textArgument(m, alloc, value, name) {
  if (value === undefined || value === null) value = '';
  if (typeof value !== 'string') throw new TypeError(`zag5: ${name} must be a string`);
  const size = m.lengthBytesUTF8(value) + 1;
  const p = alloc(size);
  m.stringToUTF8(value, p, size);
  return p;
}

function whole(value, name, low, high) {
  if (!Number.isInteger(value) || value < low || value > high)
    throw new Zag5Error(ResultCode.badArguments, `zag5: ${name} must be a whole number from ${low} to ${high}`);
  return value;
}

export async function encode(pixels, options = {}) {
  if (!(pixels instanceof Uint8Array || pixels instanceof Uint8ClampedArray))
    throw new TypeError('zag5: pixels must be a Uint8Array or Uint8ClampedArray of RGBA');
  const width = whole(options.width, 'width', 1, 65535);
  const height = whole(options.height, 'height', 1, 65535);
  if (pixels.length !== width * height * 4)
    throw new Zag5Error(ResultCode.badArguments,
      `zag5: ${pixels.length} bytes of pixels for ${width} x ${height} RGBA (${width * height * 4} needed)`);
  const coding = options.coding ?? 'Z5SS';
  if (coding !== 'Z5SS' && coding !== 'Z5SF')
    throw new Zag5Error(ResultCode.badArguments, "zag5: coding must be 'Z5SS' or 'Z5SF'");
  const depth = options.depth ?? 24;
  if (depth !== 15 && depth !== 24) throw new Zag5Error(ResultCode.badArguments, 'zag5: depth must be 15 or 24');
  const number = whole(options.number ?? 0, 'number', 0, 65535);
  const aspect = options.aspect ?? { x: 1, y: 1 };
  const aspectX = whole(aspect.x, 'aspect.x', 1, 65535);
  const aspectY = whole(aspect.y, 'aspect.y', 1, 65535);
  return withModule((m, alloc, own) => {
    const from = copyIn(m, alloc, pixels);
    const texts = ['artist', 'title', 'subtitle', 'comment'].map((name) => textArgument(m, alloc, options[name], name));
    const type = textArgument(m, alloc, coding, 'coding');
    const out = alloc(12);
    const onProgress = options.onProgress;
    m.onZag5Progress = onProgress ? (done, total) => onProgress(done, total) : null;
    let code;
    try {
      code = m._z5w_encode(from, width, height, type, depth, number, aspectX, aspectY, ...texts, out);
    } finally {
      m.onZag5Progress = null;
    }
    const [imageAt, length, whyAt] = words(m, out, 3);
    own(imageAt);
    own(whyAt);
    if (code !== ResultCode.ok) {
      const message = m.UTF8ToString(m._z5w_save_message(code));
      throw new Zag5Error(code, whyAt ? `${message} (${m.UTF8ToString(whyAt)})` : message);
    }
    return m.HEAPU8.slice(imageAt, imageAt + length);
  });
}
