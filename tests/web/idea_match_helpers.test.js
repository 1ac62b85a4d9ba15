'use strict';
// The Idea Match tab's pure helpers, loaded in a vm context without a DOM:
// the run's progress mapping, the 15-word rule and the status line, paging,
// bands and dimensions, the input signature and validation freshness.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');
const FILES = ['format.js', 'controls.js', 'idea_readiness.js', 'idea_controls.js', 'idea_run.js', 'idea_results.js', 'discovery.js'];

function loadHelpers() {
  const context = vm.createContext({ URL, console, DATA: { state: {} } });
  for (const file of FILES) vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  return context;
}

const pg = loadHelpers();
const plain = (v) => JSON.parse(JSON.stringify(v));
const DAY = 24 * 60 * 60 * 1000;

test('the vector step spans 20..64 % and names what it does', () => {
  const cases = [
    [0, 10, 20, true],
    [1, 3, 35, true],
    [5, 10, 42, true],
    [10, 10, 64, false],
    [0, 0, 20, false],
  ];
  for (const [done, total, percent, pending] of cases) {
    const [stage, detail, p, status] = pg.ideaVectorStep(done, total);
    assert.equal(stage, 'Local neural AI · Opportunity vectors');
    assert.equal(p, percent, `${done}/${total}`);
    assert.equal(detail.startsWith('Creating/caching'), pending);
    assert.equal(status, pending
      ? `Built-in AI worker · preparing opportunity vectors (multi-view) ${done}/${total} · cached vectors are reused…`
      : 'Built-in AI verified · fusing scientific, domain, mechanism, and semantic evidence…');
  }
  const fixed = Object.entries(vm.runInContext('IDEA_RUN_STEPS', pg)).map(([name, step]) => [name, step[2]]);
  assert.deepEqual(plain(fixed), [['start', 1], ['verify', 16], ['verified', 20], ['sent', 66], ['done', 100]]);
});

test('run progress never goes down and stays in 0..100', () => {
  let p = { stage: 'Idea Match', detail: '', percent: 0, completed: 0, total: 0 };
  p = pg.nextIdeaMatchProgress(p, 'A', 'a', 20.4);
  assert.deepEqual(plain(p), { stage: 'A', detail: 'a', percent: 20, completed: 0, total: 0 });
  p = pg.nextIdeaMatchProgress(p, '', undefined, 5, 3, 9);
  assert.deepEqual(plain(p), { stage: 'A', detail: 'a', percent: 20, completed: 3, total: 9 });
  assert.equal(pg.nextIdeaMatchProgress(p, 'B', '', 250).percent, 100);
  assert.equal(pg.nextIdeaMatchProgress({ percent: 0 }, '', '', -4).stage, 'Idea Match');
});

test('the elapsed clock and the coverage check', () => {
  assert.equal(pg.ideaMatchElapsedText(59999), '59s elapsed');
  assert.equal(pg.ideaMatchElapsedText(60000), '1m 0s elapsed');
  assert.equal(pg.ideaMatchElapsedText(125500), '2m 5s elapsed');
  assert.equal(pg.ideaCoverageError(3, 3), '');
  assert.equal(pg.ideaCoverageError(4, 3), '');
  assert.match(pg.ideaCoverageError(2, 3), /^Built-in Neural AI produced semantic scores for 2 of 3 open opportunities\. ORVANTA stopped/);
  assert.match(pg.ideaCoverageError(0, 0), /scores for 0 of 0 open/);
});

// Controls facts that let a run start; each case changes some of them.
const READY = { oppsReady: true, words: 15, running: false, aiReady: false, aiInstalling: false, aiError: '', online: true,
  testFailed: false, testError: '', verified: false, deterministicChosen: false, grounded: false, faculty: null, nsfMemory: false };

