// The load inputs once more through the JavaScript module, as a page hands them in: each ends
// with a picture or a Zag5Error with the library's code, never a trap, and leaves the module's
// heap as the first input left it. Missing directories are passed over.
//   node fuzz/wasm_module_replay.mjs DIR...
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

import * as zag5 from '../web/lib/zag5.js';

function filesUnder(path) {
  if (!existsSync(path)) return [];
  if (!statSync(path).isDirectory()) return [path];
  return readdirSync(path).flatMap((name) => filesUnder(join(path, name)));
}

const inputs = process.argv.slice(2).flatMap(filesUnder).sort();
let heapAfterFirst = null;
for (const input of inputs) {
  const bytes = new Uint8Array(readFileSync(input));
  for (const run of [() => zag5.decode(bytes, { memoryLimit: 64 << 10 }), () => zag5.readHeader(bytes)]) {
    try {
      await run();
    } catch (error) {
      if (!(error instanceof zag5.Zag5Error) || error.code < 3 || error.code > 7 || !error.message) {
        console.error(`${input}: ${error && error.stack || error}`);
        process.exit(1);
      }
    }
  }
  const heap = await zag5.heapInUse();
  heapAfterFirst ??= heap;
  if (heap !== heapAfterFirst) {
    console.error(`${input}: ${heap} bytes of heap in use after it, ${heapAfterFirst} after the first input`);
    process.exit(1);
  }
}
console.log(`${inputs.length} inputs replayed through the module`);
process.exit(inputs.length ? 0 : 1);
