'use strict';
// The Dashboard's pure figures in a vm context with a pinned clock: the
// countdown date, due windows, high fit, the priority score and day keys, the
// countdown texts across a daylight-saving change, and the deadline pages.

process.env.TZ = 'America/New_York';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const repo = path.join(__dirname, '..', '..');
const FILES = ['format.js', 'figures.js', 'opportunity_list.js', 'dashboard_figures.js'];

// A Date whose "now" is the given local time.
function pinnedDate(y, m, d, hh = 12, mm = 0, ss = 0) {
  const now = new Date(y, m - 1, d, hh, mm, ss).getTime();
  return class PinnedDate extends Date {
    constructor(...args) {
      super(...(args.length ? args : [now]));
    }
    static now() {
      return now;
    }
  };
}

function loadPage(PinnedDate) {
  const context = vm.createContext({ URL, console, Intl, Date: PinnedDate });
  for (const file of FILES) {
    vm.runInContext(fs.readFileSync(path.join(repo, 'web', 'js', file), 'utf8'), context, { filename: file });
  }
  return context;
}

// Today is Saturday 2026-03-07; clocks go forward on Sunday 2026-03-08.
const pg = loadPage(pinnedDate(2026, 3, 7));

test('countdown date and due windows', () => {
  // A past next action with a future full deadline counts to the full deadline.
  assert.equal(pg.opportunityDashboardDeadline({ nextActionDate: '2026-03-01', fullDeadline: '2026-03-20' }), '2026-03-20');
  // Only past dates: the first present one, due in no window.
  const past = { nextActionDate: '2026-02-01', fullDeadline: '2026-01-01', status: 'Open' };
  assert.equal(pg.opportunityDashboardDeadline(past), '2026-02-01');
  for (const w of [5, 10, 30, 365]) {
    assert.equal(pg.opportunityDueWithin(past, w), false);
    assert.equal(pg.opportunityDueWithin({ nextActionDate: '2026-03-07', fullDeadline: '2026-03-07' }, w), true, 'today in ' + w);
    assert.equal(pg.opportunityDueWithin({ rolling: true, nextActionDate: '2026-03-08' }, w), false, 'rolling in ' + w);
  }
  assert.equal(pg.opportunityDueWithin({ fullDeadline: '2026-03-13' }, 5), false);
  assert.equal(pg.opportunityDueWithin({ fullDeadline: '2026-03-13' }, 10), true);
  assert.equal(pg.opportunityFit({ matchScore: 75, teamScore: 40 }), 75, "fit 75 is high fit (≥75)");
});

test('priority score and day keys', () => {
  const near = { nextActionDate: '2026-03-20', matchScore: 70, awardCeiling: 1000000 };
  assert.equal(pg.dashboardPriorityScore(near, 60), 70 + 15 + 8);
  assert.equal(pg.dashboardPriorityScore(near, 71), 15 + 8, 'a fit below the threshold counts 0');
  assert.equal(pg.dashboardPriorityScore({ nextActionDate: '2026-05-07', matchScore: 90 }, 60), 90, '61 days is not near');
  assert.equal(pg.priorityDayKey({ rolling: true, nextActionDate: '2026-03-08' }), 99998);
  assert.equal(pg.priorityDayKey({}), 99999);
  assert.equal(pg.priorityDayKey({ nextActionDate: '2026-03-05' }), -2);
  const order = pg.priorityRows([
    { id: 'undated', priority: true },
    { id: 'rolling', priority: true, rolling: true },
    { id: 'soon-low', priority: true, nextActionDate: '2026-03-09', matchScore: 10 },
    { id: 'soon-high', priority: true, nextActionDate: '2026-03-09', matchScore: 90 },
    { id: 'not', nextActionDate: '2026-03-08' },
  ]).map((o) => o.id);
  assert.deepEqual([...order], ['soon-high', 'soon-low', 'rolling', 'undated']);
  for (const [o, text, cls] of [
    [{ rolling: true }, 'ROLLING', ''],
    [{}, 'NO DATE', ''],
    [{ nextActionDate: '2026-03-04' }, 'OVERDUE 3d', 'overdue'],
    [{ nextActionDate: '2026-03-07' }, 'DUE TODAY', 'hot'],
    [{ nextActionDate: '2026-03-08' }, 'TOMORROW', 'hot'],
    [{ nextActionDate: '2026-03-27' }, '20 DAYS', ''],
    [{ nextActionDate: '2026-04-07' }, '31 DAYS', 'safe'],
  ]) {
    assert.equal(pg.priorityCountdownText(o), text);
    assert.equal(pg.priorityCountdownClass(o), cls, text);
  }
});

