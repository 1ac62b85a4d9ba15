// Pure formatting helpers every view uses. No DOM here: node's test runner
// loads this file in a vm context.

// Markup-safe text of any value; empty for a missing value.
function e(value) {
  if (value === undefined || value === null) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// Short dollar label: $750, $250K, $2M, $2.5M, $1.5B; "Not stated" for a
// missing, zero or non-numeric value.
function money(value) {
  const n = typeof value === 'number' ? value : Number(String(value ?? '').trim() || NaN);
  if (!Number.isFinite(n) || n === 0) return 'Not stated';
  if (n >= 1e9) return '$' + (n / 1e9).toFixed(1) + 'B';
  if (n >= 1e6) {
    const millions = n / 1e6;
    return '$' + (Number.isInteger(millions) ? String(millions) : millions.toFixed(1)) + 'M';
  }
  if (n >= 1e3) return '$' + Math.round(n / 1e3) + 'K';
  return '$' + n.toLocaleString();
}

// The award range of an opportunity.
function award(o) {
  const floor = Number((o && o.awardFloor) || 0);
  const ceiling = Number((o && o.awardCeiling) || 0);
  if (floor && ceiling) return money(floor) + '–' + money(ceiling);
  return ceiling ? money(ceiling) : money(floor);
}

function pad2(n) {
  return String(n).padStart(2, '0');
}

function isoOfLocalDate(d) {
  return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate());
}

// An ISO calendar date (YYYY-MM-DD) or empty.
function normalizeOpportunityDateValue(text) {
  return dateTextFacts(text).iso;
}

function readDateText(text) {
  const t = text.trim();
  if (!t) return '';
  if (/^\d{4}-\d{2}-\d{2}/.test(t)) return t.slice(0, 10);
  const us = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(t);
  if (us) return us[3] + '-' + pad2(us[1]) + '-' + pad2(us[2]);
  const parsed = new Date(t);
  return Number.isNaN(parsed.getTime()) ? '' : isoOfLocalDate(parsed);
}

// The local-midnight Date of an ISO date, or null.
function isoDateObject(iso) {
  if (!iso) return null;
  const [y, m, d] = iso.split('-').map(Number);
  const date = new Date(y, m - 1, d);
  return Number.isNaN(date.getTime()) ? null : date;
}

// The zone-free day number of a Date's local calendar day.
function localDayNumber(date) {
  return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / 86400000;
}

// What a date text says (its ISO date and day number, or empty and null),
// read once per distinct text: every draw asks again for the same few
// thousand texts of the opportunities.
const DATE_TEXT_FACTS = new Map();
const DATE_TEXT_FACTS_LIMIT = 20000;

function dateTextFacts(text) {
  const key = String(text ?? '');
  let facts = DATE_TEXT_FACTS.get(key);
  if (!facts) {
    const iso = readDateText(key);
    const date = isoDateObject(iso);
    facts = { iso, day: date ? localDayNumber(date) : null };
    if (DATE_TEXT_FACTS.size >= DATE_TEXT_FACTS_LIMIT) DATE_TEXT_FACTS.clear();
    DATE_TEXT_FACTS.set(key, facts);
  }
  return facts;
}

// The local-midnight Date of a date text, or null.
function opportunityDateObject(text) {
  return isoDateObject(normalizeOpportunityDateValue(text));
}

// Today's day number, kept until the clock leaves today's local day.
let TODAY_SPAN = { day: 0, from: 0, until: 0 };

function todayDayNumber() {
  const now = Date.now();
  if (now < TODAY_SPAN.from || now >= TODAY_SPAN.until) {
    const today = new Date(now);
    const [y, m, d] = [today.getFullYear(), today.getMonth(), today.getDate()];
    TODAY_SPAN = { day: localDayNumber(today), from: new Date(y, m, d).getTime(), until: new Date(y, m, d + 1).getTime() };
  }
  return TODAY_SPAN.day;
}

// Whole calendar days from today's local date (negative when past); 99999
// when there is no readable date. Both ends are zone-free day numbers, so a
// daylight-saving change never shifts the count.
function opportunityDaysUntil(text) {
  const day = dateTextFacts(text).day;
  return day === null ? 99999 : day - todayDayNumber();
}
function days(text) {
  return opportunityDaysUntil(text);
}

function countdown(o) {
  if (o.rolling) return 'Rolling / anytime';
  if (!o.nextActionDate) return 'Deadline not stated';
  const d = days(o.nextActionDate);
  if (d < 0) return 'Closed';
  if (d === 0) return 'Due today';
  if (d === 1) return 'Due tomorrow';
  return d + ' days remaining';
}

const CLOSED_STATUS_WORDS = ['closed', 'expired', 'inactive', 'archived', 'cancelled', 'canceled', 'withdrawn', 'terminated'];

