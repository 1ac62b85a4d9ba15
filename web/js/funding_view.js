// The Funded Projects tab: the view switch, the sponsor-side (NSF / NIH)
// list with its filters, statistics and source cards, and the two refresh
// actions.

const FUND_PAGE_SIZE = 120;
let FUNDING_VIEW = 'sponsor';
let FUND_RENDER_LIMIT = FUND_PAGE_SIZE;
const SPONSOR_FAMILIES = new Set(['nsf', 'nih']);
const SOURCE_CARD_NAMES = { 'nsf-awards': ['NSF Award Search', 'nsf', 'Update NSF'], 'nih-reporter': ['NIH RePORTER', 'nih', 'Update NIH'] };
const ACTIVITY_LABELS = { active: 'Active', inactive: 'Inactive / completed', unknown: 'Status unknown' };
const BUSY_REFRESH_TEXT = 'Another ORVANTA refresh job is already running. Wait for it to finish, then try again.';
const BUSY_RETRY_TEXT = 'No funding source was retried: another ORVANTA refresh job is running, or no source needs a retry any more.';
const BUSY_SOURCE_TEXT = 'Another ORVANTA refresh job is already running. Wait for it to finish, then update this source again.';

// "$" and the amount in the browser's format: whole dollars bare, else cents.
function fundingExactMoney(value) {
  const n = Number(value) || 0;
  const whole = Number.isInteger(n);
  return '$' + n.toLocaleString(undefined, { minimumFractionDigits: whole ? 0 : 2, maximumFractionDigits: whole ? 0 : 2 });
}

function sponsorSideProjects() {
  return (clientState().fundedProjects || []).filter((p) => SPONSOR_FAMILIES.has(fundingSourceFamily(p)));
}

// Counts, people, activity and amount of one family's records (optionally
// of one institution); workbook records count their stat amount.
function fundedSourceSummary(family, institutionId) {
  const out = { records: 0, active: 0, inactive: 0, unknown: 0, faculty: 0, amount: 0 };
  const people = new Set();
  for (const p of clientState().fundedProjects || []) {
    if (fundingSourceFamily(p) !== family) continue;
    if (institutionId && !fundedProjectInstitutionIds(p).includes(institutionId)) continue;
    out.records++;
    out[fundedProjectActivityState(p)]++;
    for (const id of fundedFacultyIDs(p)) people.add(id);
    out.amount += family === 'spa' ? fundedProjectStatAmount(p) : Number(p.awardAmount) || 0;
  }
  out.faculty = people.size;
  return out;
}

