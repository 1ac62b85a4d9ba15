// The Dashboard's pure figures: priority score and day keys, the countdown
// texts and classes, the deadline list and its pages. Node's test runner
// loads this file with format.js and figures.js.

const DASH_DEADLINE_WINDOWS = [5, 10, 30, 365];
const DASH_DEADLINE_PAGE_SIZE = 5;
const HIGH_FIT = 75;
const MILLION = 1000000;

function dashboardWindow(value) {
  const n = Number(value);
  return DASH_DEADLINE_WINDOWS.includes(n) ? n : 30;
}

// Strong fit counts in full, plus a near next action and a large award.
function dashboardPriorityScore(o, threshold) {
  const fit = opportunityFit(o);
  const d = days(o.nextActionDate);
  return (fit >= threshold ? fit : 0) + (d >= 0 && d <= 60 ? 15 : 0) + (opportunityValue(o) >= MILLION ? 8 : 0);
}

// Rolling ones after every dated one, undated ones last.
function priorityDayKey(o) {
  if (o.rolling) return 99998;
  return o.nextActionDate ? days(o.nextActionDate) : 99999;
}

function priorityCountdownText(o) {
  if (o.rolling) return 'ROLLING';
  if (!o.nextActionDate) return 'NO DATE';
  const d = days(o.nextActionDate);
  if (d < 0) return 'OVERDUE ' + -d + 'd';
  if (d === 0) return 'DUE TODAY';
  if (d === 1) return 'TOMORROW';
  return d + ' DAYS';
}

function priorityCountdownClass(o) {
  if (o.rolling || !o.nextActionDate) return '';
  const d = days(o.nextActionDate);
  if (d < 0) return 'overdue';
  if (d <= 10) return 'hot';
  return d > 30 ? 'safe' : '';
}

// Counts down to 23:59:59 local time of the date's day.
function liveCountdownText(date, now = new Date()) {
  if (!String(date ?? '').trim()) return 'No dated deadline';
  const day = opportunityDateObject(date);
  if (!day) return 'Date unavailable';
  const target = new Date(day.getFullYear(), day.getMonth(), day.getDate(), 23, 59, 59);
  const left = Math.floor((target.getTime() - now.getTime()) / 1000);
  if (left < 0) return 'Deadline passed';
  const d = Math.floor(left / 86400);
  const h = Math.floor((left % 86400) / 3600);
  const m = Math.floor((left % 3600) / 60);
  if (d >= 1) return d + 'd ' + pad2(h) + 'h ' + pad2(m) + 'm';
  return pad2(h) + 'h ' + pad2(m) + 'm ' + pad2(left % 60) + 's';
}

function countdownClockClass(date) {
  if (!String(date ?? '').trim()) return 'safe';
  const d = days(date);
  if (d < 0) return 'overdue';
  return d <= 5 ? 'hot' : 'safe';
}

// Due in the window, nearest first, equal days by fit from high to low.
function dashboardDeadlineRows(opportunities, window) {
  return (opportunities || [])
    .filter((o) => opportunityDueWithin(o, window))
    .map((o) => ({ o, d: days(opportunityDashboardDeadline(o)), fit: opportunityFit(o) }))
    .sort((a, b) => a.d - b.d || b.fit - a.fit)
    .map((x) => x.o);
}

// The page clamped to the last one; first and last row numbers (1-based).
function dashboardDeadlinePage(count, page) {
  const pages = Math.max(1, Math.ceil(count / DASH_DEADLINE_PAGE_SIZE));
  const current = Math.min(Math.max(0, page), pages - 1);
  const first = current * DASH_DEADLINE_PAGE_SIZE;
  const last = Math.min(count, first + DASH_DEADLINE_PAGE_SIZE);
  return { page: current, pages, first, last };
}

function dashboardDeadlineSummary(count, window, range) {
  const span = window === 365 ? 'year' : window + ' days';
  const shown = count ? ' · showing ' + (range.first + 1) + '–' + range.last : '';
  return count + ' dated opportunit' + (count === 1 ? 'y' : 'ies') + ' due in the next ' + span + shown;
}

// Pinned ones (closed included) by days to their countdown date, undated last.
function dashboardCountdownRows(opportunities) {
  return (opportunities || [])
    .filter((o) => o.countdownPinned === true)
    .map((o) => ({ o, d: days(opportunityDashboardDeadline(o)) }))
    .sort((a, b) => a.d - b.d)
    .map((x) => x.o);
}

function priorityRows(opportunities) {
  return (opportunities || [])
    .filter((o) => o.priority === true && !opportunityIsClosed(o))
    .map((o) => ({ o, k: priorityDayKey(o), fit: opportunityFit(o) }))
    .sort((a, b) => a.k - b.k || b.fit - a.fit)
    .map((x) => x.o);
}

// Open opportunities with a fit above 0, by priority score; the first n.
function topOpportunitiesToAct(open, threshold, n = 6) {
  return open
    .filter((o) => opportunityFit(o) > 0)
    .map((o) => ({ o, score: dashboardPriorityScore(o, threshold) }))
    .sort((a, b) => b.score - a.score)
    .slice(0, n)
    .map((x) => x.o);
}

// Text cut to n characters plus "…" when longer.
function cutText(text, n) {
  const t = String(text ?? '');
  return t.length > n ? t.slice(0, n) + '…' : t;
}

// Counts by key, the n largest (equal counts in first-seen order).
function largestCounts(items, keyOf, n) {
  const counts = new Map();
  for (const item of items) {
    const k = keyOf(item);
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  return [...counts].map(([key, count]) => ({ key, count })).sort((a, b) => b.count - a.count).slice(0, n);
}

// For each department, the open opportunities whose best match of that
// department reaches the threshold. The best scores are built once per load.
function departmentBestScores(open) {
  const best = new Map();
  for (const o of open) {
    for (const m of o.matches || []) {
      const perOpp = best.get(m.departmentId) || new Map();
      perOpp.set(o.id, Math.max(perOpp.get(o.id) ?? -Infinity, Number(m.score) || 0));
      best.set(m.departmentId, perOpp);
    }
  }
  return best;
}

function departmentStrongCount(best, departmentId, threshold) {
  let n = 0;
  for (const score of (best.get(departmentId) || new Map()).values()) if (score >= threshold) n++;
  return n;
}

function isNsfOpportunity(o) {
  return (
    /national science foundation/i.test(o.sponsor || '') ||
    String(o.agency || '').toUpperCase() === 'NSF' ||
    (o.sourceRefs || []).some((r) => /nsf/i.test(r.source || ''))
  );
}
