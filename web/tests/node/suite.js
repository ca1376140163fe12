// The package as a user takes it, in one of its two builds: decoding the samples as z5 does,
// saving as z5 encode does, texts in code page 932, and damaged or oversized input refused
// with the library's result code.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as zag5 from 'zag5';
import { runZ5, samples, scratchDir, testPicture, writeBmp, z5Decode } from './support.js';

const { ResultCode, Zag5Error } = zag5;

// The header's time stamp: the moment of saving, so the one field two saves do not share.
const kTimeStamp = [102, 106];

async function refused(promise, code) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof Zag5Error, String(error));
    assert.equal(error.code, code, error.message);
    assert.ok(error.message.length > 0);
    return true;
  });
}

export function packageSuite(simd) {
  test('loads the build asked for', async () => {
    assert.deepEqual(await zag5.init({ simd }), { simd });
  });

  describe('decode', () => {
    for (const sample of samples) {
      test(`${sample.name} as z5 decode and z5 info give it`, async (t) => {
        const progress = [];
        const picture = await zag5.decode(sample.bytes, { onProgress: (done, total) => progress.push([done, total]) });
        const native = z5Decode(t, sample.bytes);
        assert.equal(picture.width, native.width);
        assert.equal(picture.height, native.height);
        assert.ok(picture.pixels instanceof Uint8ClampedArray);
        assert.ok(Buffer.from(picture.pixels.buffer).equals(Buffer.from(native.pixels.buffer)), 'pixels differ');

        const dir = scratchDir(t);
        const path = join(dir, sample.name);
        writeFileSync(path, sample.bytes);
        const info = JSON.parse(runZ5('info', '--json', path));
        const report = Array.isArray(info) ? info[0] : info;
        const h = picture.header;
        for (const field of ['artist', 'subtitle', 'title', 'saver', 'comment', 'number', 'depth', 'width', 'height',
          'headerOffset'])
          assert.equal(h[field], report[field], field);
        assert.equal(h.timestamp, report.timeStamp);
        assert.equal(h.date, new Date(report.timeStamp * 1000).toISOString());
        assert.deepEqual(h.aspect, { x: report.aspectX, y: report.aspectY });
        assert.deepEqual(h.blocks.map((b) => [b.blockType, b.position, b.length, b.blockWidth, b.blockHeight]),
          report.blocks.map((b) => [b.type, b.position, b.length, b.width, b.height]));
        assert.deepEqual(await zag5.readHeader(sample.bytes.buffer.slice(0)), h);

        // Progress rises to all rows of the picture's blocks.
        assert.ok(progress.length > 0);
        for (let i = 1; i < progress.length; ++i) assert.ok(progress[i][0] >= progress[i - 1][0]);
        const [done, total] = progress.at(-1);
        assert.equal(done, total);
        assert.equal(total, h.blocks.reduce((rows, b) => rows + b.blockHeight, 0));
      });
    }
  });

  describe('encode', () => {
    const width = 67;
    const height = 41;
    const pixels = testPicture(width, height);
    for (const coding of ['Z5SS', 'Z5SF']) {
      for (const depth of [24, 15]) {
        test(`${coding}/${depth}: the bytes of z5 encode, and back`, async (t) => {
          const texts = { artist: '山田太郎', title: 'テスト画像 ①', comment: '一行目\n二行目', number: 7,
            aspect: { x: 2, y: 1 } };
          const before = Math.floor(Date.now() / 1000);
          const progress = [];
          const bytes = await zag5.encode(pixels, { width, height, coding, depth, subtitle: 'out', ...texts,
            onProgress: (done, total) => progress.push([done, total]) });
          assert.ok(bytes instanceof Uint8Array);
          // Z5SS codes each row twice, a counting pass and a coding pass.
          const passes = coding === 'Z5SS' ? 2 : 1;
          assert.deepEqual(progress.at(-1), [passes * height, passes * height]);
          for (let i = 1; i < progress.length; ++i) assert.ok(progress[i][0] > progress[i - 1][0]);

          const dir = scratchDir(t);
          writeBmp(join(dir, 'in.bmp'), width, height, pixels);
          writeFileSync(join(dir, 'comment.txt'), texts.comment);
          runZ5('encode', join(dir, 'in.bmp'), '-o', join(dir, 'out.Z5'), '--format', coding, '--depth', String(depth),
            '--artist', texts.artist, '--title', texts.title, '--comment-file', join(dir, 'comment.txt'),
            '--number', '7', '--aspect', '2:1');
          const native = new Uint8Array(readFileSync(join(dir, 'out.Z5')));
          // z5 encode takes the subtitle from the file's name; all but the time stamp is the same bytes.
          const stampless = (file) => Buffer.concat([file.subarray(0, kTimeStamp[0]), file.subarray(kTimeStamp[1])]);
          assert.equal(bytes.length, native.length);
          assert.ok(stampless(bytes).equals(stampless(native)), 'the files differ');

          const back = await zag5.decode(bytes);
          assert.equal(back.header.artist, texts.artist);
          assert.equal(back.header.title, texts.title);
          assert.equal(back.header.comment, texts.comment);
          assert.equal(back.header.subtitle, 'out');
          assert.equal(back.header.number, 7);
          assert.equal(back.header.depth, depth);
          assert.equal(back.header.blockType, coding);
          assert.deepEqual(back.header.aspect, { x: 2, y: 1 });
          assert.ok(back.header.timestamp >= before && back.header.timestamp <= Date.now() / 1000 + 1);
          const expected = Uint8ClampedArray.from(pixels, (v, i) => (i % 4 === 3 ? 255 : depth === 15 ? v & 0xf8 : v));
          assert.deepEqual(back.pixels, expected);
          assert.deepEqual(z5Decode(t, bytes).pixels, expected);
        });
      }
    }

    test('alpha is flattened onto black as z5 encode does', async () => {
      const rgba = new Uint8Array([200, 100, 50, 128, 255, 255, 255, 0, 10, 20, 30, 255]);
      const back = await zag5.decode(await zag5.encode(rgba, { width: 3, height: 1 }));
      assert.deepEqual(Array.from(back.pixels), [100, 50, 25, 255, 0, 0, 0, 255, 10, 20, 30, 255]);
    });

    test('arguments and texts the header cannot hold are refused', async () => {
      const one = new Uint8Array(4);
      const cases = [
        [{ width: 1, height: 1, artist: 'x'.repeat(19) }, /artist/],
        [{ width: 1, height: 1, artist: 'あ'.repeat(10) }, /artist/],
        [{ width: 1, height: 1, title: 'emoji 😀' }, /U\+1F600/],
        [{ width: 1, height: 1, subtitle: '123456789' }, /subtitle/],
        [{ width: 1, height: 1, depth: 16 }, /depth/],
        [{ width: 1, height: 1, coding: 'Z5XX' }, /coding/],
        [{ width: 2, height: 1 }, /bytes of pixels/],
        [{ width: 0, height: 1 }, /width/],
        [{ width: 1, height: 1, number: 65536 }, /number/],
      ];
      for (const [options, why] of cases) {
        await assert.rejects(zag5.encode(options.width === 2 ? one : one, options), (error) => {
          assert.ok(error instanceof Zag5Error);
          assert.equal(error.code, ResultCode.badArguments);
          assert.match(error.message, why);
          return true;
        }, JSON.stringify(options));
      }
      // A full-width field and the longest comment still fit.
      const bytes = await zag5.encode(one, { width: 1, height: 1, artist: 'あ'.repeat(9), comment: 'c'.repeat(5000) });
      assert.equal((await zag5.readHeader(bytes)).artist, 'あ'.repeat(9));
    });
  });

  describe('bad input', () => {
    const sound = samples[0].bytes;
    test('damaged files end with the library result code and message', async () => {
      const noMagic = sound.slice();
      noMagic.set([0x58, 0x58, 0x58, 0x58]);
      // What is no ZAG5 file at all, or ends inside its header, the library cannot open.
      for (const bytes of [new Uint8Array(0), sound.slice(0, 60), sound.slice(0, 124), noMagic,
        new Uint8Array(4096).fill(0xff)]) {
        await refused(zag5.decode(bytes), ResultCode.openFailed);
        await refused(zag5.readHeader(bytes), ResultCode.openFailed);
      }
      const error = await zag5.decode(noMagic).catch((e) => e);
      assert.equal(error.message, await zag5.loadMessage(ResultCode.openFailed));
      // A depth the library does not know.
      const deep = sound.slice();
      deep.set([0, 32], 110);
      await refused(zag5.decode(deep), ResultCode.unsupported);
    });

    test('a picture beyond the memory limit ends with no memory, and the module goes on', async () => {
      // The header's canvas made 65535 x 65535: 12 GiB of picture.
      const huge = sound.slice();
      huge.set([0xff, 0xff, 0xff, 0xff], 116);
      await refused(zag5.decode(huge), ResultCode.noMemory);
      const small = await zag5.decode(sound);
      const limit = small.width * small.height * 3;
      await refused(zag5.decode(sound, { memoryLimit: limit / 2 }), ResultCode.noMemory);
      assert.equal((await zag5.decode(sound, { memoryLimit: limit * 2 })).width, small.width);
      assert.ok(zag5.DEFAULT_MEMORY_LIMIT < 2 ** 30);
    });

    test('every cut of a file gives a result code', async () => {
      for (let n = 0; n < sound.length; n += 97) {
        const outcome = await zag5.decode(sound.subarray(0, n)).then(() => ResultCode.ok, (e) => e.code);
        // A payload cut short decodes as far as it goes, as the library's own loads do.
        assert.ok(outcome === ResultCode.ok || outcome === ResultCode.openFailed, `cut at ${n}: ${outcome}`);
      }
    });
  });
}