function setFundingView(view) {
  FUNDING_VIEW = view === 'spa' ? 'spa' : 'sponsor';
  const spa = FUNDING_VIEW === 'spa';
  if (byId('fundingSponsorPanel')) byId('fundingSponsorPanel').hidden = spa;
  if (byId('fundingSPAPanel')) byId('fundingSPAPanel').hidden = !spa;
  for (const b of document.querySelectorAll('[data-funding-view]')) {
    const on = b.dataset.fundingView === FUNDING_VIEW;
    b.classList.toggle('active', on);
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  if (spa) callPageFunction('renderSPAView');
  else renderFundedProjects(false, true);
}

function renderFundingWorkspace() {
  setFundingView(FUNDING_VIEW);
}

function readFundedFilters() {
  return {
    year: selected(null, 'fundYear'),
    minAmount: Number(selected(null, 'fundAmountMin')) || 0,
    source: selected(null, 'fundSource'),
    institutions: selectedMulti('fundInst'),
    college: selected(null, 'fundCollege'),
    departments: selectedMulti('fundDept'),
    faculty: selected(null, 'fundFaculty'),
    sponsor: selected(null, 'fundSponsor'),
    status: selected(null, 'fundStatus'),
    q: selected(null, 'fundQ').trim().toLowerCase(),
  };
}

// The filters the list applies, as the export takes them.
function fundedViewFilters() {
  const f = readFundedFilters();
  return [
    ['q', selected(null, 'fundQ')], ['year', f.year], ['minAmount', selected(null, 'fundAmountMin')], ['source', f.source],
    ['institution', f.institutions], ['college', f.college], ['dept', f.departments], ['faculty', f.faculty],
    ['sponsor', f.sponsor], ['status', f.status],
  ];
}

function fundedProjectPasses(p, f) {
  if (f.year && !fundedProjectYears(p).includes(Number(f.year))) return false;
  if (f.minAmount && fundedProjectFilterAmount(p) < f.minAmount) return false;
  if (f.source && p.source !== f.source) return false;
  const inst = fundedProjectInstitutionIds(p);
  if (f.institutions.length && !f.institutions.some((id) => inst.includes(id))) return false;
  const depts = fundedProjectDepartments(p);
  if (f.college && !depts.some((d) => deptMap[d] && deptMap[d].collegeId === f.college)) return false;
  if (f.departments.length && !f.departments.some((d) => depts.includes(d))) return false;
  if (f.faculty && !fundedFacultyIDs(p).includes(f.faculty)) return false;
  if (f.sponsor && (p.sponsor || p.agency) !== f.sponsor) return false;
  if (f.status && fundedProjectActivityState(p) !== f.status) return false;
  return !f.q || matchesEveryTerm(FUNDED_SEARCH_INDEX[p.id] ?? fundedSearchText(p), f.q);
}

// Active first, then the newest start.
function compareSponsorProjects(a, b) {
  const activeA = fundedProjectActivityState(a) === 'active', activeB = fundedProjectActivityState(b) === 'active';
  if (activeA !== activeB) return activeA ? -1 : 1;
  const sa = String(a.startDate || ''), sb = String(b.startDate || '');
  return sa < sb ? 1 : sa > sb ? -1 : 0;
}

function renderFundedProjects(listOnly = false, keepLimit = false) {
  renderFundedPrereqBanner();
  if (!keepLimit) FUND_RENDER_LIMIT = FUND_PAGE_SIZE;
  if (!listOnly) {
    populateFundedProjectFilters();
    renderFundedProjectSources();
    renderFundedStats();
    renderExternalFundingComparison();
  }
  const list = byId('fundList');
  if (!list) return;
  const listed = sponsorSideProjects();
  const filters = readFundedFilters();
  const shown = listed.filter((p) => fundedProjectPasses(p, filters)).sort(compareSponsorProjects);
  const count = byId('fundCount');
  if (count) count.textContent = shown.length.toLocaleString() + ' of ' + listed.length.toLocaleString() + ' sponsor-side records';
  if (!shown.length) {
    setChildren(list, el('div', { class: 'empty' }, 'No NSF/NIH funded projects match these filters. Update NSF / NIH or change the filters.'));
    return;
  }
  const drawn = shown.slice(0, FUND_RENDER_LIMIT);
  const rest = shown.length - drawn.length;
  setChildren(list, drawn.map(fundedProjectCard),
    rest > 0 && el('button', { class: 'btn ghost', type: 'button', data: { fundAction: 'more' } }, 'Show ' + Math.min(FUND_PAGE_SIZE, rest) + ' more'),
    rest > 0 && el('div', { class: 'muted small' }, drawn.length.toLocaleString() + ' of ' + shown.length.toLocaleString() + ' matching sponsor records rendered'));
  callPageFunction('renderConnectivity');
}

function loadMoreFundedProjects() {
  FUND_RENDER_LIMIT += FUND_PAGE_SIZE;
  renderFundedProjects(true, true);
}

function fundedPersonChip(link) {
  const person = facMap[link.facultyId];
  const role = link.role || 'Investigator';
  const name = link.facultyName || (person && person.name) || 'Unknown';
  const confidence = link.confidence ? ' · ' + link.confidence + '%' : '';
  const pi = /^pi$/i.test(role.trim());
  return el('span', { class: 'chip fundPerson' + (pi ? ' pi' : '') }, pi ? el('b', {}, role + ': ' + name) : role + ': ' + name, confidence);
}

function fundedDates(p) {
  if (p.startDate && p.endDate) return p.startDate + ' → ' + p.endDate;
  return p.startDate || p.endDate || '';
}

function fundedSourceLine(p) {
  let mark = '';
  if (p.manual) mark = ' · manual';
  else if (p.userEdited) mark = ' · locally corrected';
  return 'Source: ' + (p.source || '') + mark;
}

function fundedProjectCard(p) {
  const state = fundedProjectActivityState(p);
  const badge = (text) => text && el('span', { class: 'badge' }, text);
  return el('div', { class: 'card fundCard', data: { fundId: p.id } },
    el('h3', {}, p.title || 'Untitled funded project'),
    el('div', { class: 'badges' }, badge(p.agency || p.sponsor), badge(p.program), badge(p.awardNumber && 'Award ' + p.awardNumber),
      badge(fundedDates(p)), el('span', { class: 'badge activity ' + state }, ACTIVITY_LABELS[state])),
    el('div', { class: 'fundAmount' }, el('b', {}, money(p.awardAmount)), ' Source-reported award/project value',
      p.attributedAmount > 0 && ' · Attributed: ' + money(p.attributedAmount)),
    el('div', { class: 'chips' }, (p.faculty || []).map(fundedPersonChip)),
    p.organization && el('div', { class: 'muted small' }, p.organization),
    p.notes && el('div', { class: 'small' }, p.notes),
    el('div', { class: 'muted small' }, fundedSourceLine(p)),
    el('div', { class: 'actions' },
      safeHttpURL(p.sourceUrl) && el('a', { href: p.sourceUrl }, 'Official record ↗'),
      el('button', { class: 'btn ghost', type: 'button', data: { fundAction: 'edit', id: p.id } }, 'Edit'),
      el('button', { class: 'btn ghost danger', type: 'button', data: { fundAction: 'delete', id: p.id } }, 'Delete')));
}

function renderFundedStats() {
  const stats = byId('fundStats');
  if (!stats) return;
  const s = clientState();
  const nsf = fundedSourceSummary('nsf'), nih = fundedSourceSummary('nih');
  if (dataReadiness(readinessState()).funding || nsf.records || nih.records) {
    setChildren(stats, statTile(nsf.records.toLocaleString(), 'NSF records'), statTile(money(nsf.amount), 'NSF source-reported value'),
      statTile(nih.records.toLocaleString(), 'NIH records'), statTile(money(nih.amount), 'NIH source-reported value'));
  } else {
    setChildren(stats, ['NSF records', 'NSF source-reported value', 'NIH records', 'NIH source-reported value'].map((l) => statNeed('funding', l)));
  }
  const note = byId('fundRefreshNote');
  if (note) {
    note.textContent = blank(s.lastFundedProjectRefresh)
      ? 'NSF/NIH sponsor sources have not been updated yet.'
      : 'Last NSF/NIH update: ' + shortStamp(s.lastFundedProjectRefresh) + '. QRU SPA workbook data are local and unchanged by this refresh.';
  }
}

function shortStamp(text) {
  return String(text || '').slice(0, 19).replace('T', ' ');
}

// The filter lists, each keeping its choice while that value is offered.
function populateFundedProjectFilters() {
  populateInstitutionFilter('fundInst');
  selectDefaultInstitution('fundInst');
  populateCollegeFilter('fundInst', 'fundCollege');
  populateDeptFilter('fundInst', 'fundCollege', 'fundDept');
  const institutions = new Set(selectedMulti('fundInst'));
  const college = selected(null, 'fundCollege');
  const depts = new Set(selectedMulti('fundDept'));
  const people = (clientState().faculty || [])
    .filter((f) => (!institutions.size || institutions.has(institutionIdForFacultyId(f.id))) &&
      (!college || f.collegeId === college) && (!depts.size || depts.has(f.departmentId)))
    .sort((a, b) => HIERARCHY_COLLATOR.compare(a.name || '', b.name || ''));
  fillSelect('fundFaculty', [['', 'All faculty'], ...people.map((f) => [f.id, f.name || f.id])]);
  const listed = sponsorSideProjects();
  const options = (first, values) => [['', first], ...values.map((v) => [v, v])];
  fillSelect('fundSponsor', options('All sponsors', distinctSorted(listed.map((p) => p.sponsor || p.agency), byCharacterCodes)));
  fillSelect('fundSource', options('All funding sources', distinctSorted(listed.map((p) => p.source), byCharacterCodes)));
  const years = distinctSorted(listed.flatMap(fundedProjectYears), (a, b) => b - a);
  fillSelect('fundYear', [['', 'All years'], ...years.map((y) => [String(y), String(y)])]);
  renderHierarchyPicker('fundInst');
  renderHierarchyPicker('fundDept');
}

function fundedSourceCard(card, rejections) {
  const [sourceName, family, buttonText] = SOURCE_CARD_NAMES[card.id] || [card.name || card.id, '', 'Update'];
  const status = card.status || 'NOT RUN';
  const ran = !blank(card.lastChecked) && status !== 'NOT RUN';
  let summary;
  if (ran) {
    const x = fundedSourceSummary(family);
    const parts = [x.records + ' records', x.active + ' active', x.inactive + ' inactive', x.unknown + ' status unknown',
      x.faculty + ' faculty', money(x.amount) + ' source value'];
    const rejected = rejections.filter((r) => String(r.source || '') === sourceName).length;
    if (rejected) parts.push(rejected + ' faculty ' + (rejected === 1 ? 'link' : 'links') + ' tagged as wrong');
    if (card.needsRetry) parts.push('source incomplete; refresh failed');
    summary = parts.join(' · ');
  } else {
    summary = [el('b', {}, 'Funding refresh needed'), ' to populate source counts and amounts.'];
  }
  return el('div', { class: 'card fundSource', data: { sourceId: card.id } },
    el('h4', {}, card.name || card.id, ' ', el('span', { class: 'badge status' }, status)),
    el('div', { class: 'muted small' }, card.method || ''),
    el('div', {}, card.message || 'Not refreshed yet'),
    el('div', { class: 'small' }, summary),
    el('div', { class: 'muted small' }, 'Last checked: ' + (shortStamp(card.lastChecked) || 'never'),
      card.lastSuccess && ' · Last success: ' + shortStamp(card.lastSuccess)),
    card.needsRetry && el('div', { class: 'small warn' }, el('b', {}, 'Refresh failed'),
      ' · this source was not reachable or did not complete successfully; available/last-known-good records are still usable.'),
    el('div', { class: 'actions' },
      el('button', { class: 'btn gold', type: 'button', data: { fundAction: 'source', id: card.id, networkAction: 'refreshFundedProjectSource' } }, buttonText),
      safeHttpURL(card.url) && el('a', { href: card.url }, 'Official source ↗')));
}

// The ids of the award sources the last refresh left failed: the ledger's
// list, and any card still marked for a retry.
function fundedFailedSourceIds(s) {
  const ids = new Set(s.fundedProjectRefreshFailedSources || []);
  for (const card of s.fundedProjectSources || []) if (card.needsRetry) ids.add(card.id);
  return [...ids].sort();
}

// The retry of the failed award sources, offered only while some failed.
function fundedRetryBar(s) {
  const failed = fundedFailedSourceIds(s);
  if (!failed.length) return null;
  return el('div', { class: 'fundRetry actions' },
    el('span', { class: 'small warn' }, 'Failed in the last refresh: ' + failedSourceNames(failed, s.fundedProjectSources)),
    el('button', { class: 'btn gold', type: 'button', data: { fundAction: 'retry', networkAction: 'retryFailedFundedSources' } }, 'Retry failed sources'));
}

function renderFundedProjectSources() {
  const box = byId('fundSources');
  if (!box) return;
  const s = clientState();
  const cards = s.fundedProjectSources || [];
  if (!cards.length) {
    setChildren(box, el('div', { class: 'empty' }, 'No funded-project sources configured.'));
    return;
  }
  setChildren(box, [fundedRetryBar(s), ...cards.map((c) => fundedSourceCard(c, s.rejectedFundedProjectMatches || []))].filter(Boolean));
}

// Posts a refresh start; a failure alerts what happened (the program away,
// or its refusal) and a busy answer the given text; the poll runs after
// either answer.
async function startFundedRefresh(url, body, busyText) {
  if (!(await ensureOnlineUI())) return;
  const { reply, failure } = await requestOutcome(() => (body ? postJSON(url, body) : fetch(url, { method: 'POST' })));
  if (!reply) {
    alert('The funded-project update did not start: ' + failure.trim());
    return;
  }
  const answer = await reply.json().catch(() => ({}));
  if (!answer.started) alert(busyText);
  pollProgress();
}

function refreshFundedProjects() {
  return startFundedRefresh('/api/refresh-funded-projects', null, BUSY_REFRESH_TEXT);
}

function refreshFundedProjectSource(source) {
  return startFundedRefresh('/api/refresh-funded-project-source', { source }, BUSY_SOURCE_TEXT);
}

function retryFailedFundedSources() {
  return startFundedRefresh('/api/retry-failed-funded-sources', null, BUSY_RETRY_TEXT);
}

function wireFundingControls() {
  const tab = byId('funded-projects');
  if (!tab) return;
  delegate(tab, 'click', '[data-funding-view]', (b) => setFundingView(b.dataset.fundingView));
  delegate(tab, 'click', '[data-fund-action]', (b) => {
    const id = b.dataset.id;
    const action = b.dataset.fundAction;
    if (action === 'more') loadMoreFundedProjects();
    else if (action === 'edit') openFundedProjectEditor(id);
    else if (action === 'delete') deleteFundedProject(id);
    else if (action === 'source') refreshFundedProjectSource(id);
    else if (action === 'retry') retryFailedFundedSources();
  });
  byId('refreshFundedBtn').addEventListener('click', refreshFundedProjects);
  byId('fundQ').addEventListener('input', () => scheduleUI('fundQ', () => renderFundedProjects(true), 170));
  byId('fundQClear').addEventListener('click', () => {
    byId('fundQ').value = '';
    renderFundedProjects(true);
    byId('fundQ').focus();
  });
  for (const id of ['fundYear', 'fundAmountMin', 'fundSource', 'fundFaculty', 'fundSponsor', 'fundStatus']) {
    byId(id).addEventListener('change', () => renderFundedProjects(true));
  }
  byId('fundCollege').addEventListener('change', () => {
    populateFundedProjectFilters();
    renderFundedProjects(true, true);
  });
}
