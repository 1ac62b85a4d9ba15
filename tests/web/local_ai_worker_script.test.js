'use strict';
// The embedding worker's tokeniser and message protocol, in node with a stub
// runtime.

const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWorker } = require('./worker_sandbox.js');

// ids are line numbers; line 3 is empty but still counted.
const VOCAB = [
  '[PAD]', // 0
  '[UNK]', // 1
  '[CLS]', // 2
  '', // 3
  '[SEP]', // 4
  'cafe', // 5
  'a', // 6
  'b', // 7
  'play', // 8
  '##ing', // 9
  'é', // 10
  'x', // 11
].join('\r\n');

function ids(worker, text) {
  const { context } = worker;
  return Array.from(context.tokenize(text, context.parseVocab(VOCAB)));
}

test('the tokeniser follows uncased WordPiece', () => {
  const worker = loadWorker({ vocab: VOCAB });
  const cases = [
    ['accents are removed and case folded', 'Café', [2, 5, 4]],
    ['underscore and white space separate', 'a_b', [2, 6, 7, 4]],
    ['pieces after the first carry ##', 'Playing', [2, 8, 9, 4]],
    ['over 100 characters is one unknown id', 'x'.repeat(101), [2, 1, 4]],
    ['an unmatched tail makes the whole token unknown', 'playzz', [2, 1, 4]],
    ['other characters are tokens of their own', 'a,b', [2, 6, 1, 7, 4]],
    ['an empty text', '', [2, 4]],
    ['a missing text', undefined, [2, 4]],
  ];
  for (const [name, text, want] of cases) assert.deepEqual(ids(worker, text), want, name);
});

test('special ids default when the vocabulary lacks them', () => {
  const { context } = loadWorker({ vocab: 'a' });
  assert.deepEqual(Array.from(context.tokenize('a q', context.parseVocab('a'))), [101, 0, 100, 102]);
});

test('a sequence stops at 256 ids with [SEP] last', () => {
  const worker = loadWorker({ vocab: VOCAB });
  const got = ids(worker, 'a '.repeat(400));
  assert.equal(got.length, 256);
  assert.equal(got[0], 2);
  assert.equal(got[254], 6);
  assert.equal(got[255], 4);
});

test('embed pads the batch and mean-pools unit vectors', async () => {
  const worker = loadWorker({ vocab: VOCAB });
  const reply = await worker.request({ type: 'embed', id: 'e1', texts: ['Café', 'a_b', ''], base: '' });
  assert.equal(reply.type, 'result', JSON.stringify(reply));
  assert.equal(reply.id, 'e1');
  assert.equal(reply.vectors.length, 3);
  for (const v of reply.vectors) {
    assert.equal(v.length, 4);
    assert.ok(Math.abs(Math.hypot(...v) - 1) < 1e-9);
  }
  const feeds = worker.runtime.runs[0];
  assert.deepEqual(Array.from(feeds.input_ids.dims), [3, 4]);
  assert.deepEqual(Array.from(feeds.input_ids.data, Number), [2, 5, 4, 0, 2, 6, 7, 4, 2, 4, 0, 0]);
  assert.deepEqual(Array.from(feeds.attention_mask.data, Number), [1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0]);
  assert.equal(feeds.token_type_ids.type, 'int64');
});

test('the protocol: init, empty embed, reset and reload, unknown types, failures', async () => {
  const worker = loadWorker({ vocab: VOCAB });
  assert.deepEqual(await worker.request({ type: 'init', id: 'i', base: 'http://x/' }), {
    type: 'ready',
    id: 'i',
    dim: 4,
  });
  assert.equal(worker.context.ORVANTA_BASE, 'http://x');
  assert.deepEqual(await worker.request({ type: 'embed', id: 'e', texts: [] }), {
    type: 'result',
    id: 'e',
    vectors: [],
  });
  assert.deepEqual(await worker.request({ type: 'reset' }), { type: 'reset', id: '' });
  await worker.request({ type: 'embed', id: 'again', texts: ['a'] });
  assert.equal(worker.runtime.creations, 2);
  assert.equal(await worker.request({ type: 'other', id: 'o' }), undefined);

  const noVocab = loadWorker({ vocab: null });
  assert.deepEqual(await noVocab.request({ type: 'init', id: 'v', base: '' }), {
    type: 'error',
    id: 'v',
    error: 'Built-in AI vocabulary is unavailable',
  });
});
