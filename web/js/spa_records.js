// The workbook dashboard's pure pieces: labels, groupings and series over the
// imported workbook summary and the funded-project records. No DOM here, so
// node's test runner loads this file with format.js and funding_records.js.

const SPA_UNSPECIFIED_HIERARCHY = 'Unspecified hierarchy';
const SPA_LOCALE_ORDER = new Intl.Collator();

// The imported workbook summary of the page's state, else an empty one.
function spaSummary() {
  const state = typeof clientState === 'function' ? clientState() : {};
  return (state && state.spaWorkbook) || {};
}

function spaFiscalRows(summary) {
  return [...((summary && summary.fiscalYears) || [])].sort((a, b) => (a.fiscalYear || 0) - (b.fiscalYear || 0));
}

// A fiscal-year row's own tab label, else "FY " and its year.
function spaYearLabel(row) {
  return (row && row.label) || 'FY ' + ((row && row.fiscalYear) || '');
}

// "2025", "FY 2025" and "FY2025" all read "FY2025".
function spaFYText(row) {
  const text = String((row && row.label) || 'FY' + ((row && row.fiscalYear) || '')).trim();
  return /^FY/i.test(text) ? text.replace(/^FY\s*/i, 'FY') : 'FY' + text;
}

function spaCoverageLabel(summary = spaSummary()) {
  const rows = spaFiscalRows(summary);
  if (!rows.length) return 'No SPA data loaded';
  const first = spaFYText(rows[0]);
  const last = spaFYText(rows[rows.length - 1]);
  return first === last ? first : first + '–' + last;
}

function spaUnitName(row) {
  return row.costCenter || row.department || row.costCenterId || 'Unspecified unit';
}

function spaHierarchy(row) {
  return String(row.hierarchy || '').trim() || SPA_UNSPECIFIED_HIERARCHY;
}

// Cost-centre rows of every year summed per unit id, ordered by hierarchy,
// name and cost-centre id.
function spaFundingUnits(summary = spaSummary()) {
  const units = new Map();
  for (const row of (summary && summary.costCenters) || []) {
    const id = String(row.spaUnitId || '').trim();
    if (!id) continue;
    if (!units.has(id)) {
      units.set(id, { id, hierarchy: spaHierarchy(row), name: spaUnitName(row), costCenterId: row.costCenterId || '', rows: 0, total: 0 });
    }
    const unit = units.get(id);
    unit.rows += Number(row.rows) || 0;
    unit.total += Number(row.total) || 0;
  }
  return [...units.values()].sort((a, b) => SPA_LOCALE_ORDER.compare(a.hierarchy, b.hierarchy) ||
    SPA_LOCALE_ORDER.compare(a.name, b.name) || SPA_LOCALE_ORDER.compare(a.costCenterId, b.costCenterId));
}

const SPA_COMPARE_MEASURES = ['total', 'new', 'continuing', 'rows'];

function spaCompareEntityOf(row, mode) {
  if (mode === 'college') {
    const hierarchy = spaHierarchy(row);
    return { id: 'hierarchy:' + hierarchy.toLowerCase(), name: hierarchy, subtitle: 'SPA Cost Center Hierarchy' };
  }
  const id = String(row.spaUnitId || '').trim();
  if (!id) return null;
  const subtitle = spaHierarchy(row) + (row.costCenterId ? ' · ' + row.costCenterId : '');
  return { id, name: spaUnitName(row), subtitle };
}

// The comparison entities of a mode ("college": cost-centre hierarchies,
// "department": units), each with its sums overall and per fiscal year;
// largest total first.
function spaCompareEntities(mode, summary = spaSummary()) {
  const entities = new Map();
  const zero = () => Object.fromEntries(SPA_COMPARE_MEASURES.map((m) => [m, 0]));
  for (const row of (summary && summary.costCenters) || []) {
    const who = spaCompareEntityOf(row, mode);
    if (!who) continue;
    if (!entities.has(who.id)) entities.set(who.id, { ...who, ...zero(), years: {} });
    const entity = entities.get(who.id);
    const year = (entity.years[Number(row.fiscalYear) || 0] ||= zero());
    for (const m of SPA_COMPARE_MEASURES) {
      const value = Number(row[m]) || 0;
      entity[m] += value;
      year[m] += value;
    }
  }
  return [...entities.values()].sort((a, b) => b.total - a.total || SPA_LOCALE_ORDER.compare(a.name, b.name));
}

function fundingProjectLinkedToDept(project, departmentId) {
  return fundedProjectDepartments(project).includes(departmentId);
}

