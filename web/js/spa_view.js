// The workbook view of the Funded Projects tab: its panels, the summary with
// the fiscal-year and sponsor graphics, the cross-source and department
// tables and the matching box. The import, the comparison, the trends and
// the ledger search have their own files.

const SPA_DOWNLOAD_PATH = '/api/qru-spa-workbook';
let SPA_VIEW_BUILT = false;

function spaPanel(title, ...children) {
  return el('div', { class: 'panel' }, title && el('h3', {}, title), children);
}

function spaSelect(id, label, options = []) {
  return el('label', { class: 'spaField' }, label, el('select', { id }, options.map(([v, t]) => el('option', { value: v }, t))));
}

function spaHeadPanel() {
  return el('div', { class: 'panel spaHead' },
    el('div', { class: 'spaHeadTop' },
      el('div', {}, el('h3', {}, 'QRU SPA workbook'), el('div', { id: 'spaMeta', class: 'muted small' })),
      el('div', { id: 'spaCoverage', class: 'spaCoverage' })),
    el('div', { id: 'spaStats', class: 'stats' }),
    el('div', { id: 'spaChecks', class: 'spaChecks' }));
}

function spaGraphicsPanels() {
  return el('div', { class: 'dashPair' },
    spaPanel('Fiscal-year activity', el('div', { id: 'spaFiscalViz', class: 'spaViz' })),
    spaPanel('Top sponsors', el('div', { id: 'spaSponsorViz', class: 'spaViz' })));
}

function spaSourcePanel() {
  return spaPanel('QRU Engineering across sources',
    el('table', { class: 'spaTable' }, el('thead', {}, el('tr', {}, el('th', {}, 'Source'), el('th', {}, 'Awards / records'),
      el('th', {}, 'Investigators / faculty'), el('th', {}, 'Value'))), el('tbody', { id: 'spaSourceRows' })),
    el('div', { id: 'spaReconcile', class: 'muted small' }));
}

function spaAllUnitsPanel() {
  return el('div', { class: 'panel' },
    el('div', { class: 'panelHead' }, el('h3', {}, 'All SPA departments / units'), el('span', { id: 'spaAllUnitsCount', class: 'sub' }),
      el('button', { id: 'spaAllUnitsToggle', class: 'btn small ghost', type: 'button', 'aria-expanded': 'false',
        'aria-controls': 'spaAllUnitsBody', data: { spaAction: 'units' } }, 'Expand table')),
    el('div', { id: 'spaAllUnitsBody', hidden: true },
      el('table', { class: 'spaTable' }, el('thead', {}, el('tr', {}, ['Hierarchy', 'Department / unit', 'Cost center', 'Credit rows',
        'Credited dollars'].map((t) => el('th', {}, t)))), el('tbody', { id: 'spaAllUnitsRows' }))));
}

function spaDepartmentPanel() {
  return spaPanel('QRU Engineering departments by source',
    el('table', { class: 'spaTable' }, el('thead', {}, el('tr', {}, ['Department', 'SPA credit rows', 'SPA dollars', 'NSF records',
      'NSF value', 'NIH records', 'NIH value'].map((t) => el('th', {}, t)))), el('tbody', { id: 'spaDeptRows' })));
}

function spaMatchingPanel() {
  return spaPanel('SPA history in matching', el('div', { id: 'spaMatching', class: 'stats' }),
    el('div', { class: 'muted small' }, 'The workbook’s award history is evidence for faculty matching and for Idea Match. ' +
      'Rows are linked to people by exact e-mail or by a unique normalized name. Idea Match uses workbook titles only as bounded ' +
      'same-sponsor or same-program precedent, because the workbook holds no abstracts.'));
}

// Builds the panels once; later draws only fill them.
function ensureSPAView() {
  const root = byId('spaView');
  if (!root) return false;
  if (SPA_VIEW_BUILT) return true;
  setChildren(root, spaHeadPanel(), spaImportPanel(), spaGraphicsPanels(), spaComparePanel(), spaSourcePanel(), spaTrendPanels(),
    spaAllUnitsPanel(), spaDepartmentPanel(), spaMatchingPanel(), spaSearchPanel());
  SPA_VIEW_BUILT = true;
  wireSPAView(root);
  return true;
}

