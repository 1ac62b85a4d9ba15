'use strict';
// The person window's pure parts, loaded in a vm context without a DOM: the
// card's topic preview, the provider of a topic, the provider outcomes and
// the completion text of an author validation.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');
const FILES = ['format.js', 'controls.js', 'funding_records.js', 'indexes.js', 'funding_view.js', 'faculty_topics.js', 'faculty_person.js'];

function loadPage() {
  const context = vm.createContext({ URL, console });
  for (const file of FILES) {
    vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

const pg = loadPage();
const names = (topics) => Array.from(topics, (t) => t.name);
const oa = (name, key = name.toLowerCase()) => ({ name, source: 'OpenAlex', sourceKey: 'oa:' + key });
const cr = (name, key = name.toLowerCase()) => ({ name, source: 'Crossref works', sourceKey: 'cr:' + key });
const person = (topics) => ({ id: 'p', expertise: { topics } });

test('the card preview: two of each provider, de-duplicated by key, filled to four', () => {
  const cases = [
    ['2 OpenAlex + 3 Crossref give two of each', [oa('A'), oa('B'), cr('C'), cr('D'), cr('E')], ['A', 'B', 'C', 'D']],
    ['Crossref only gives the first four', [cr('C1'), cr('C2'), cr('C3'), cr('C4'), cr('C5')], ['C1', 'C2', 'C3', 'C4']],
    ['one OpenAlex topic is filled up from all in order', [cr('C1'), oa('A'), cr('C2'), cr('C3'), cr('C4')], ['A', 'C1', 'C2', 'C3']],
    ['deleted topics are left out', [{ ...oa('Gone'), deleted: true }, oa('A'), cr('C')], ['A', 'C']],
    // Keys compare without case; a keyless topic is known by its name.
    ['a key is taken once, ignoring case', [oa('A', 'x'), { ...cr('Same'), sourceKey: 'OA:X' }, cr('C'), cr('D'), oa('E')], ['A', 'E', 'C', 'D']],
    ['keyless topics by name', [{ name: 'Lasers', source: 'Manual' }, { name: 'lasers', source: 'Manual' }, { name: 'Optics' }], ['Lasers', 'Optics']],
    ['no topics', [], []],
  ];
  for (const [name, topics, want] of cases) assert.deepEqual(names(pg.balancedFacultyTopicPreview(person(topics))), want, name);
  assert.deepEqual(names(pg.balancedFacultyTopicPreview({ id: 'x' })), []);
});

test('the provider class and label of a topic', () => {
  const cases = [
    [{ source: 'OpenAlex topics' }, 'oa', 'OpenAlex'],
    [{ source: 'crossref' }, 'cr', 'Crossref'],
    [{ source: 'OpenAlex + Crossref' }, 'oa', 'OpenAlex'],
    [{ source: 'User curated' }, 'manual', 'User curated'],
    [{}, 'manual', 'Unknown'],
  ];
  for (const [t, cls, label] of cases) {
    assert.equal(pg.topicSourceClass(t), cls, JSON.stringify(t));
    assert.equal(pg.topicSourceLabel(t), label, JSON.stringify(t));
  }
});

const MATCHED_OA = {
  openAlexValidationStatus: 'matched', openAlexValidatedAt: '2026-03-01T10:20:30Z', openAlexAuthorId: 'https://openalex.org/A123',
  topics: [oa('Lasers'), { ...oa('Old'), deleted: true }, cr('Beams')],
  publications: [{ title: 'P1', source: 'OpenAlex' }, { title: 'P2', source: 'OpenAlex + Crossref' }, { title: 'P3', source: 'Crossref' }],
};

test('provider outcomes: validation window and person window', () => {
  // [name, profile, provider, state, validation window text, person window line]
  const cases = [
    ['matched OpenAlex', MATCHED_OA, 'openalex', 'MATCHED', 'Matched · 2026-03-01 10:20:30 · A123 · 2 pubs · 1 topics',
      '2026-03-01 10:20:30 · A123 · 2 pubs · 1 topics'],
    ['empty status with a validated time', { crossrefValidatedAt: '2026-02-02T00:00:00Z', crossrefEvidenceConfidence: 64 }, 'crossref', 'MATCHED',
      'Matched · 2026-02-02 00:00:00 · 64% evidence confidence', '2026-02-02 00:00:00 · 0 pubs · 0 topics'],
    ['matched Crossref without confidence', { crossrefValidationStatus: 'MATCHED' }, 'crossref', 'MATCHED',
      'Matched · publication evidence resolved', '0 pubs · 0 topics'],
    ['no match keeping earlier evidence', { openAlexValidationStatus: 'NO MATCH', openAlexLastAttemptAt: '2026-04-01T08:00:00Z',
      openAlexValidatedAt: '2026-01-01T00:00:00Z', openAlexValidationMessage: 'no author at the institution' }, 'openalex', 'NO MATCH',
    'No match · checked 2026-04-01 08:00:00 · prior matched evidence retained',
    'No match · checked 2026-04-01 08:00:00 · no author at the institution · prior matched evidence retained'],
    ['failed', { crossrefValidationStatus: 'Failed', crossrefLastAttemptAt: '2026-04-02T09:00:00Z' }, 'crossref', 'FAILED',
      'Failed · attempted 2026-04-02 09:00:00', 'Failed · attempted 2026-04-02 09:00:00'],
    ['unchecked', {}, 'openalex', 'UNCHECKED', 'Not yet checked', 'No provider evidence yet'],
  ];
  for (const [name, expertise, provider, state, text, line] of cases) {
    const f = { id: 'p', expertise };
    const view = pg.authorProviderView(f, provider);
    assert.equal(view.state, state, name);
    assert.equal(view.text, text, name);
    assert.equal(pg.personProviderLine(f, provider), line, name);
  }
});

test('authorValidationCompletionText names the chosen providers', () => {
  const f = { id: 'p', expertise: { openAlexValidationStatus: 'NO MATCH', crossrefValidationStatus: 'MATCHED' } };
  assert.equal(pg.authorValidationCompletionText(f, 'openalex'), 'OpenAlex: NO MATCH');
  assert.equal(pg.authorValidationCompletionText(f, 'crossref'), 'Crossref: MATCHED');
  assert.equal(pg.authorValidationCompletionText(f, 'both'), 'OpenAlex: NO MATCH · Crossref: MATCHED');
  assert.equal(pg.authorValidationCompletionText({ id: 'q' }, 'both'), 'OpenAlex: UNCHECKED · Crossref: UNCHECKED');
});

test('the roster status of a person', () => {
  assert.equal(pg.rosterStatus({ manual: true, userEdited: true }), 'MANUAL');
  assert.equal(pg.rosterStatus({ userEdited: true }), 'USER UPDATED');
  assert.equal(pg.rosterStatus({}), 'PACKAGED QRU ROSTER');
});
