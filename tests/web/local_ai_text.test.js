'use strict';
// The built-in AI's texts, cache key hash and scores, loaded in a vm context
// without a DOM.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const file = path.join(__dirname, '..', '..', 'web', 'js', 'local_ai_text.js');
const ai = vm.createContext({});
vm.runInContext(fs.readFileSync(file, 'utf8'), ai, { filename: 'local_ai_text.js' });

// FNV-1a written out with big integers, as the reference.
function fnv1a(text) {
  let h = 2166136261n;
  for (let i = 0; i < text.length; i++) h = ((h ^ BigInt(text.charCodeAt(i))) * 16777619n) % 2n ** 32n;
  return h.toString(16);
}

test('localAIHash is FNV-1a over UTF-16 units, lower-case hex without padding', () => {
  const cases = [
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
  ];
  for (const [text, want] of cases) assert.equal(ai.localAIHash(text), want, JSON.stringify(text));
  // A character outside the BMP counts as its two surrogate units.
  const emoji = 'idea \u{1F600} test';
  assert.equal(emoji.length, 12);
  assert.equal(ai.localAIHash(emoji), fnv1a(emoji));
  assert.notEqual(ai.localAIHash(emoji), ai.localAIHash('idea \u{1F601} test'));
  // A hash below 0x10000000 is written without its leading zero.
  const short = Array.from({ length: 2000 }, (_, i) => 'k' + i).find((t) => fnv1a(t).length < 8);
  assert.ok(short, 'a text with a short hash');
  assert.equal(ai.localAIHash(short), fnv1a(short));
});

test('localAISampleLongText keeps 1,500 characters and samples 1,501 as start, middle and end', () => {
  const exact = 'x'.repeat(1500);
  assert.equal(ai.localAISampleLongText(exact), exact);
  assert.equal(ai.localAISampleLongText('  a \n\t b  '), 'a b');
  // Distinct characters show which slices were taken.
  const long = Array.from({ length: 1501 }, (_, i) => String.fromCharCode(0x4e00 + i)).join('');
  const half = 750;
  const want = long.slice(0, 430) + ' … ' + long.slice(half - 215, half + 215) + ' … ' + long.slice(1071);
  assert.equal(ai.localAISampleLongText(long), want);
  assert.equal(want.length, 1296);
});

test('sentences and limited joins', () => {
  assert.deepEqual(
    [...ai.localAISentenceList('One.  Two!\nThree? four')],
    ['One.', 'Two!', 'Three?', 'four']
  );
  assert.deepEqual([...ai.localAISentenceList('  ')], []);
  assert.equal(ai.localAIJoinLimited([' ab ', '', 'cd', 'ef'], 5), 'ab cd');
  // The first item is taken even past the limit.
  assert.equal(ai.localAIJoinLimited(['abcdefgh', 'x'], 3), 'abcdefgh');
});

test('idea views pick core and methods sentences by their patterns', () => {
  const abstract =
    'We analyzed voice scams targeting seniors. Our outreach workshops help communities. ' +
    'Classification of calls uses deep nets. Researchers like tea. The sky is blue.';
  assert.equal(ai.localAIIdeaText(abstract), abstract.trim());
  // "analyzed" matches the stem; the impact sentence and "Researchers" do not count.
  assert.equal(ai.localAIIdeaCoreText(abstract), 'We analyzed voice scams targeting seniors.');
  // "Classification" matches the methods stem only.
  assert.equal(
    ai.localAIIdeaMethodsText(abstract),
    'We analyzed voice scams targeting seniors. Classification of calls uses deep nets.'
  );
  // Without any pattern word: the first six sentences, and methods falls back to core.
  const plain = 'A. B. C. D. E. F. G.';
  assert.equal(ai.localAIIdeaCoreText(plain), 'A. B. C. D. E. F.');
  assert.equal(ai.localAIIdeaMethodsText(plain), 'A. B. C. D. E. F.');
  // One long sentence without pattern words: both views are the sampled abstract.
  const long = 'the sky is blue and '.repeat(100);
  assert.equal(ai.localAIIdeaCoreText(long), ai.localAISampleLongText(long));
  assert.equal(ai.localAIIdeaMethodsText(long), ai.localAISampleLongText(long));
});

test('opportunity views and their cache key', () => {
  const o = {
    id: 'opp-1',
    title: 'Secure  Systems',
    sponsor: 'NSF',
    number: '24-501',
    opportunityType: 'Grant',
    synopsis: 's'.repeat(600),
  };
  assert.equal(ai.localAIOppFullText(o), ['Secure Systems', 'Secure Systems', 'NSF', '24-501', 'Grant', 's'.repeat(600)].join('\n'));
  assert.equal(
    ai.localAIOppIdentityText(o),
    ['Secure Systems', 'Secure Systems', 'Secure Systems', '24-501', 'NSF', 'Grant', 's'.repeat(520)].join('\n')
  );
  const key = ai.localAIOpportunityKey('', 'opp-1', 'F', 'I');
  assert.equal(key, 'minilm|multiview2|opp-1|' + fnv1a('F\n--IDENTITY--\nI'));
  assert.ok(ai.localAIOpportunityKey('m2', 'opp-1', 'F', 'I').startsWith('m2|multiview2|opp-1|'));
});

test('scores from cosines and their blend', () => {
  const scoreCases = [
    [0.2, 0],
    [0.1, 0],
    [-1, 0],
    [0.525, 50],
    [0.85, 100],
    [0.99, 100],
  ];
  for (const [c, want] of scoreCases) assert.equal(ai.localAIScore(c), want, String(c));
  // 0.22·41 + 0.55·75 + 0.23·1 = 50.5 exactly: half up gives 51 (plain
  // floating-point arithmetic lands on 50.4999…).
  assert.equal(ai.localAIBlend(41, 75, 1), 51);
  assert.equal(ai.localAIBlend(100, 100, 100), 100);
  assert.equal(ai.localAIBlend(0, 0, 0), 0);
  // Over the shorter vector, clamped.
  assert.equal(ai.localAICosine([1, 0, 5], [1, 0]), 1);
  assert.equal(ai.localAICosine([2], [2]), 1);
  assert.equal(ai.localAICosine(null, [1]), 0);
  const idea = { full: [1, 0], core: [0, 1], methods: [0.6, 0.8] };
  const signal = ai.localAISignal(idea, { full: [0, 1], identity: [1, 0] });
  assert.deepEqual({ ...signal }, { global: 0, core: 100, identity: 100 });
});

test('size labels', () => {
  const cases = [
    [0, '0 MB'],
    [undefined, '0 MB'],
    [1048576, '1.00 MB'],
    [10485759, '10.00 MB'],
    [10485760, '10.0 MB'],
    [38797312, '37.0 MB'],
  ];
  for (const [bytes, want] of cases) assert.equal(ai.localAIFormatBytes(bytes), want, String(bytes));
});
