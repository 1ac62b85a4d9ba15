// The Opportunities tab's quick chips, reset, search box and closed-listing
// query, and the wiring of its controls.

let CLOSED_QUERY_TIMER = null;
let CLOSED_QUERY_KEY = '';
let CLOSED_QUERY_RUNNING = false;

// [chip, control, value when on, value when off]; past-recipient is a flag.
const QUICK_CHIPS = {
  5: ['dueFilter', '5', ''],
  10: ['dueFilter', '10', ''],
  30: ['dueFilter', '30', ''],
  365: ['dueFilter', '365', ''],
  million: ['awardFilter', '1000000', '0'],
  duplicates: ['prelimFilter', 'dup', ''],
  priority: ['priorityFilter', 'priority', ''],
  cross: ['sortFilter', 'team', 'deadline'],
  'open-only': ['closedFilter', 'open', null],
  'include-closed': ['closedFilter', 'all', null],
  'closed-only': ['closedFilter', 'closed', null],
};

function quickChipActive(chip) {
  if (chip === 'past-recipient') return PAST_RECIPIENT_ONLY;
  const row = QUICK_CHIPS[chip];
  return Boolean(row) && selected(null, row[0]) === row[1];
}

function updateQuickFilterState() {
  for (const button of document.querySelectorAll('#oppQuickFilters [data-chip]')) {
    const active = quickChipActive(button.dataset.chip);
    button.classList.toggle('active', active);
    button.setAttribute('aria-pressed', active ? 'true' : 'false');
  }
}

// The option of a select whose value equals value, or its first option's.
function findOptionValue(id, value) {
  const node = byId(id);
  if (!node || !node.options) return node ? String(value) : '';
  const option = Array.from(node.options).find((o) => o.value === String(value));
  return option ? option.value : node.options.length ? node.options[0].value : '';
}

function setControl(id, value) {
  const node = byId(id);
  if (node) node.value = findOptionValue(id, value);
}

function toggleQuickFilter(chip) {
  if (chip === 'past-recipient') {
    PAST_RECIPIENT_ONLY = !PAST_RECIPIENT_ONLY;
    return renderOpps();
  }
  const row = QUICK_CHIPS[chip];
  if (!row) return;
  const [id, on, off] = row;
  if (off === null) {
    setControl(id, on);
    return closedFilterChanged();
  }
  setControl(id, quickChipActive(chip) ? off : on);
  renderOpps();
}

function clearFilters() {
  PAST_RECIPIENT_ONLY = false;
  for (const id of ['q', 'sponsor', 'sourceClass', 'collegeFilter', 'dueFilter', 'prelimFilter', 'tagFilter', 'priorityFilter']) {
    setControl(id, '');
  }
  setControl('awardFilter', '0');
  setControl('fitFilter', '0');
  restoreMulti('institutionFilter', []);
  restoreMulti('deptFilter', []);
  setControl('closedFilter', 'open');
  setControl('sortFilter', 'deadline');
  populateCollegeFilter();
  populateDeptFilter();
  renderHierarchyPicker('institutionFilter');
  updateQuickFilterState();
  renderOpps();
}

function scheduleOpportunitySearch() {
  OPP_RENDER_LIMIT = OPP_PAGE_SIZE;
  scheduleUI('opp', renderOpps, 170);
  scheduleClosedQuery(false);
}

function clearOpportunitySearch() {
  const field = byId('q');
  field.value = '';
  OPP_RENDER_LIMIT = OPP_PAGE_SIZE;
  renderOpps();
  field.focus();
}

function closedFilterChanged() {
  renderOpps();
  scheduleClosedQuery(true);
}

function scheduleClosedQuery(force) {
  if ((selected(null, 'closedFilter') || 'open') === 'open') return;
  clearTimeout(CLOSED_QUERY_TIMER);
  CLOSED_QUERY_TIMER = setTimeout(() => queryClosedOpportunities(force), force ? 80 : 550);
}

// Asks the program to merge closed and archived Grants.gov listings for the
// current search, once per distinct search unless forced; one at a time.
async function queryClosedOpportunities(force) {
  CLOSED_QUERY_TIMER = null;
  if (!(await ensureOnlineUI())) return;
  const closed = selected(null, 'closedFilter') || 'open';
  if (closed === 'open' || CLOSED_QUERY_RUNNING) return;
  const q = selected(null, 'q');
  const sponsor = selected(null, 'sponsor');
  const key = closedQueryKey(closed, q, sponsor);
  if (!force && key === CLOSED_QUERY_KEY) return;
  CLOSED_QUERY_KEY = key;
  CLOSED_QUERY_RUNNING = true;
  const count = byId('oppCount');
  const before = count.textContent;
  count.textContent = before + ' · querying Grants.gov closed/archive…';
  try {
    const reply = await postJSON('/api/query-closed', closedQueryBody(q, sponsor));
    if (!reply.ok) throw new Error('HTTP ' + reply.status + ' ' + (await reply.text()));
    await reply.json().catch(() => null);
    await reloadState();
  } catch (err) {
    console.error('Closed opportunity query failed', err);
    count.textContent = before + ' · closed/archive query unavailable';
  } finally {
    CLOSED_QUERY_RUNNING = false;
  }
}

function wireOpportunityControls() {
  const tab = byId('opportunities');
  if (!tab) return;
  byId('q').addEventListener('input', scheduleOpportunitySearch);
  byId('qClear').addEventListener('click', clearOpportunitySearch);
  byId('sponsor').addEventListener('change', () => {
    renderOpps();
    scheduleClosedQuery(false);
  });
  for (const id of ['sourceClass', 'dueFilter', 'awardFilter', 'fitFilter', 'prelimFilter', 'tagFilter', 'priorityFilter', 'sortFilter']) {
    byId(id).addEventListener('change', renderOpps);
  }
  byId('closedFilter').addEventListener('change', closedFilterChanged);
  byId('collegeFilter').addEventListener('change', () => {
    populateDeptFilter();
    renderOpps();
  });
  delegate(byId('oppQuickFilters'), 'click', '[data-chip]', (b) => toggleQuickFilter(b.dataset.chip));
  byId('clearFiltersBtn').addEventListener('click', clearFilters);
  byId('refreshAllBtn').addEventListener('click', refreshAll);
  delegate(tab, 'click', '[data-opp-action]', (b) => runOpportunityAction(b.dataset.oppAction, b.dataset.id));
  delegate(byId('modalContent'), 'click', '[data-opp-action]', (b) => runOpportunityAction(b.dataset.oppAction, b.dataset.id));
}