test('live countdown texts and classes across a daylight-saving change', () => {
  // 12:00 Saturday to 23:59:59 Tuesday local: the spring-forward night is an hour short.
  assert.equal(pg.liveCountdownText('2026-03-10'), '3d 10h 59m');
  assert.equal(pg.countdownClockClass('2026-03-10'), 'hot');
  assert.equal(pg.liveCountdownText('2026-03-07'), '11h 59m 59s');
  assert.equal(pg.liveCountdownText('2026-03-06'), 'Deadline passed');
  assert.equal(pg.countdownClockClass('2026-03-06'), 'overdue');
  assert.equal(pg.liveCountdownText(''), 'No dated deadline');
  assert.equal(pg.countdownClockClass(''), 'safe');
  assert.equal(pg.liveCountdownText('not a date'), 'Date unavailable');
  assert.equal(pg.countdownClockClass('2026-03-13'), 'safe');
  // On the due day itself, just after the change: 23:59:59 − 03:30:00.
  const sunday = loadPage(pinnedDate(2026, 3, 8, 3, 30));
  assert.equal(sunday.liveCountdownText('2026-03-08'), '20h 29m 59s');
});

test('day counts follow the clock past midnight and back while each date text is read once', () => {
  let now = new Date(2026, 2, 7, 23, 59, 30).getTime();
  class MovingDate extends Date {
    constructor(...args) {
      super(...(args.length ? args : [now]));
    }
    static now() {
      return now;
    }
  }
  const page = loadPage(MovingDate);
  const dayCounts = () => ['2026-03-08', '3/8/2026', ' 2026-03-08T10:00:00Z ', 'March 8, 2026', 'soon', ''].map(page.days);
  assert.deepEqual(dayCounts(), [1, 1, 1, 1, 99999, 99999]);
  now = new Date(2026, 2, 8, 0, 0, 30).getTime();
  assert.deepEqual(dayCounts(), [0, 0, 0, 0, 99999, 99999], 'after midnight');
  now = new Date(2026, 2, 6, 12).getTime();
  assert.deepEqual(dayCounts(), [2, 2, 2, 2, 99999, 99999], 'a clock set back');
  assert.equal(page.normalizeOpportunityDateValue('3/8/2026'), '2026-03-08');
  assert.equal(page.opportunityDueWithin({ nextActionDate: '3/8/2026' }, 1), false, 'two days out');
  assert.equal(page.opportunityDueWithin({ nextActionDate: '3/8/2026' }, 5), true);
});

test('deadline pages, summary and window values', () => {
  const first = pg.dashboardDeadlinePage(11, 0);
  assert.equal(pg.dashboardDeadlineSummary(11, 30, first), '11 dated opportunities due in the next 30 days · showing 1–5');
  const last = pg.dashboardDeadlinePage(11, 9);
  assert.deepEqual([last.page, last.first + 1, last.last], [2, 11, 11]);
  assert.equal(pg.dashboardDeadlineSummary(1, 365, pg.dashboardDeadlinePage(1, 0)), '1 dated opportunity due in the next year · showing 1–1');
  assert.equal(pg.dashboardDeadlineSummary(0, 5, pg.dashboardDeadlinePage(0, 0)), '0 dated opportunities due in the next 5 days');
  assert.deepEqual([7, '10', 'x', 365].map(pg.dashboardWindow), [30, 10, 30, 365]);
});

test('department best scores count each opportunity once at the threshold', () => {
  const open = [
    { id: 'a', matches: [{ departmentId: 'me', score: 69 }, { departmentId: 'me', score: 50 }] },
    { id: 'b', matches: [{ departmentId: 'me', score: 80 }, { departmentId: 'me', score: 90 }] },
  ];
  const best = pg.departmentBestScores(open);
  assert.equal(pg.departmentStrongCount(best, 'me', 70), 1);
  assert.equal(pg.departmentStrongCount(best, 'me', 69), 2);
  assert.equal(pg.departmentStrongCount(best, 'ee', 40), 0);
});