function renderSPAView() {
  if (!ensureSPAView()) return;
  renderSPAWorkbookSummary();
  populateSPASearchFilters();
  renderSPAAllDepartmentStats();
  renderSPAComparison();
  renderFundedSourceComparison();
  renderFundedDepartmentStats();
  renderFundingTrend();
  runSPASearch();
}

function spaImportedAt(text) {
  return String(text || '').slice(0, 19).replace('T', ' ');
}

function renderSPACoverage(summary) {
  const box = byId('spaCoverage');
  if (!box) return;
  if (!summary.imported) {
    setChildren(box, el('b', {}, 'No SPA data loaded'), el('div', { class: 'small' }, 'Import a workbook to establish the fiscal-year range.'));
    return;
  }
  const tabs = (summary.fiscalYears || []).length;
  const latest = summary.latestFiscalLabel || 'FY' + (summary.latestFiscalYear || '');
  setChildren(box, el('b', {}, spaCoverageLabel(summary)),
    el('div', { class: 'small' }, tabs + ' validated fiscal-year ' + (tabs === 1 ? 'tab' : 'tabs') + ' · latest ' + latest));
}

function renderSPAWorkbookSummary() {
  const summary = spaSummary();
  renderSPACoverage(summary);
  const stats = byId('spaStats'), meta = byId('spaMeta'), checks = byId('spaChecks');
  if (stats && meta && checks) {
    if (!summary.imported) {
      setChildren(stats);
      setChildren(meta, el('b', {}, 'No QRU SPA workbook imported.'), ' Choose the annual-tab SPA Excel workbook below. ' +
        'ORVANTA validates the workbook before replacing any retained SPA data.');
      setChildren(checks);
    } else {
      const count = (n) => (Number(n) || 0).toLocaleString();
      setChildren(stats, statTile(count(summary.rows), 'Validated credit rows'), statTile(count(summary.awardCount), 'Award IDs'),
        statTile(count(spaFundingUnits(summary).length), 'SPA departments / units'), statTile(money(summary.total), 'All credited SPA dollars'),
        statTile(money(summary.engineeringTotal), 'Engineering credited SPA dollars'),
        statTile(count(summary.engineeringInvestigatorCount), 'Engineering investigators linked'));
      const sha = summary.sha256 ? 'SHA-256 ' + String(summary.sha256).slice(0, 16) + '…' : '';
      const line = [summary.validationStatus || 'VALIDATED', summary.fileName || 'Retained workbook', spaCoverageLabel(summary),
        'imported ' + spaImportedAt(summary.importedAt), sha].filter(Boolean).join(' · ');
      setChildren(meta, el('div', {}, line), el('div', {}, 'The workbook and its normalized ledger are retained locally. SPA values are ' +
        'credited Cumulative dollars (New plus Continuing), not award ceilings.'));
      setChildren(checks, (summary.validationChecks || []).slice(0, 8).map((c) => el('span', { class: 'badge spaCheck' }, '✓ ', c)));
    }
  }
  renderSPAMatchingBox();
  renderSPAFiscalViz(summary);
  renderSPASponsorViz(summary);
}

function renderSPAMatchingBox() {
  const box = byId('spaMatching');
  if (!box) return;
  const records = (clientState().fundedProjects || []).filter((p) => fundingSourceFamily(p) === 'spa');
  const people = new Set(records.flatMap((p) => (p.faculty || []).map((l) => l.facultyId).filter(Boolean)));
  setChildren(box, statTile(records.length.toLocaleString(), 'SPA award/project records in matching'),
    statTile(people.size.toLocaleString(), 'Faculty linked to SPA history'), statTile('Enabled', 'Past-award evidence channel'),
    statTile('Bounded', 'Idea Match program precedent'));
}

function spaBar(share, color) {
  return el('div', { class: 'spaBarTrack' }, el('div', { class: 'spaBar', style: `width:${Math.max(1, share * 100).toFixed(1)}%` +
    (color ? ';background:' + color : '') }));
}