test('the run button and the status line', () => {
  const validated = {
    name: 'Ada', research: 'radios',
    expertise: { openAlexValidationStatus: 'matched', openAlexValidatedAt: new Date().toISOString() },
  };
  const noEvidence = { ...validated, research: '' };
  const stale = { ...validated, expertise: { crossrefValidationStatus: 'MATCHED', crossrefValidatedAt: new Date(Date.now() - 31 * DAY).toISOString() } };
  // The built-in AI's state never closes the run: without it the run shows
  // the deterministic ranking, and the line says so.
  const cases = [
    [{}, true, /^Built-in AI has not been prepared yet\. Idea Match shows the deterministic ranking until Prepare and test has passed\. No API key/],
    [{ aiReady: true }, true, /^Built-in Neural AI will run a live self-test/],
    [{ words: 14 }, false, /^Paste at least 15 words/],
    [{ oppsReady: false, words: 3 }, false, /^Refresh Opportunities first/],
    [{ online: false }, true, /^Built-in AI has not been downloaded yet\. .* Until then Idea Match shows the deterministic ranking\./],
    [{ online: false, aiReady: true, verified: true }, true, /^Built-in Neural AI is VERIFIED and ready\. No API key/],
    [{ online: false, aiInstalling: true }, true, /^Built-in AI is downloading\. Idea Match shows the deterministic ranking/],
    [{ aiError: 'hub answered 404' }, true, /^Built-in AI is not ready\. Idea Match shows the deterministic ranking until Repair AI passes/],
    [{ aiReady: true, testFailed: true }, true, /live neural inference test failed\. Idea Match shows the deterministic ranking/],
    [{ aiReady: true, verified: true, deterministicChosen: true }, true, /^Idea Match will show the deterministic ranking, as chosen under Ranking\./],
    [{ running: true }, false, /./],
    [{ grounded: true, online: false }, false, /^Select a validated faculty member/],
    [{ grounded: true, faculty: stale }, false, /^Faculty validation is required/],
    [{ grounded: true, faculty: noEvidence }, false, /still needs usable scholarly evidence/],
    [{ grounded: true, faculty: validated, nsfMemory: true, aiReady: true }, true, /self-test before matching\. NSF historical awards/],
  ];
  for (const [change, enabled, status] of cases) {
    const c = { ...READY, ...change };
    assert.equal(pg.ideaMatchRunEnabled(c), enabled, JSON.stringify(change));
    assert.match(pg.ideaMatchStatusText(c), status, JSON.stringify(change));
  }
  assert.equal(pg.ideaMatchWordCount('  one\ttwo\nthree  '), 3);
  assert.equal(pg.ideaMatchWordCount('   '), 0);
  // The program's white space: no-break, ideographic and next-line split
  // words; a byte-order mark or a zero-width space does not.
  assert.equal(pg.ideaMatchWordCount('\u3000one\u00a0two\u0085three\u2009four\u3000'), 4);
  assert.equal(pg.ideaMatchWordCount('one\ufefftwo\u200bthree'), 1);
  assert.equal(pg.ideaMatchWordCount('\ufeff'), 1);
  assert.equal(pg.ideaWordsText(1), '1 word');
  assert.equal(pg.ideaWordsText(0), '0 words');
});

