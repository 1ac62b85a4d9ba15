// The paged search of the workbook's credited ledger. The server searches;
// the page sends one request per pause in typing and draws only the reply
// of its latest search.

let SPA_SEARCH_OFFSET = 0;
let SPA_SEARCH_TIMER = null;
let SPA_SEARCH_ABORT = null;
let SPA_SEARCH_SEQ = 0;
const SPA_SEARCH_DELAY_MS = 90;

function spaSearchPanel() {
  return el('div', { class: 'panel spaSearch' },
    el('div', { class: 'searchHead' }, el('h3', {}, 'Search the SPA credited ledger'), el('span', { id: 'spaSearchCount', class: 'oppCount' })),
    el('div', { class: 'searchRow' },
      el('input', { id: 'spaSearchQ', type: 'search', autocomplete: 'off', 'aria-label': 'Search SPA ledger',
        'aria-describedby': 'spaSearchHint', maxlength: SEARCH_MAX_CHARS, placeholder: 'Investigator, award, sponsor, award ID, proposal…' }),
      el('button', { id: 'spaSearchClear', class: 'btn ghost', type: 'button', data: { spaAction: 'search-clear' } }, 'Clear')),
    el('div', { id: 'spaSearchHint', class: 'hint' }, SEARCH_HINT),
    el('div', { class: 'filterRow' },
      spaSelect('spaSearchFY', 'Fiscal year', [['', 'All fiscal years']]),
      spaSelect('spaSearchDept', 'Department / unit', [['', 'All SPA departments / units']]),
      spaSelect('spaSearchSponsor', 'Sponsor', [['', 'All sponsors']]),
      el('label', { class: 'spaField' }, 'Rows per page', el('select', { id: 'spaSearchLimit' },
        ['50', '100', '200'].map((n) => el('option', { value: n, selected: n === '100' }, n))))),
    el('div', { id: 'spaSearchStats', class: 'stats' }),
    el('div', { class: 'tableScroll' }, el('table', { class: 'spaTable spaLedger' },
      el('thead', {}, el('tr', {}, ['Fiscal year', 'Investigator', 'Cost center', 'Award', 'Sponsor', 'IDs', 'Credit', 'New', 'Continuing',
        'Credited total'].map((t) => el('th', {}, t)))),
      el('tbody', { id: 'spaSearchRows' }))),
    el('div', { id: 'spaSearchPager', class: 'pager' }));
}

function populateSPASearchFilters() {
  const summary = spaSummary();
  const years = spaFiscalRows(summary).reverse();
  fillSelect('spaSearchFY', [['', 'All fiscal years'], ...years.map((r) => [String(r.fiscalYear), spaYearLabel(r)])]);
  const node = byId('spaSearchDept');
  if (node) {
    const previous = node.value;
    const groups = new Map();
    for (const u of spaFundingUnits(summary)) (groups.get(u.hierarchy) || groups.set(u.hierarchy, []).get(u.hierarchy)).push(u);
    setChildren(node, el('option', { value: '' }, 'All SPA departments / units'),
      [...groups].map(([hierarchy, units]) => el('optgroup', { label: hierarchy },
        units.map((u) => el('option', { value: u.id }, u.name + ' · ' + u.costCenterId)))));
    node.value = [...node.options].some((o) => o.value === previous) ? previous : '';
  }
  const sponsors = distinct((summary.topSponsors || []).map((s) => s.sponsor));
  fillSelect('spaSearchSponsor', [['', 'All sponsors'], ...sponsors.map((s) => [s, s])]);
}

function scheduleSPASearch() {
  clearTimeout(SPA_SEARCH_TIMER);
  SPA_SEARCH_TIMER = setTimeout(() => {
    SPA_SEARCH_TIMER = null;
    SPA_SEARCH_OFFSET = 0;
    runSPASearch();
  }, SPA_SEARCH_DELAY_MS);
}

function clearSPASearch() {
  for (const id of ['spaSearchQ', 'spaSearchFY', 'spaSearchDept', 'spaSearchSponsor']) if (byId(id)) byId(id).value = '';
  SPA_SEARCH_OFFSET = 0;
  runSPASearch();
  byId('spaSearchQ')?.focus();
}

function spaSearchPageSize() {
  return Number(selected(null, 'spaSearchLimit')) || 100;
}

function spaSearchPage(step) {
  SPA_SEARCH_OFFSET = Math.max(0, SPA_SEARCH_OFFSET + step * spaSearchPageSize());
  runSPASearch();
}

function spaSearchMessageRow(text) {
  return el('tr', {}, el('td', { colspan: 10, class: 'empty' }, text));
}

