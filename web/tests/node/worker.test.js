// The worker script's messages, in a stand-in for a worker's global scope: progress and then
// the result (its buffers transferred) for each request, and failures with the library's code.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { samples } from './support.js';

const posted = [];
globalThis.self = { postMessage: (message, transfer = []) => posted.push({ message, transfer }) };
await import('zag5/worker');

async function ask(request) {
  posted.length = 0;
  await self.onmessage({ data: request });
  return posted.slice();
}

test('a decode posts progress, then its picture with the pixels transferred', async () => {
  const sample = samples.find((s) => s.name === 'chelsea_ss24.Z5') ?? samples[0];
  const answers = await ask({ id: 7, op: 'decode', bytes: sample.bytes, options: {} });
  const last = answers.pop();
  assert.ok(answers.length > 0);
  for (const { message } of answers) {
    assert.equal(message.id, 7);
    assert.equal(message.type, 'progress');
    assert.ok(message.done <= message.total);
  }
  assert.equal(last.message.type, 'result');
  assert.equal(last.message.id, 7);
  const { width, height, pixels, header } = last.message.result;
  assert.equal(pixels.length, width * height * 4);
  assert.deepEqual(last.transfer, [pixels.buffer]);
  assert.equal(header.width, width);
});

test('an encode posts progress too, readHeader answers once, failures carry the code', async () => {
  const answers = await ask({ id: 1, op: 'encode', pixels: new Uint8Array(8).fill(255),
    options: { width: 2, height: 1, title: 'w' } });
  const encoded = answers.pop();
  assert.deepEqual(answers.map(({ message }) => message.type), ['progress', 'progress']);
  assert.equal(encoded.message.type, 'result');
  const bytes = encoded.message.result;
  assert.deepEqual(encoded.transfer, [bytes.buffer]);
  const [header] = await ask({ id: 2, op: 'readHeader', bytes });
  assert.deepEqual([header.message.type, header.message.result.title], ['result', 'w']);

  const [damaged] = await ask({ id: 3, op: 'decode', bytes: new Uint8Array(10) });
  assert.deepEqual([damaged.message.id, damaged.message.type, damaged.message.code], [3, 'error', 5]);
  assert.ok(damaged.message.message.length > 0);
  const [unknown] = await ask({ id: 4, op: 'resize' });
  assert.deepEqual([unknown.message.type, unknown.message.code], ['error', 0]);
  assert.match(unknown.message.message, /unknown operation/);
});
