// The Opportunities list as data: which stored opportunities pass the
// filters, in which order, how many cards are drawn, and the closed-listing
// query's key and limit. Pure functions of their arguments (node's test
// runner loads this file with format.js and figures.js).

const OPP_PAGE_SIZE = 120;
const CLOSED_QUERY_LIMIT_KEYWORD = 600;
const CLOSED_QUERY_LIMIT_PLAIN = 400;

// Whether the filters ask for matching results.
function matchingFiltersRequested(f) {
  return Number(f.fit) > 0 || f.institutions.length > 0 || Boolean(f.college) || f.departments.length > 0 ||
    f.pastRecipientOnly || f.sort === 'fit' || f.sort === 'team';
}

// ctx: { matchingCurrent, searchText(o), institutionOfMatch(m), hasSelectedPastRecipient(o) }.
function opportunityPassesFilters(o, f, ctx) {
  const closed = opportunityIsClosed(o);
  if (f.closed === 'open' && closed) return false;
  if (f.closed === 'closed' && !closed) return false;
  if (f.q && !matchesEveryTerm(ctx.searchText(o), f.q)) return false;
  if (f.sponsor && o.sponsor !== f.sponsor) return false;
  if (f.sourceClass && o.sourceClass !== f.sourceClass) return false;
  if (f.tag && !(o.tags || []).some((t) => String(t).toLowerCase() === f.tag.toLowerCase())) return false;
  if (f.priority === 'priority' && !o.priority) return false;
  if (f.priority === 'not-priority' && o.priority) return false;
  if (Number(f.award) > 0 && !(Number(o.awardCeiling || 0) >= Number(f.award))) return false;
  if (f.due === 'rolling' && !o.rolling) return false;
  if (f.due && f.due !== 'rolling' && !opportunityDueWithin(o, Number(f.due))) return false;
  if (f.stage === 'yes' && !o.preliminaryRequired) return false;
  if (f.stage === 'no' && o.preliminaryRequired) return false;
  if (f.stage === 'dup' && !(Number(o.duplicateCount || 0) >= 2)) return false;
  if (!ctx.matchingCurrent) return true;
  return passesMatchingFilters(o, f, ctx);
}

function passesMatchingFilters(o, f, ctx) {
  const matches = o.matches || [];
  if (Number(f.fit) > 0 && !(Number(o.matchScore || 0) >= Number(f.fit))) return false;
  if (f.institutions.length && !matches.some((m) => f.institutions.includes(ctx.institutionOfMatch(m)))) return false;
  if (f.college && !matches.some((m) => m.collegeId === f.college)) return false;
  if (f.departments.length && !matches.some((m) => f.departments.includes(m.departmentId))) return false;
  if (f.pastRecipientOnly && !ctx.hasSelectedPastRecipient(o)) return false;
  return true;
}

function descendingBy(read) {
  return (a, b) => read(b) - read(a);
}

// Days to the dashboard deadline; undated and rolling ones last.
function deadlineSortDays(o) {
  if (o.rolling) return Infinity;
  const d = opportunityDashboardDeadline(o);
  return d ? days(d) : Infinity;
}

function byDeadline(a, b) {
  const x = deadlineSortDays(a);
  const y = deadlineSortDays(b);
  return x === y ? 0 : x < y ? -1 : 1;
}

function byNewest(a, b) {
  const x = String(a.postedDate || '');
  const y = String(b.postedDate || '');
  if (x === y) return 0;
  if (!x) return 1;
  if (!y) return -1;
  return x < y ? 1 : -1;
}

// The comparator of a sort value; fit and team only while matching is current.
function opportunityComparator(sort, matchingCurrent) {
  if (sort === 'fit' && matchingCurrent) return descendingBy((o) => Number(o.matchScore || 0));
  if (sort === 'team' && matchingCurrent) return descendingBy((o) => Number(o.teamScore || 0));
  if (sort === 'amount') return descendingBy((o) => Number(o.awardCeiling || 0));
  if (sort === 'new') return byNewest;
  return byDeadline;
}

// The filtered list, sorted stably (equal keys keep state order).
function filterAndSortOpportunities(opportunities, f, ctx) {
  const kept = (opportunities || []).filter((o) => opportunityPassesFilters(o, f, ctx));
  return kept.sort(opportunityComparator(f.sort, ctx.matchingCurrent));
}

// How many cards to draw of total, and what the "Show N more" button offers
// (0: no button).
function opportunityPage(total, limit) {
  const drawn = Math.min(total, limit);
  return { drawn, more: Math.min(OPP_PAGE_SIZE, total - drawn) };
}

// The closed-listing query's key and request body.
function closedQueryKey(closed, q, sponsor) {
  return closed + '|' + String(q || '').trim().toLowerCase() + '|' + String(sponsor || '').trim().toLowerCase();
}

function closedQueryBody(q, sponsor) {
  const keyword = String(q || '').trim();
  return { keyword, sponsor: sponsor || '', limit: keyword ? CLOSED_QUERY_LIMIT_KEYWORD : CLOSED_QUERY_LIMIT_PLAIN };
}
