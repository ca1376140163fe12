// The installed package itself: only what runs is in it, its entry points resolve, and each
// build with its glue and the module stays small enough for a page to fetch.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative } from 'node:path';
import { test } from 'node:test';
import { gzipSync } from 'node:zlib';

// Resolved through the package's exports map, as a user's import would be.
const { resolve } = createRequire(import.meta.url);
const root = dirname(resolve('zag5/package.json'));
const files = (dir) => readdirSync(dir).flatMap((name) => {
  const path = join(dir, name);
  return statSync(path).isDirectory() ? files(path) : [relative(root, path)];
});

test('the package holds the module, its worker, types, builds, licence and readme only', () => {
  const held = files(root).sort();
  for (const file of held) assert.match(file, /^(lib\/[\w-]+\.(js|d\.ts)|dist\/zag5(-plain)?\.(js|wasm)|package\.json|README\.md|LICENSE)$/);
  for (const file of ['lib/zag5.js', 'lib/zag5.d.ts', 'lib/zag5-worker.js', 'lib/worker-client.js', 'dist/zag5.wasm',
    'dist/zag5-plain.wasm', 'LICENSE'])
    assert.ok(held.includes(file), file);
  const manifest = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8'));
  assert.equal(manifest.type, 'module');
  assert.equal(manifest.license, 'MIT');
  assert.ok(manifest.engines.node);
  assert.equal(resolve('zag5'), join(root, 'lib/zag5.js'));
  assert.equal(resolve('zag5/worker'), join(root, 'lib/zag5-worker.js'));
});

test('each build, with its glue and the module, is at most 120 KiB gzipped', () => {
  const gzipped = (file) => gzipSync(readFileSync(join(root, file)), { level: 9 }).length;
  for (const build of ['zag5', 'zag5-plain']) {
    const bytes = gzipped(`dist/${build}.wasm`) + gzipped(`dist/${build}.js`) + gzipped('lib/zag5.js');
    assert.ok(bytes <= 120 * 1024, `${build}: ${bytes} bytes`);
  }
});
