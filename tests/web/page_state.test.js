'use strict';
// The client state's pure parts, loaded in a vm context without a DOM: the
// readiness model, the action-bar summaries, the threshold clamp, the funded
// record properties and the indexes built from a small state.

process.env.TZ = 'UTC';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');
const FILES = ['format.js', 'controls.js', 'funding_records.js', 'indexes.js', 'state.js', 'readiness.js'];

function loadPage() {
  const context = vm.createContext({ URL, console, Date, Blob });
  for (const file of FILES) {
    vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

const pg = loadPage();
const plain = (v) => JSON.parse(JSON.stringify(v));

function isoInDays(n) {
  const d = new Date();
  d.setUTCDate(d.getUTCDate() + n);
  return d.toISOString().slice(0, 10);
}

const OPEN_OPP = { id: 'o1', title: 'Open call', nextActionDate: isoInDays(30) };
const CLOSED_OPP = { id: 'o2', title: 'Old call', nextActionDate: isoInDays(-3) };

test('readiness flags', () => {
  const manual = { id: 'f1', title: 'Hand entry', manual: true, source: 'Manual' };
  const sourced = { id: 'f2', title: 'NSF award', source: 'NSF Awards API' };
  // [name, state, expected flags]
  const cases = [
    ['nothing stored', {}, { opportunities: false, funding: false, faculty: false, scholarly: false, matching: false }],
    ['opportunities without a refresh time', { opportunities: [OPEN_OPP] }, { opportunityAttempt: false, opportunities: false }],
    ['partial (any case), nothing stored', { lastOpportunityRefresh: 'x', opportunityRefreshStatus: 'partial' },
      { opportunityPartial: true, opportunities: false }],
    ['partial with opportunities', { lastOpportunityRefresh: 'x', opportunityRefreshStatus: 'Partial', opportunities: [OPEN_OPP] },
      { opportunities: true, opportunityComplete: true }],
    ['partial with a complete refresh', { lastOpportunityRefresh: 'x', opportunityRefreshStatus: 'PARTIAL', lastOpportunityCompleteRefresh: 'y' },
      { opportunities: true }],
    ['blank refresh time is no attempt', { lastOpportunityRefresh: '  ', lastNewsRefresh: 'n' }, { opportunityAttempt: false, signals: false }],
    ['manual-only ledger', { fundedProjects: [manual] }, { fundingAttempt: false, funding: false }],
    ['one sourced record is enough', { fundedProjects: [manual, sourced] }, { fundingAttempt: true, funding: true }],
    ['funding partial, nothing stored', { lastFundedProjectRefresh: 'x', fundedProjectRefreshStatus: 'PARTIAL' }, { fundingPartial: true, funding: false }],
    ['matching current', { lastScoringRun: 's', lastOpportunityRefresh: 'x', lastExpertiseRefresh: 'e', lastFundedProjectRefresh: 'f', lastNewsRefresh: 'n', faculty: [{ id: 'p' }] },
      { matchingAvailable: true, matching: true, matchingCurrent: true, signals: true, faculty: true, facultyVerification: true }],
    ['matching pending', { lastScoringRun: 's', lastOpportunityRefresh: 'x', lastExpertiseRefresh: 'e', lastFundedProjectRefresh: 'f', matchingPending: true },
      { matchingAvailable: true, matching: false }],
    ['matching needs a funding attempt', { lastScoringRun: 's', lastOpportunityRefresh: 'x', lastExpertiseRefresh: 'e' }, { matchingAvailable: false }],
  ];
  for (const [name, state, want] of cases) {
    const flags = pg.dataReadiness(state);
    for (const [flag, value] of Object.entries(want)) assert.equal(flags[flag], value, `${name}: ${flag}`);
  }
});

test('needed-data titles follow the partial state', () => {
  const cases = [
    ['opportunities', { opportunities: [OPEN_OPP] }, 'Opportunity refresh needed', 'Run Refresh Opportunities to populate.'],
    ['opportunities', { opportunityRefreshStatus: 'partial' }, 'Opportunity data incomplete', /^Some opportunity sources failed/],
    ['signals', { opportunityRefreshStatus: 'PARTIAL' }, 'Opportunity data incomplete', /^Some opportunity\/signal sources/],
    ['funding', { fundedProjects: [{ manual: true, source: 'x' }] }, 'Funding refresh needed', 'Run Update Funding Sources to populate.'],
    ['funding', { fundedProjectRefreshStatus: 'Partial' }, 'Funding data incomplete', /^Some funding sources failed/],
    ['matching', {}, 'Matching needed', 'Run Perform Matching to populate.'],
    ['whatever', {}, 'Update needed', 'Refresh the required data to populate.'],
  ];
  for (const [kind, state, title, hint] of cases) {
    const need = pg.prerequisiteNeed(kind, state);
    assert.equal(need.title, title, kind);
    if (hint instanceof RegExp) assert.match(need.hint, hint, kind);
    else assert.equal(need.hint, hint, kind);
  }
});

test('metrics: lights, warnings and the next best action in order', () => {
  const green = {
    lastOpportunityRefresh: 'x', lastExpertiseRefresh: 'e', lastFundedProjectRefresh: 'f', opportunities: [OPEN_OPP, CLOSED_OPP],
  };
  const m = pg.matchingEvidenceMetrics({
    ...green,
    opportunityRefreshFailedSources: ['a', 'b'],
    fundedProjectRefreshFailedSources: ['c'],
    expertiseRefreshFailedTasks: ['Ann Lee · timeout'],
  });
  assert.deepEqual(
    [m.openCount, m.oppGreen, m.facultyGreen, m.fundingGreen, m.allGreen, m.warningCount],
    [1, true, true, true, true, 4]
  );
  // [name, state, recommended]
  const cases = [
    ['only closed opportunities', { ...green, opportunities: [CLOSED_OPP], matchingPending: true }, 'opp'],
    ['no scholarly run', { ...green, lastExpertiseRefresh: '' }, 'scholar'],
    ['no funding refresh', { ...green, lastFundedProjectRefresh: '' }, 'funding'],
    ['runnable beats retries', { ...green, matchingPending: true, opportunityRefreshStatus: 'PARTIAL' }, 'match'],
    ['opportunity retry first', { ...green, opportunityRefreshStatus: 'PARTIAL', fundedProjectRefreshStatus: 'PARTIAL' }, 'oppRetry'],
    ['funding retry', { ...green, fundedProjectRefreshStatus: 'partial' }, 'fundingRetry'],
    ['current', green, 'review'],
  ];
  for (const [name, state, want] of cases) assert.equal(pg.matchingEvidenceMetrics(state).recommended, want, name);
  assert.equal(pg.matchingEvidenceMetrics({ ...green, matchingPending: true, lastFundedProjectRefresh: '' }).matchRunnable, false);
});

test('the closed test of opportunities', () => {
  const cases = [
    [{ historical: true, rolling: true }, true],
    [{ status: ' Archived ', rolling: true }, true],
    [{ rolling: true, nextActionDate: isoInDays(-9) }, false],
    [{ fullDeadline: isoInDays(5), nextActionDate: isoInDays(-5) }, true],
    [{ fullDeadline: isoInDays(-1), nextActionDate: isoInDays(5) }, true],
    [{ nextActionDate: 'not a date' }, false],
    [{}, false],
  ];
  for (const [o, closed] of cases) assert.equal(pg.opportunityIsClosed(o), closed, JSON.stringify(o));
});

test('scholarly outcome counts and summaries', () => {
  const failed = ['Ann Lee · OpenAlex timeout', 'ann lee · Crossref 500', 'Bo Chen · no reply', ' · orphan detail', 'Crossref'];
  assert.equal(pg.authorOutcomeCount(failed), 2);
  assert.equal(pg.scholarlyFailureSummary(failed), '2 author verifications failed · 1 scholarly provider failed');
  assert.equal(pg.scholarlyFailureSummary(['Ann Lee · x', 'OpenAlex', 'Crossref']), '1 author verification failed · 2 scholarly providers failed');
  assert.equal(pg.scholarlyFailureSummary([]), '');
  // [state, summary, class]
  const cases = [
    [{}, '', 'neutral'],
    [{ lastExpertiseRefresh: 't' }, 'All author verifications completed', 'ok'],
    [{ lastExpertiseRefresh: 't', expertiseRefreshNoMatchTasks: ['Ann · none'] }, '1 author had no match', 'neutral'],
    [{ expertiseRefreshFailedTasks: ['OpenAlex'] }, '1 scholarly provider failed', 'fail'],
    [{ lastExpertiseRefresh: 't', expertiseRefreshNoMatchTasks: ['A · n', 'B · n'], expertiseRefreshFailedTasks: ['OpenAlex'] },
      '2 authors had no match · 1 scholarly provider failed', 'neutral'],
  ];
  for (const [state, text, cls] of cases) assert.deepEqual(plain(pg.expertiseRefreshSummary(state)), [text, cls], JSON.stringify(state));
  const sources = [
    [['a', 'b'], '', 'x', ['2 sources failed', 'fail']],
    [['a'], '', 'x', ['1 source failed', 'fail']],
    [[], 'partial', 'x', ['Some source checks failed', 'fail']],
    [[], '', 'x', ['All sources completed', 'ok']],
    [[], '', '', ['', 'neutral']],
  ];
  for (const [failedIDs, status, last, want] of sources) {
    assert.deepEqual(plain(pg.refreshSourceSummary(failedIDs, status, last)), want);
  }
});

test('compactRefreshDate', () => {
  assert.equal(pg.compactRefreshDate(''), 'Never');
  assert.equal(pg.compactRefreshDate(undefined), 'Never');
  assert.equal(pg.compactRefreshDate('2026-03-05T14:07:00Z'), 'Mar 5, 2:07 PM');
  assert.equal(pg.compactRefreshDate('2026-13-45T10:11:12 local'), '2026-13-45 10:11');
});

test('the strong-match threshold clamps to 40..80, 60 when missing or 0', () => {
  const cases = [[undefined, 60], [0, 60], ['', 60], [12, 40], [95, 80], [61.6, 62], ['70', 70], ['abc', 60]];
  for (const [value, want] of cases) assert.equal(pg.clampStrongMatchThreshold(value), want, String(value));
});

test('funded project amounts and fiscal years', () => {
  const fiscal = [['2023-06-30', 2023], ['2023-07-01', 2024], ['2023-12-01T00:00:00Z', 2024], ['06/01/2023', 0], ['', 0]];
  for (const [date, want] of fiscal) assert.equal(pg.fiscalYearFromDate(date), want, date);
  assert.equal(pg.fundedProjectFilterAmount({ awardAmount: 0, attributedAmount: 5, latestFYAmount: 7 }), 5);
  assert.equal(pg.fundedProjectFilterAmount({ latestFYAmount: 7 }), 7);
  assert.equal(pg.fundedProjectStatAmount({ awardAmount: 9 }), 0);
  assert.equal(pg.fundedProjectStatAmount({ awardAmount: 9, atQru: true }), 9);
  assert.equal(pg.fundedProjectStatAmount({ awardAmount: 9, attributedAmount: 4 }), 4);
});

// A roster of two colleges at two institutions.
const ROSTER = {
  institutions: [{ id: 'qru', name: 'QRU' }, { id: 'other', name: 'Other U' }],
  colleges: [{ id: 'c1', institutionId: 'qru', name: 'Eng' }, { id: 'c2', institutionId: 'other', name: 'Sci' }],
  departments: [{ id: 'd1', collegeId: 'c1', name: 'ME' }, { id: 'd9', collegeId: 'c1', name: 'Empty' }],
  faculty: [
    { id: 'p1', collegeId: 'c1', departmentId: 'd1', name: 'Ann Lee' },
    { id: 'p2', collegeId: 'c2', departmentId: 'd2', name: 'Ann Lee' },
    { id: 'p3', collegeId: 'c1', departmentId: 'd1', name: "Bo O'Chen" },
  ],
};

test('indexes of a state', () => {
  const state = {
    ...ROSTER,
    opportunities: [{ id: 'o1', title: 'Grid AI', tags: ['Energy', 'ML'], sourceRefs: [{ source: 'grants.gov', externalId: 'G-1' }], synopsis: null }],
    news: [{ id: 'n1', title: 'Signal', facultyMatches: [{ name: 'Ann Lee' }] }],
    fundedProjects: [
      { id: 'spa2', source: 'QRU SPA', title: 'Smart Grids', status: '', faculty: [{ facultyName: "Bo O'Chen" }, { facultyId: 'p1' }] },
    ],
  };
  const x = pg.buildPageIndexes(state);
  assert.deepEqual(Object.keys(x.FACULTY_BY_DEPT).sort(), ['d1', 'd2', 'd9']);
  assert.equal(x.FACULTY_BY_DEPT.d9.length, 0);
  assert.deepEqual(plain(x.FACULTY_BY_COLLEGE.c1.map((f) => f.id)), ['p1', 'p3']);
  assert.equal(pg.opportunitySearchText(state.opportunities[0]), 'grid ai energy ml grants.gov g-1');
  assert.equal(pg.newsSearchText(state.news[0]), 'signal ann lee');
  assert.match(x.FUNDED_SEARCH_INDEX.spa2, /^smart grids qru spa bo o'chen/);
});

test('the same award across sources', () => {
  // The people of each record are the program's (fundedProjectViews).
  pg.setFundedViews([['a1', 'p1'], ['b1', 'p1'], ['a3', 'p1'], ['b3', 'p3']].map(([id, who]) => ({ id, facultyIds: [who] })));
  const cases = [
    ['award numbers match ignoring marks', { awardNumber: 'R01-GM 12345' }, { projectNumber: 'r01gm12345' }, true],
    ['different numbers, same long title and person', { id: 'a1', awardNumber: '1', title: 'Grid Control' },
      { id: 'b1', awardNumber: '2', title: 'grid control' }, true],
    ['short title', { id: 'a1', title: 'Grid' }, { id: 'b1', title: 'grid' }, false],
    ['no shared person', { id: 'a3', title: 'Grid Control' }, { id: 'b3', title: 'Grid Control' }, false],
    ['empty numbers do not match', { awardNumber: '--' }, { awardNumber: '' }, false],
  ];
  for (const [name, a, b, want] of cases) assert.equal(pg.fundingProjectsSameAcrossSources(a, b), want, name);
});
