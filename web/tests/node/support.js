// Shared by the package's tests: the native z5 tool and the samples they are held to, and
// 24-bit BMP files to hand pictures to z5 and back. The tests run in a scratch project that
// installed the packed package, so paths come from the environment.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const z5 = process.env.ZAG5_Z5;
export const samplesDir = process.env.ZAG5_SAMPLES;
if (!z5 || !samplesDir) throw new Error('ZAG5_Z5 (the z5 program) and ZAG5_SAMPLES (the samples folder) must be set');

export const samples = readdirSync(samplesDir).filter((name) => /\.z5$/i.test(name)).sort()
  .map((name) => ({ name, bytes: new Uint8Array(readFileSync(join(samplesDir, name))) }));

export function scratchDir(t) {
  const dir = mkdtempSync(join(tmpdir(), 'zag5-node-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export function runZ5(...args) {
  return execFileSync(z5, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// RGBA (alpha 255) of a 24-bit bottom-up BMP, as z5 decode writes it.
export function readBmp(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const offset = view.getUint32(10, true);
  const width = view.getInt32(18, true);
  const height = view.getInt32(22, true);
  if (view.getUint16(28, true) !== 24) throw new Error('not a 24-bit BMP');
  const stride = Math.ceil((width * 3) / 4) * 4;
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      const to = (y * width + x) * 4;
      pixels[to] = bytes[row + x * 3 + 2];
      pixels[to + 1] = bytes[row + x * 3 + 1];
      pixels[to + 2] = bytes[row + x * 3];
      pixels[to + 3] = 255;
    }
  }
  return { width, height, pixels };
}

export function writeBmp(path, width, height, rgba) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const bytes = new Uint8Array(54 + stride * height);
  const view = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);
  view.setUint32(2, bytes.length, true);
  view.setUint32(10, 54, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  for (let y = 0; y < height; ++y) {
    const row = 54 + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      const from = (y * width + x) * 4;
      bytes[row + x * 3] = rgba[from + 2];
      bytes[row + x * 3 + 1] = rgba[from + 1];
      bytes[row + x * 3 + 2] = rgba[from];
    }
  }
  writeFileSync(path, bytes);
}

// The pixels z5 decode makes of a file.
export function z5Decode(t, bytes) {
  const dir = scratchDir(t);
  writeFileSync(join(dir, 'in.Z5'), bytes);
  runZ5('decode', join(dir, 'in.Z5'), '-o', join(dir, 'out.bmp'));
  return readBmp(new Uint8Array(readFileSync(join(dir, 'out.bmp'))));
}

// A picture with edges, gradients and noise, so that every coding path is taken.
export function testPicture(width, height, seed = 1) {
  const pixels = new Uint8Array(width * height * 4);
  let h = seed >>> 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      h = (Math.imul(h ^ (h >>> 15), 2246822519) + x * 31 + y) >>> 0;
      const i = (y * width + x) * 4;
      const block = ((x >> 3) + (y >> 3)) % 3;
      pixels[i] = block === 0 ? (x * 4) & 255 : h & 255;
      pixels[i + 1] = block === 1 ? (y * 3) & 255 : (x ^ y) & 255;
      pixels[i + 2] = block === 2 ? 200 : (h >>> 8) & 255;
      pixels[i + 3] = 255;
    }
  }
  return pixels;
}