function renderSPAFiscalViz(summary) {
  const box = byId('spaFiscalViz');
  if (!box) return;
  const rows = spaFiscalRows(summary);
  if (!rows.length) {
    setChildren(box, el('div', { class: 'empty' }, 'Import a validated SPA workbook to see fiscal-year activity.'));
    return;
  }
  const max = Math.max(...rows.map((r) => Number(r.total) || 0)) || 1;
  setChildren(box, rows.map((r) => el('div', { class: 'spaVizRow' },
    el('div', { class: 'spaVizHead' }, el('b', {}, spaYearLabel(r)), el('span', { class: 'muted small' }, (Number(r.rows) || 0).toLocaleString() + ' credit rows')),
    spaBar((Number(r.total) || 0) / max),
    el('div', { class: 'small' }, el('b', {}, fundingExactMoney(r.total)), ' all-university · Engineering ', fundingExactMoney(r.engineeringTotal),
      ' · New ', fundingExactMoney(r.new), ' · Continuing ', fundingExactMoney(r.continuing)))),
  el('div', { class: 'muted small' }, rows.length + ' fiscal-year ' + (rows.length === 1 ? 'tab' : 'tabs') + ' · ' + spaCoverageLabel(summary)));
}

function renderSPASponsorViz(summary) {
  const box = byId('spaSponsorViz');
  if (!box) return;
  const sponsors = (summary.topSponsors || []).slice(0, 12);
  if (!sponsors.length) {
    setChildren(box, el('div', { class: 'empty' }, 'Import a validated SPA workbook to see sponsor mix.'));
    return;
  }
  const max = Math.max(...sponsors.map((s) => Number(s.total) || 0)) || 1;
  setChildren(box, sponsors.map((s) => el('div', { class: 'spaVizRow' },
    el('div', { class: 'spaVizHead' }, el('b', {}, s.sponsor || 'Unspecified'), el('span', { class: 'small' }, fundingExactMoney(s.total))),
    spaBar((Number(s.total) || 0) / max, 'var(--gold)'),
    el('div', { class: 'muted small' }, (Number(s.awards) || 0).toLocaleString() + ' awards · ' + (Number(s.rows) || 0).toLocaleString() + ' rows'))));
}

function spaCells(values) {
  return values.map((v) => el('td', {}, v));
}

function renderFundedSourceComparison() {
  const rows = byId('spaSourceRows');
  if (!rows) return;
  const summary = spaSummary();
  const count = (n) => (Number(n) || 0).toLocaleString();
  const sponsorRow = (label, family) => {
    const x = fundedSourceSummary(family, HOME_INSTITUTION_ID);
    return el('tr', {}, spaCells([label, count(x.records), count(x.faculty), fundingExactMoney(x.amount)]));
  };
  setChildren(rows,
    el('tr', {}, spaCells(['QRU SPA', count(summary.engineeringAwardCount), count(summary.engineeringInvestigatorCount),
      fundingExactMoney(summary.engineeringTotal)])),
    sponsorRow('QRU NSF', 'nsf'), sponsorRow('QRU NIH', 'nih'));
  const line = byId('spaReconcile');
  if (!line) return;
  const r = fundingReconciliationStats(clientState().fundedProjects || []);
  line.textContent = 'Cross-source identity check: ' + [
    r.spaOnly.toLocaleString() + ' roster-linked SPA project(s) have no sponsor-side counterpart',
    r.sponsorOnly.toLocaleString() + ' sponsor-side record(s) have no matched SPA project',
    r.both.toLocaleString() + ' SPA project(s) represented in both views',
  ].join(' · ') + '. Dollars are never added across sources.';
}

function toggleSPAAllDepartmentSection() {
  const body = byId('spaAllUnitsBody'), button = byId('spaAllUnitsToggle');
  if (!body || !button) return;
  body.hidden = !body.hidden;
  button.textContent = body.hidden ? 'Expand table' : 'Minimize table';
  button.setAttribute('aria-expanded', body.hidden ? 'false' : 'true');
}

