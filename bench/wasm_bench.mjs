#!/usr/bin/env node
// WebAssembly against native: whole decodes and encodes in memory of the same pictures, for
// each coding and depth, on one core. The library alone runs the same timer
// (bench/library_timer.cpp) natively and in the SIMD and plain WebAssembly builds under Node;
// the module's decode() and encode() add what a caller of the JavaScript module pays on top
// (RGBA pixels in and out, copies between the heap and JavaScript). Also the gzipped size of
// each build.
//
//   node bench/wasm_bench.mjs [--rounds N] [PICTURE.png...]
//
// Needs build/native (z5 and libzag5.a) and build/wasm (cmake --build --preset wasm). Without
// pictures it takes 2048 x 1536 crops of the two large wallpapers bench/pictures.sh unpacks.
// Pin it for steady figures: taskset -c 2 node bench/wasm_bench.mjs
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const work = join(root, 'build/wasm/bench');
const codings = [['Z5SS', 24], ['Z5SS', 15], ['Z5SF', 24], ['Z5SF', 15]];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One build per process: the module keeps the build it loaded first.
async function measureWasm(simd, files, rounds) {
  const zag5 = await import(new URL('../web/lib/zag5.js', import.meta.url).href);
  await zag5.init({ simd });
  const out = {};
  for (const file of files) {
    const bytes = new Uint8Array(readFileSync(file));
    const header = await zag5.readHeader(bytes);
    const decodes = [];
    const encodes = [];
    let picture;
    for (let i = 0; i < rounds; ++i) {
      const start = performance.now();
      picture = await zag5.decode(bytes);
      decodes.push(performance.now() - start);
    }
    const options = { width: picture.width, height: picture.height, coding: header.blockType, depth: header.depth };
    for (let i = 0; i < rounds; ++i) {
      const start = performance.now();
      await zag5.encode(picture.pixels, options);
      encodes.push(performance.now() - start);
    }
    out[file] = [median(decodes), median(encodes)];
  }
  return out;
}

async function main() {
  const args = process.argv.slice(2);
  if (args[0] === '--child') {
    const [, variant, rounds, ...files] = args;
    process.stdout.write(JSON.stringify(await measureWasm(variant === 'simd', files, Number(rounds))));
    return;
  }
  let rounds = 5;
  if (args[0] === '--rounds') {
    rounds = Number(args[1]);
    args.splice(0, 2);
  }
  const z5 = join(root, 'build/native/cli/z5');
  const library = join(root, 'build/native/codec/libzag5.a');
  const wasmTimer = (variant) => join(root, `build/wasm/web/zag5_library_timer_${variant}.js`);
  for (const needed of [z5, library, join(root, 'web/dist/zag5.wasm'), join(root, 'web/dist/zag5-plain.wasm'),
    wasmTimer('simd'), wasmTimer('plain')])
    if (!existsSync(needed)) throw new Error(`${needed} is missing: build the native and wasm presets first`);
  mkdirSync(work, { recursive: true });
  const timer = join(work, 'library_timer');
  execFileSync('g++', ['-O2', '-std=c++20', `-I${root}`, join(root, 'bench/library_timer.cpp'), library,
    '-lpthread', '-o', timer]);

  let pictures = args;
  if (!pictures.length) {
    const convert = existsSync('/usr/bin/convert-im6.q16') ? '/usr/bin/convert-im6.q16' : 'convert';
    const source = process.env.ZAG5_BENCH_PICTURES || join(root, 'bench/pictures');
    if (!existsSync(join(source, 'gnome-pixels-l.png'))) execFileSync(join(root, 'bench/pictures.sh'));
    pictures = ['gnome-pixels-l', 'gnome-adwaita-l'].map((name) => {
      const crop = join(work, `${name}-2048x1536.png`);
      if (!existsSync(crop))
        execFileSync(convert, [join(source, `${name}.png`), '-crop', '2048x1536+1024+1024', '+repage', crop]);
      return crop;
    });
  }

  const files = [];
  for (const picture of pictures) {
    for (const [coding, depth] of codings) {
      const file = join(work, `${basename(picture, '.png')}-${coding}-${depth}.Z5`);
      execFileSync(z5, ['encode', picture, '-o', file, '--format', coding, '--depth', String(depth), '--artist', 'bench']);
      files.push({ picture: basename(picture), coding, depth, file });
    }
  }
  const wasm = {};
  for (const variant of ['simd', 'plain'])
    wasm[variant] = JSON.parse(execFileSync(process.execPath,
      [fileURLToPath(import.meta.url), '--child', variant, String(rounds), ...files.map((f) => f.file)],
      { encoding: 'utf8' }));

  const times = (command, file) =>
    execFileSync(command[0], [...command.slice(1), file, String(rounds)], { encoding: 'utf8' }).trim().split(' ')
      .map(Number);
  const rows = files.map((f) => ({
    ...f,
    native: times([timer], f.file),
    simd: times([process.execPath, wasmTimer('simd')], f.file),
    plain: times([process.execPath, wasmTimer('plain')], f.file),
    module: wasm.simd[f.file],
    modulePlain: wasm.plain[f.file],
  }));
  console.log(`Median of ${rounds} runs in ms, and WebAssembly / native (Node ${process.version}). The library:`);
  console.log('native, SIMD and plain builds; the module: decode() or encode() of the JavaScript module.');
  for (const [title, at] of [['decode', 0], ['encode', 1]]) {
    console.log(`\n| ${title} | coding | native | SIMD | x | plain | x | module SIMD | x | module plain | x |`);
    console.log('|---|---|---|---|---|---|---|---|---|---|---|');
    for (const r of rows) {
      const n = r.native[at];
      const cell = (v) => `${v[at].toFixed(1)} | ${(v[at] / n).toFixed(2)}`;
      console.log(`| ${r.picture} | ${r.coding}/${r.depth} | ${n.toFixed(1)} | ${cell(r.simd)} | ${cell(r.plain)} | ` +
        `${cell(r.module)} | ${cell(r.modulePlain)} |`);
    }
  }
  console.log('\nGzipped size (gzip -9) of each build, .wasm with its JavaScript glue and the module:');
  const gz = (name) => gzipSync(readFileSync(join(root, name)), { level: 9 }).length;
  const module = gz('web/lib/zag5.js');
  for (const [variant, name] of [['SIMD', 'zag5'], ['plain', 'zag5-plain']]) {
    const wasmBytes = gz(`web/dist/${name}.wasm`);
    const glue = gz(`web/dist/${name}.js`);
    console.log(`  ${variant}: ${(wasmBytes / 1024).toFixed(1)} KiB .wasm + ${(glue / 1024).toFixed(1)} KiB glue + ` +
      `${(module / 1024).toFixed(1)} KiB module = ${((wasmBytes + glue + module) / 1024).toFixed(1)} KiB`);
  }
}

await main();
