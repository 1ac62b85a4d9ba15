'use strict';
// The Opportunities tab's pure parts, loaded in a vm context without a DOM:
// the closed rule against the case file the program's own test reads, the
// shared figures, the list's filters, sorts and paging, the closed-listing
// query's key and limits, the tag normalisation and the institution order.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const repo = path.join(__dirname, '..', '..');
const FILES = ['format.js', 'controls.js', 'funding_records.js', 'figures.js', 'opportunity_list.js', 'tags.js', 'pickers.js'];

// A Date whose "now" is the given local noon, as the page would see it that day.
function pinnedDate(isoDay) {
  const [y, m, d] = isoDay.split('-').map(Number);
  const now = new Date(y, m - 1, d, 12).getTime();
  return class PinnedDate extends Date {
    constructor(...args) {
      super(...(args.length ? args : [now]));
    }
    static now() {
      return now;
    }
  };
}

function loadPage(today) {
  const context = vm.createContext({ URL, console, Intl, Date: today ? pinnedDate(today) : Date });
  for (const file of FILES) {
    vm.runInContext(fs.readFileSync(path.join(repo, 'web', 'js', file), 'utf8'), context, { filename: file });
  }
  return context;
}

const TODAY = '2026-03-07';
const pg = loadPage(TODAY);
const plain = (v) => JSON.parse(JSON.stringify(v));

test('the closed rule agrees with the program on the shared cases', () => {
  const file = JSON.parse(fs.readFileSync(path.join(repo, 'tests', 'fixtures', 'closed_rule_cases.json'), 'utf8'));
  const page = loadPage(file.today);
  assert.ok(file.cases.length > 0);
  for (const c of file.cases) assert.equal(page.opportunityIsClosed(c.record), c.closed, c.name);
  // The page also reads one-digit month/day forms the program writes nowhere.
  assert.equal(page.opportunityIsClosed({ fullDeadline: '3/6/2026' }), true);
  assert.equal(page.opportunityIsClosed({ fullDeadline: '3/8/2026' }), false);
});

test('shared figures: value, countdown date, due window', () => {
  for (const [o, want] of [
    [{ programFunding: 5, awardCeiling: 3, awardFloor: 1 }, 5],
    [{ programFunding: 0, awardCeiling: 3, awardFloor: 1 }, 3],
    [{ awardFloor: 1 }, 1],
    [{}, 0],
  ]) assert.equal(pg.opportunityValue(o), want, JSON.stringify(o));
  assert.equal(pg.sumKnownFunding([{ awardCeiling: 3 }, { programFunding: 4 }, {}]), 7);

  // [record, dashboard deadline]
  const deadlines = [
    [{ rolling: true, nextActionDate: '2026-03-10' }, ''],
    [{ nextActionDate: '2026-04-01', preliminaryDeadline: '03/20/2026', fullDeadline: '2026-05-01' }, '2026-03-20'],
    [{ nextActionDate: '2026-03-01', fullDeadline: '2026-05-01' }, '2026-05-01'],
    [{ nextActionDate: '2026-03-01', fullDeadline: '2026-02-01' }, '2026-03-01'],
    [{ fullDeadline: '2026-02-01', preliminaryDeadline: '2026-01-01' }, '2026-02-01'],
    [{ nextActionDate: 'TBD' }, ''],
  ];
  for (const [o, want] of deadlines) assert.equal(pg.opportunityDashboardDeadline(o), want, JSON.stringify(o));

  // [record, window, due]
  const due = [
    [{ nextActionDate: '2026-03-07' }, 5, true],
    [{ nextActionDate: '2026-03-12' }, 5, true],
    [{ nextActionDate: '2026-03-13' }, 5, false],
    [{ rolling: true, nextActionDate: '2026-03-08' }, 30, false],
    [{ status: 'Closed', nextActionDate: '2026-03-08' }, 30, false],
    [{}, 365, false],
  ];
  for (const [o, window, want] of due) assert.equal(pg.opportunityDueWithin(o, window), want, JSON.stringify(o));
});