function addSeriesAmount(series, year, family, amount) {
  if (!(year > 0) || !amount) return;
  const row = (series[year] ||= { spa: 0, nsf: 0, nih: 0 });
  row[family] += amount;
}

// Fiscal year -> {spa, nsf, nih}. The workbook counts for the home
// institution (or none) unless another source is asked for; NSF and NIH
// records count at their institution, linked to the department when given.
function fundingAnnualSeries(records, departmentId, institutionId, source, summary = spaSummary()) {
  const series = {};
  const homeScope = !institutionId || institutionId === HOME_INSTITUTION_ID;
  if ((!source || source === 'spa') && homeScope && summary && summary.imported) {
    if (departmentId) {
      for (const row of summary.costCenters || []) {
        if (row.departmentId === departmentId) addSeriesAmount(series, Number(row.fiscalYear), 'spa', Number(row.total) || 0);
      }
    } else {
      for (const row of summary.fiscalYears || []) addSeriesAmount(series, Number(row.fiscalYear), 'spa', Number(row.engineeringTotal) || 0);
    }
  }
  if (source === 'spa') return series;
  for (const p of records || []) {
    const family = fundingSourceFamily(p);
    if ((family !== 'nsf' && family !== 'nih') || (source && source !== family)) continue;
    if (institutionId && !fundedProjectInstitutionIds(p).includes(institutionId)) continue;
    if (departmentId && !fundingProjectLinkedToDept(p, departmentId)) continue;
    const amounts = {};
    addFundedProjectFiscalAmounts(amounts, p);
    for (const [year, amount] of Object.entries(amounts)) addSeriesAmount(series, Number(year), family, amount);
  }
  return series;
}

// Workbook records set against the NSF and NIH records of the home
// institution with the test of fundingProjectsSameAcrossSources, keyed by
// award number and by title instead of comparing every pair.
function fundingReconciliationStats(records) {
  const spa = [], sponsor = [];
  for (const p of records || []) {
    if (!fundedProjectInstitutionIds(p).includes(HOME_INSTITUTION_ID)) continue;
    const family = fundingSourceFamily(p);
    if (family === 'spa') spa.push(p);
    else if (family === 'nsf' || family === 'nih') sponsor.push(p);
  }
  const byAward = new Map(), byTitle = new Map();
  const file = (map, key, p) => key && (map.get(key) || map.set(key, []).get(key)).push(p);
  for (const p of sponsor) {
    file(byAward, fundingAwardKey(p), p);
    file(byTitle, normalizedFundingTitle(p), p);
  }
  const matchedSponsor = new Set();
  let both = 0;
  for (const p of spa) {
    const candidates = new Set([...(byAward.get(fundingAwardKey(p)) || []), ...(byTitle.get(normalizedFundingTitle(p)) || [])]);
    const partners = [...candidates].filter((q) => fundingProjectsSameAcrossSources(p, q));
    for (const q of partners) matchedSponsor.add(q);
    if (partners.length) both++;
  }
  return { spaOnly: spa.length - both, sponsorOnly: sponsor.length - matchedSponsor.size, both };
}

// A search offset past the result moves back to the last full page (or 0);
// otherwise it stays.
function spaSearchClampOffset(offset, total, pageSize) {
  return offset > 0 && offset >= total ? Math.max(0, total - pageSize) : offset;
}

// The upload's share of the import bar: up to 32 per cent, at least 2.
function spaUploadPercent(loaded, total) {
  return Math.min(32, Math.max(2, Math.round((loaded / total) * 32)));
}

const COMPACT_DEPARTMENT_WORDS = [
  [/Biological and Agricultural/g, 'Biological & Ag'],
  [/Civil and Environmental/g, 'Civil & Env.'],
  [/Electrical and Computer/g, 'Electrical & Computer'],
  [/Mechanical and Industrial/g, 'Mechanical & Industrial'],
  [/Engineering/g, 'Eng.'],
];

function compactDepartmentName(name) {
  let text = String(name || '').replace(/^(Department|Division) of\s*/, '');
  for (const [pattern, short] of COMPACT_DEPARTMENT_WORDS) text = text.replace(pattern, short);
  return text;
}

function spaCompareShortLabel(text, n) {
  const s = String(text || '');
  return s.length > n ? s.slice(0, n - 1) + '…' : s;
}

// "Last, Given" reads "Given Last".
function spaInvestigatorNameUI(name) {
  const text = String(name || '').trim();
  const comma = text.indexOf(',');
  if (comma < 0) return text;
  const last = text.slice(0, comma).trim(), given = text.slice(comma + 1).trim();
  return given && last ? given + ' ' + last : text;
}