// Whether an opportunity counts as closed on every tab, by the program's own
// rule (exports, reports and matching counts use it): historical, a closing
// status word, else not rolling and its full deadline or its next action date
// a calendar day or more in the past. Unreadable dates say nothing.
function opportunityIsClosed(o) {
  if (!o) return false;
  if (o.historical === true) return true;
  const status = String(o.status ?? '').trim().toLowerCase();
  if (CLOSED_STATUS_WORDS.some((w) => status.includes(w))) return true;
  if (o.rolling === true) return false;
  return [o.fullDeadline, o.nextActionDate].some((d) => String(d ?? '').trim() !== '' && days(d) < 0);
}

function dueClass(o) {
  const d = days(o && o.nextActionDate);
  if (d === 99999) return '';
  if (d <= 30) return 'dueSoon';
  return d <= 60 ? 'dueMid' : '';
}

// The outside site's icon next to a source name; empty for a bad URL.
function favicon(url) {
  try {
    const u = new URL(String(url));
    if (u.protocol !== 'http:' && u.protocol !== 'https:') return '';
    return u.origin + '/favicon.ico';
  } catch {
    return '';
  }
}

// 3m 7s; 42s under a minute.
function fmtElapsed(seconds) {
  const s = Math.max(0, Math.floor(seconds || 0));
  return s < 60 ? s + 's' : Math.floor(s / 60) + 'm ' + (s % 60) + 's';
}

// Per kind of work: its hint while a step shows no progress, and what Cancel
// stops. The first row whose test matches stage + " " + detail wins.
const PROGRESS_KINDS = [
  {
    tests: ['spa'],
    hint: 'SPA report download, verification, PDF parsing, and cache updates may not change the percentage continuously',
    cancel: 'Stopping the active QRU SPA report task and checkpointing completed verified reports',
  },
  {
    tests: ['nsf'],
    hint: 'NSF requests, award reconciliation, and saving may not change the percentage continuously',
    cancel: 'Stopping the active NSF task and keeping results already completed',
  },
  {
    tests: ['nih'],
    hint: 'NIH RePORTER requests, award reconciliation, and saving may not change the percentage continuously',
    cancel: 'Stopping the active NIH RePORTER task and keeping results already completed',
  },
  {
    tests: ['faculty director', 'faculty refresh'],
    hint: 'faculty directory requests and roster reconciliation may not change the percentage continuously',
  },
  {
    tests: ['scholarly', 'openalex', 'crossref'],
    hint: 'scholarly-provider requests and evidence processing may not change the percentage continuously',
    cancel: 'Stopping the active scholarly-evidence refresh and keeping completed provider results',
  },
  {
    tests: ['match', 'opportunit'],
    hint: 'matching, scoring, deduplication, and saving may not change the percentage continuously',
    cancel: 'Stopping the active opportunity refresh and keeping completed source results',
  },
];
const PROGRESS_DEFAULT_HINT =
  'network requests, local processing, and saving may not change the percentage continuously';
const PROGRESS_DEFAULT_CANCEL = 'Stopping the active task and keeping completed work';

function progressKindText(p, field, fallback) {
  const text = (String((p && p.stage) || '') + ' ' + String((p && p.detail) || '')).toLowerCase();
  const row = PROGRESS_KINDS.find((k) => k[field] && k.tests.some((t) => text.includes(t)));
  return row ? row[field] : fallback;
}

function progressWorkHint(p) {
  return progressKindText(p, 'hint', PROGRESS_DEFAULT_HINT);
}

function cancelProgressDetail(p) {
  return progressKindText(p, 'cancel', PROGRESS_DEFAULT_CANCEL);
}

// The most distinct words a search keeps (the search fields' hints say so):
// a pasted page of text searches by its first words instead of holding the
// tab up with thousands. The program's own searches keep the same number.
const MAX_SEARCH_TERMS = 32;
let LAST_SEARCH_TERMS = { query: '', terms: [] };

// A search query's distinct blank-separated terms, lower-cased, in the order
// they first appear, at most MAX_SEARCH_TERMS (later ones are ignored); none
// for a blank query. The last query's terms are kept, since a list tests
// every record against the same query.
function searchTerms(query) {
  const q = String(query ?? '');
  if (LAST_SEARCH_TERMS.query === q) return LAST_SEARCH_TERMS.terms;
  const terms = [];
  const words = /\S+/g;
  const lower = q.toLowerCase();
  for (let m = words.exec(lower); m && terms.length < MAX_SEARCH_TERMS; m = words.exec(lower)) {
    if (!terms.includes(m[0])) terms.push(m[0]);
  }
  LAST_SEARCH_TERMS = { query: q, terms };
  return terms;
}

// Whether a lower-cased search text holds every term of the query, in any
// order ("coral fellowships" finds "Coral Reef Genomics: Fellowships"); a
// blank query matches everything.
function matchesEveryTerm(text, query) {
  const haystack = String(text ?? '');
  return searchTerms(query).every((term) => haystack.includes(term));
}

// The problems a refused upload names: the reply's validation list, else its
// text, else "HTTP" and the status.
function uploadRefusalDetails(text, status) {
  const body = String(text || '').trim();
  try {
    const reply = JSON.parse(body);
    if (Array.isArray(reply.validationErrors) && reply.validationErrors.length) return reply.validationErrors.map(String);
  } catch {
    // a plain-text refusal
  }
  return [body || 'HTTP ' + status];
}