test('enabled faculty count follows the hierarchy', () => {
  const maps = {
    institutionMap: { qru: { id: 'qru' }, off: { id: 'off', enabled: false } },
    collegeMap: { c1: { id: 'c1', institutionId: 'qru' }, c2: { id: 'c2', institutionId: 'off' }, c3: { id: 'c3', enabled: false },
      c4: { id: 'c4', institutionId: 'unknown' } },
    deptMap: { d1: { id: 'd1' }, d2: { id: 'd2', enabled: false } },
  };
  const people = [
    { id: 'a', collegeId: 'c1', departmentId: 'd1' },
    { id: 'b', collegeId: 'c1', departmentId: 'd1', enabled: false },
    { id: 'c', collegeId: 'c1', departmentId: 'd2' },
    { id: 'd', collegeId: 'c2', departmentId: 'd1' },
    { id: 'e', collegeId: 'c3', departmentId: 'd1' },
    { id: 'f', collegeId: 'c4', departmentId: 'd1' },
    { id: 'g', collegeId: 'gone', departmentId: 'd1' },
  ];
  assert.equal(pg.enabledFacultyCount(people, maps), 2);
});

const BASE_FILTERS = {
  q: '', sponsor: '', sourceClass: '', institutions: [], departments: [], college: '', due: '', award: '0', fit: '0',
  stage: '', tag: '', priority: '', closed: 'open', sort: 'deadline', pastRecipientOnly: false,
};
const ctx = (matchingCurrent, extra = {}) => ({
  matchingCurrent,
  searchText: (o) => String(o.text || o.title || '').toLowerCase(),
  institutionOfMatch: (m) => m.inst || '',
  hasSelectedPastRecipient: (o) => Boolean(o.recipient),
  ...extra,
});
const ids = (list) => plain(list).map((o) => o.id);
const run = (opps, f, current) => ids(pg.filterAndSortOpportunities(opps, { ...BASE_FILTERS, ...f }, ctx(current)));

test('filters: each test, and matching filters only while matching is current', () => {
  const opps = [
    { id: 'a', title: 'Robotics', sponsor: 'NSF', tags: ['AI Infra'], priority: true, awardCeiling: 2e6, nextActionDate: '2026-03-09',
      preliminaryRequired: true, matchScore: 80, matches: [{ inst: 'qru', collegeId: 'c1', departmentId: 'd1' }], recipient: true },
    { id: 'b', title: 'Oceans', sponsor: 'NOAA', sourceClass: 'Federal', rolling: true, duplicateCount: 2, matchScore: 30,
      matches: [{ inst: 'other', collegeId: 'c2', departmentId: 'd2' }] },
    { id: 'c', title: 'Old call', sponsor: 'NSF', fullDeadline: '2026-01-01' },
  ];
  // [filters, matching current, expected ids]
  const cases = [
    [{}, true, ['a', 'b']],
    [{ closed: 'all' }, true, ['c', 'a', 'b']], // a past deadline sorts first
    [{ closed: 'closed' }, true, ['c']],
    [{ q: 'ocean' }, true, ['b']],
    [{ q: ' OCEANS\u00a0 ocean ' }, true, ['b']], // every word, in any case
    [{ q: 'ocean call' }, true, []],
    [{ sponsor: 'NSF', closed: 'all' }, true, ['c', 'a']],
    [{ sourceClass: 'Federal' }, true, ['b']],
    [{ tag: 'ai infra' }, true, ['a']],
    [{ priority: 'priority' }, true, ['a']],
    [{ priority: 'not-priority' }, true, ['b']],
    [{ award: '1000000' }, true, ['a']],
    [{ due: 'rolling' }, true, ['b']],
    [{ due: '5' }, true, ['a']],
    [{ stage: 'yes' }, true, ['a']],
    [{ stage: 'no' }, true, ['b']],
    [{ stage: 'dup' }, true, ['b']],
    [{ fit: '75' }, true, ['a']],
    [{ fit: '75' }, false, ['a', 'b']],
    [{ institutions: ['other'] }, true, ['b']],
    [{ institutions: ['other'] }, false, ['a', 'b']],
    [{ college: 'c1' }, true, ['a']],
    [{ departments: ['d2'] }, true, ['b']],
    [{ pastRecipientOnly: true }, true, ['a']],
    [{ pastRecipientOnly: true, stage: 'yes' }, false, ['a']],
  ];
  for (const [f, current, want] of cases) assert.deepEqual(run(opps, f, current), want, JSON.stringify(f) + ' ' + current);
  assert.equal(pg.matchingFiltersRequested({ ...BASE_FILTERS, sort: 'team' }), true);
  assert.equal(pg.matchingFiltersRequested({ ...BASE_FILTERS, stage: 'yes' }), false);
});