test('the ranking a run shows, and its one line', () => {
  const cases = [
    [{ aiReady: true }, 'builtin', /^Ranking: built-in neural AI fused with the deterministic analysis\. Choose “Deterministic ranking only”/],
    [{ aiReady: true, deterministicChosen: true }, 'deterministic', /^Ranking: deterministic, as chosen\. Choose “Built-in neural AI \+ deterministic analysis”/],
    [{}, 'deterministic', /^Ranking: deterministic, because the built-in AI is not installed\. Use Prepare and test .* to add the neural ranking\.$/],
    [{ online: false }, 'deterministic', /^Ranking: deterministic, because the built-in AI is not installed and ORVANTA is offline\. Connect once/],
    [{ aiInstalling: true }, 'deterministic', /^Ranking: deterministic, because the built-in AI is still downloading\./],
    [{ aiError: 'hub answered 404' }, 'deterministic', /^Ranking: deterministic, because the built-in AI failed \(hub answered 404\)\. Use Repair AI/],
    [{ aiReady: true, testFailed: true, testError: 'Neural model returned 3 dimensions instead of 384' }, 'deterministic',
      /^Ranking: deterministic, because the built-in AI failed \(Neural model returned 3 dimensions instead of 384\)\. Use Repair AI/],
  ];
  for (const [change, engine, note] of cases) {
    const plan = pg.ideaRankingPlan({ ...READY, ...change });
    assert.equal(plan.engine, engine, JSON.stringify(change));
    const line = pg.ideaRankingNoteText(plan);
    assert.match(line, note, JSON.stringify(change));
    assert.ok(!line.includes('\n'), line);
  }
  assert.equal(pg.ideaCompletedStatusText(0), 'Completed with the deterministic ranking · full ranked catalog available in 25/50/100-result pages.');
  assert.match(pg.ideaCompletedStatusText(2), /^Completed with VERIFIED Built-in Neural AI · 2 multi-view/);
});

test('validation freshness is 30 days to the millisecond', () => {
  const now = Date.parse('2026-03-31T12:00:00Z');
  assert.equal(pg.ideaMatchValidationFresh('2026-03-01T12:00:00Z', now), true);
  assert.equal(pg.ideaMatchValidationFresh('2026-03-01T11:59:59.999Z', now), false);
  assert.equal(pg.ideaMatchValidationFresh('not a date', now), false);
  assert.equal(pg.ideaMatchValidationFresh('', now), false);
});

test('the input signature', () => {
  const state = { lastOpportunityRefresh: 'O', lastExpertiseRefresh: 'E', lastFundedProjectRefresh: 'F' };
  assert.equal(pg.ideaMatchSignatureOf({ abstract: ' idea ', grounded: false, facultyId: 'f1', nsfMemory: true, state }), 'idea||0||||1||builtin||O||||F');
  assert.equal(pg.ideaMatchSignatureOf({ abstract: 'idea', grounded: true, facultyId: 'f1', nsfMemory: false, ranking: 'deterministic', state }),
    'idea||1||f1||0||deterministic||O||E||F');
});

test('pages, bands and dimensions', () => {
  assert.deepEqual(plain(pg.ideaMatchPageWindow(1000, 100, 9)), { pages: 10, page: 9, first: 901, last: 1000 });
  assert.deepEqual(plain(pg.ideaMatchPageWindow(1000, 100, 42)), { pages: 10, page: 9, first: 901, last: 1000 });
  assert.deepEqual(plain(pg.ideaMatchPageWindow(30, 25, 1)), { pages: 2, page: 1, first: 26, last: 30 });
  assert.deepEqual(plain(pg.ideaMatchPageWindow(0, 25, 3)), { pages: 1, page: 0, first: 0, last: 0 });
  const bands = [
    ['Excellent fit', 'Direct match', 'excellent'],
    ['Strong fit', 'Direct match', 'strong'],
    ['Possible fit', 'Adjacent discovery', 'possible'],
    ['Exploratory', 'Exploratory bridge', 'exploratory'],
    ['', 'Exploratory bridge', 'exploratory'],
    ['STRONG but possible', 'Direct match', 'strong'],
  ];
  for (const [band, kind, cls] of bands) assert.deepEqual(plain(pg.ideaBandKind(band)), [kind, cls], band);
  assert.deepEqual([70, 69.9, 45, 44.9, undefined].map(pg.ideaDimClass), ['high', '', '', 'low', 'low']);
});

test('a discovery project names up to three distinct programs', () => {
  const refs = (...labels) => labels.map((label) => ({ label }));
  assert.equal(pg.discoveryProjectProgram({ program: 'A', programRefs: refs('A', ' B ', 'C', 'D') }), 'A · B · C');
  assert.equal(pg.discoveryProjectProgram({ programRefs: refs('', 'X') }), 'X');
  assert.equal(pg.discoveryProjectProgram({}), '');
});