function renderSPAAllDepartmentStats() {
  const rows = byId('spaAllUnitsRows');
  if (!rows) return;
  const summary = spaSummary();
  const units = summary.imported ? spaFundingUnits(summary) : [];
  if (byId('spaAllUnitsCount')) byId('spaAllUnitsCount').textContent = units.length.toLocaleString() + ' distinct workbook departments / units';
  if (!units.length) {
    setChildren(rows, el('tr', {}, el('td', { colspan: 5, class: 'empty' }, 'Import a QRU SPA workbook to populate all departments and units.')));
    return;
  }
  setChildren(rows, units.map((u) => el('tr', {}, spaCells([u.hierarchy, u.name, u.costCenterId, u.rows.toLocaleString(), fundingExactMoney(u.total)]))),
    el('tr', { class: 'spaTotal' }, spaCells(['All QRU SPA departments / units', '', '', (Number(summary.rows) || 0).toLocaleString(),
      fundingExactMoney(summary.total)])));
}

function qruFundingDepartments() {
  return (clientState().departments || []).filter((d) => departmentInstitutionId(d) === HOME_INSTITUTION_ID)
    .sort((a, b) => SPA_LOCALE_ORDER.compare(a.name || '', b.name || ''));
}

// Records of one family at the home institution, with their count and sum.
function sponsorStat(records, departmentId) {
  const shown = departmentId ? records.filter((p) => fundedProjectDepartments(p).includes(departmentId)) : records;
  return [shown.length.toLocaleString(), fundingExactMoney(shown.reduce((sum, p) => sum + (Number(p.awardAmount) || 0), 0))];
}

function renderFundedDepartmentStats() {
  const rows = byId('spaDeptRows');
  if (!rows) return;
  const summary = spaSummary();
  const home = (clientState().fundedProjects || []).filter((p) => fundedProjectInstitutionIds(p).includes(HOME_INSTITUTION_ID));
  const nsf = home.filter((p) => fundingSourceFamily(p) === 'nsf'), nih = home.filter((p) => fundingSourceFamily(p) === 'nih');
  const spaByDept = {};
  for (const c of summary.costCenters || []) {
    if (!c.departmentId) continue;
    const d = (spaByDept[c.departmentId] ||= { rows: 0, total: 0 });
    d.rows += Number(c.rows) || 0;
    d.total += Number(c.total) || 0;
  }
  setChildren(rows, qruFundingDepartments().map((d) => {
    const spa = spaByDept[d.id] || { rows: 0, total: 0 };
    return el('tr', {}, spaCells([d.name || d.id, spa.rows.toLocaleString(), fundingExactMoney(spa.total), ...sponsorStat(nsf, d.id), ...sponsorStat(nih, d.id)]));
  }),
  el('tr', { class: 'spaTotal' }, spaCells(['All QRU Engineering', (Number(summary.engineeringRows) || 0).toLocaleString(),
    fundingExactMoney(summary.engineeringTotal), ...sponsorStat(nsf), ...sponsorStat(nih)])));
}

// Every control of the view answers through listeners on its root.
function wireSPAView(root) {
  delegate(root, 'click', '[data-spa-action]', (b) => {
    const action = b.dataset.spaAction;
    if (action === 'units') toggleSPAAllDepartmentSection();
    else if (action === 'import') importSPAWorkbook();
    else if (action === 'mode') setSPACompareMode(b.dataset.mode);
    else if (action === 'preset') spaComparePreset(b.dataset.preset);
    else if (action === 'dept-line') toggleFundingDepartmentLine(b.dataset.dept);
    else if (action === 'search-clear') clearSPASearch();
    else if (action === 'page') spaSearchPage(Number(b.dataset.step));
  });
  delegate(root, 'change', '[data-spa-compare-id]', (box) => toggleSPACompareEntity(box.dataset.spaCompareId, box.checked));
  delegate(root, 'change', 'select', (s) => spaSelectChanged(s.id));
  byId('spaFile').addEventListener('change', spaWorkbookSelected);
  byId('spaCmpSearch').addEventListener('input', () => renderSPAComparePicker());
  byId('spaSearchQ').addEventListener('input', scheduleSPASearch);
}

function spaSelectChanged(id) {
  if (id === 'spaCmpMetric' || id === 'spaCmpFY') renderSPAComparisonTotals();
  else if (id === 'fundTrendDept') renderFundingTrend();
  else if (id === 'fundDeptFamily') renderFundingDepartmentTrend();
  else if (['spaSearchFY', 'spaSearchDept', 'spaSearchSponsor', 'spaSearchLimit'].includes(id)) {
    SPA_SEARCH_OFFSET = 0;
    runSPASearch();
  }
}