function spaSearchQuery() {
  return new URLSearchParams({
    // Only the words the search keeps: a pasted page would not fit in the address.
    q: searchTerms(selected(null, 'spaSearchQ')).join(' '),
    fy: selected(null, 'spaSearchFY'), department: selected(null, 'spaSearchDept'),
    sponsor: selected(null, 'spaSearchSponsor'), offset: String(SPA_SEARCH_OFFSET), limit: String(spaSearchPageSize()),
  });
}

async function runSPASearch() {
  const rows = byId('spaSearchRows');
  if (!rows) return;
  if (!spaSummary().imported) {
    if (SPA_SEARCH_ABORT) SPA_SEARCH_ABORT.abort();
    setChildren(rows, spaSearchMessageRow('Import a QRU SPA workbook to search the credited ledger.'));
    for (const id of ['spaSearchCount', 'spaSearchStats', 'spaSearchPager']) setChildren(byId(id));
    return;
  }
  const seq = ++SPA_SEARCH_SEQ;
  if (SPA_SEARCH_ABORT) SPA_SEARCH_ABORT.abort();
  const abort = new AbortController();
  SPA_SEARCH_ABORT = abort;
  spaSetText('spaSearchCount', 'Searching…');
  let reply;
  try {
    const res = await fetch('/api/qru-spa-search?' + spaSearchQuery(), { signal: abort.signal, cache: 'no-store' });
    if (!res.ok) throw new Error((await res.text()) || 'HTTP ' + res.status);
    reply = await res.json();
  } catch (err) {
    if (err.name === 'AbortError' || seq !== SPA_SEARCH_SEQ) return;
    spaSetText('spaSearchCount', 'Search failed');
    setChildren(rows, spaSearchMessageRow('Search failed: ' + err.message));
    return;
  }
  if (seq !== SPA_SEARCH_SEQ) return;
  SPA_SEARCH_ABORT = null;
  const total = Number(reply.total) || 0;
  const clamped = spaSearchClampOffset(SPA_SEARCH_OFFSET, total, spaSearchPageSize());
  if (clamped !== SPA_SEARCH_OFFSET) {
    SPA_SEARCH_OFFSET = clamped;
    runSPASearch();
    return;
  }
  drawSPASearchReply(reply, total);
}

function drawSPASearchReply(reply, total) {
  spaSetText('spaSearchCount', total.toLocaleString() + ' matching credit rows');
  setChildren(byId('spaSearchStats'), statTile(fundingExactMoney(reply.matchedTotal), 'Filtered credited total'),
    statTile(fundingExactMoney(reply.matchedNew), 'Filtered new'), statTile(fundingExactMoney(reply.matchedContinuing), 'Filtered continuing'));
  const list = reply.rows || [];
  setChildren(byId('spaSearchRows'), list.length ? list.map(spaLedgerRow) : spaSearchMessageRow('No SPA rows match these filters.'));
  const first = list.length ? SPA_SEARCH_OFFSET + 1 : 0;
  const last = SPA_SEARCH_OFFSET + list.length;
  setChildren(byId('spaSearchPager'),
    el('button', { class: 'btn small ghost', type: 'button', disabled: SPA_SEARCH_OFFSET <= 0, data: { spaAction: 'page', step: -1 } }, 'Previous'),
    el('span', { class: 'muted small' }, first.toLocaleString() + '–' + last.toLocaleString() + ' of ' + total.toLocaleString()),
    el('button', { class: 'btn small ghost', type: 'button', disabled: last >= total, data: { spaAction: 'page', step: 1 } }, 'Next'));
}

function spaLedgerRow(r) {
  const below = (main, sub) => [el('div', {}, main), sub && el('div', { class: 'muted small' }, sub)];
  const unit = r.costCenter || r.departmentDisplay || r.hierarchy || '';
  const ids = [r.awardId && 'AWD ' + r.awardId, r.grantId && 'GR ' + r.grantId, r.proposalId && 'Proposal ' + r.proposalId].filter(Boolean);
  return el('tr', {},
    el('td', {}, r.fiscalLabel || String(r.fiscalYear || '')),
    el('td', {}, below(spaInvestigatorNameUI(r.investigator), r.email)),
    el('td', {}, below(unit, [r.hierarchy, r.costCenterId].filter(Boolean).join(' · '))),
    el('td', {}, below(r.awardName || 'Untitled award', r.budgetDate)),
    el('td', {}, below(r.sponsor || '', r.primeSponsor && 'Prime: ' + r.primeSponsor)),
    el('td', {}, ids.map((t) => el('div', {}, t))),
    el('td', { class: 'num' }, (Number(r.credit) || 0).toFixed(2) + '%'),
    el('td', { class: 'num' }, fundingExactMoney(r.new)),
    el('td', { class: 'num' }, fundingExactMoney(r.continuing)),
    el('td', { class: 'num' }, fundingExactMoney(r.cumulative)));
}