test('sorts are stable; fit and team fall back to the deadline order while matching is not current', () => {
  const opps = [
    { id: 'late', nextActionDate: '2026-06-01', matchScore: 90, teamScore: 10, awardCeiling: 5, postedDate: '2026-01-02' },
    { id: 'rolling', rolling: true, matchScore: 50, teamScore: 95, awardCeiling: 9 },
    { id: 'soon', nextActionDate: '2026-03-10', matchScore: 50, teamScore: 40, awardCeiling: 5, postedDate: '2026-02-01' },
    { id: 'undated', matchScore: 10, teamScore: 40, postedDate: '2025-12-01' },
  ];
  // [sort, matching current, expected ids]
  const cases = [
    ['deadline', true, ['soon', 'late', 'rolling', 'undated']],
    ['fit', true, ['late', 'rolling', 'soon', 'undated']],
    ['team', true, ['rolling', 'soon', 'undated', 'late']],
    ['fit', false, ['soon', 'late', 'rolling', 'undated']],
    ['team', false, ['soon', 'late', 'rolling', 'undated']],
    ['amount', false, ['rolling', 'late', 'soon', 'undated']],
    ['new', false, ['soon', 'late', 'undated', 'rolling']],
  ];
  for (const [sort, current, want] of cases) assert.deepEqual(run(opps, { sort }, current), want, sort + ' ' + current);
});

test('paging draws 120 at a time', () => {
  // [total, limit, drawn, more]
  const cases = [[250, 120, 120, 120], [250, 240, 240, 10], [250, 360, 250, 0], [0, 120, 0, 0], [120, 120, 120, 0]];
  for (const [total, limit, drawn, more] of cases) assert.deepEqual(plain(pg.opportunityPage(total, limit)), { drawn, more });
});

test('closed-listing query key and limits', () => {
  assert.equal(pg.closedQueryKey('all', '  Ocean Robots ', ' NSF '), 'all|ocean robots|nsf');
  assert.equal(pg.closedQueryKey('closed', '', ''), 'closed||');
  assert.deepEqual(plain(pg.closedQueryBody(' ocean ', 'NSF')), { keyword: 'ocean', sponsor: 'NSF', limit: 600 });
  assert.deepEqual(plain(pg.closedQueryBody('   ', '')), { keyword: '', sponsor: '', limit: 400 });
});

test('tags: normalised, cut at 80, de-duplicated ignoring case', () => {
  assert.equal(pg.normalizeClientTag('  AI \t  infrastructure \n'), 'AI infrastructure');
  assert.equal(pg.normalizeClientTag('x'.repeat(100)).length, 80);
  assert.equal(pg.normalizeClientTag('é'.repeat(90)), 'é'.repeat(80));
  assert.deepEqual(plain(pg.mergeTags([], 'AI infrastructure, ai INFRASTRUCTURE , robotics')), ['AI infrastructure', 'robotics']);
  assert.deepEqual(plain(pg.mergeTags(['Robotics'], ' , robotics,Women\'s health,')), ['Robotics', "Women's health"]);
  assert.deepEqual(plain(pg.allOpportunityTags([{ tags: ['b', 'A'] }, { tags: ['b'] }, {}])), ['A', 'b']);
});

test('institution picker order: home first, then by name, one per name key', () => {
  const institutions = [
    { id: 'b', name: 'Zeta Institute' },
    { id: 'qru', name: 'QRU' },
    { id: 'x', name: 'The Alpha  Univ.' },
    { id: 'y', name: 'alpha univ' },
    { id: 'e', name: '' },
    { id: 'q2', name: 'the QRU' },
  ];
  assert.deepEqual(ids(pg.hierarchyFilterInstitutions(institutions)), ['qru', 'e', 'y', 'b']);
});
