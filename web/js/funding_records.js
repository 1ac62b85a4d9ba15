// Record properties of funded projects: how the page classifies, places and
// dates one award. Pure functions over the records (and, for the roster
// links, the people index built once per load), so that node's test runner
// loads this file together with format.js.

const HOME_INSTITUTION_ID = 'qru';

// Roster people for resolving award roles: id -> {institutionId, departmentId}
// and normalised name -> ids. Rebuilt by buildFundingPeopleIndex at each load.
let FUNDING_PEOPLE = { byId: new Map(), byName: new Map() };

// Lower case, every run of characters other than a-z and 0-9 one blank.
function normalizedFundingText(text) {
  return String(text ?? '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

function normalizedFundingPersonName(name) {
  return normalizedFundingText(name);
}

function normalizedFundingTitle(project) {
  return normalizedFundingText(project && project.title);
}

function normalizedFundingAwardNumber(number) {
  return String(number ?? '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]/gu, '');
}

const FUNDING_FAMILY_WORDS = [
  ['spa', ['qru spa', 'sponsored program accounting', 'sponsored programs accounting']],
  ['nsf', ['nsf', 'national science foundation']],
  ['nih', ['nih', 'reporter', 'national institutes of health']],
];

// Source text -> family; a ledger holds few distinct sources.
const FUNDING_FAMILY_BY_SOURCE = new Map();

function sourceTextFamily(text) {
  const source = normalizedFundingText(text);
  if (source === 'spa') return 'spa';
  const row = FUNDING_FAMILY_WORDS.find(([, words]) => words.some((w) => source.includes(w)));
  return row ? row[0] : 'other';
}

// "spa", "nsf", "nih" or "other", from the record's source.
function fundingSourceFamily(project) {
  const text = String((project && project.source) ?? '');
  let family = FUNDING_FAMILY_BY_SOURCE.get(text);
  if (family === undefined) {
    family = sourceTextFamily(text);
    FUNDING_FAMILY_BY_SOURCE.set(text, family);
  }
  return family;
}

// The people index of a state: each person's institution is their college's.
function buildFundingPeopleIndex(state) {
  const collegeInstitution = new Map();
  for (const c of (state && state.colleges) || []) collegeInstitution.set(c.id, c.institutionId || '');
  const byId = new Map();
  const byName = new Map();
  for (const f of (state && state.faculty) || []) {
    if (!f || !f.id) continue;
    byId.set(f.id, { institutionId: collegeInstitution.get(f.collegeId) || '', departmentId: f.departmentId || '' });
    const key = normalizedFundingPersonName(f.name);
    if (!key) continue;
    if (!byName.has(key)) byName.set(key, []);
    byName.get(key).push(f.id);
  }
  FUNDING_PEOPLE = { byId, byName };
  return FUNDING_PEOPLE;
}

function fundingProjectInstitutionId(project) {
  if (project.institutionId) return project.institutionId;
  return project.atQru === true || fundingSourceFamily(project) === 'spa' ? HOME_INSTITUTION_ID : '';
}

// The roster id of one role of a record: its own id when that person is on
// the roster, else the one person of that name at the record's institution
// (any institution when the record has none); empty when none or several.
function resolveFundingRoleFacultyID(link, project) {
  if (!link) return '';
  if (link.facultyId && FUNDING_PEOPLE.byId.has(link.facultyId)) return link.facultyId;
  const key = normalizedFundingPersonName(link.facultyName);
  if (!key) return '';
  const institution = fundingProjectInstitutionId(project);
  const ids = (FUNDING_PEOPLE.byName.get(key) || []).filter(
    (id) => !institution || FUNDING_PEOPLE.byId.get(id).institutionId === institution
  );
  return ids.length === 1 ? ids[0] : '';
}

function distinct(values) {
  return [...new Set(values.filter((v) => v))];
}

// The distinct roster ids of a record's people.
function fundedProjectResolvedFacultyIDs(project) {
  return distinct((project.faculty || []).map((link) => resolveFundingRoleFacultyID(link, project)));
}

// The record's entry of the page's index, else its links' own ids.
function fundedFacultyIDs(project) {
  const indexed = typeof FUNDED_FACULTY_INDEX === 'object' && FUNDED_FACULTY_INDEX[project.id];
  return indexed || distinct((project.faculty || []).map((link) => link.facultyId));
}

function fundedProjectInstitutionIds(project, facultyIDs = fundedProjectResolvedFacultyIDs(project)) {
  const family = fundingSourceFamily(project);
  if (family === 'nsf') return project.institutionId ? [project.institutionId] : [];
  if (family === 'spa' || family === 'nih' || project.atQru === true) return [HOME_INSTITUTION_ID];
  const people = facultyIDs.map((id) => (FUNDING_PEOPLE.byId.get(id) || {}).institutionId);
  return distinct([...people, project.institutionId]);
}

function leadingYear(text) {
  const m = /^(\d{4})/.exec(String(text ?? '').trim());
  return m ? Number(m[1]) : 0;
}

// The years a record touches: its start and end years, every year between
// them for a span of at most 20 years, and its fiscal years; 1900..2200 only,
// distinct, newest first.
function computeFundedProjectYears(project) {
  const years = new Set();
  const start = leadingYear(project.startDate);
  const end = leadingYear(project.endDate);
  if (start) years.add(start);
  if (end) years.add(end);
  if (start && end && end >= start && end - start <= 20) {
    for (let y = start; y <= end; y++) years.add(y);
  }
  for (const fa of project.fiscalAmounts || []) years.add(Number(fa && fa.fiscalYear));
  return [...years].filter((y) => Number.isInteger(y) && y >= 1900 && y <= 2200).sort((a, b) => b - a);
}

function fundedProjectFilterAmount(project) {
  if (Number(project.awardAmount) > 0) return Number(project.awardAmount);
  if (Number(project.attributedAmount) > 0) return Number(project.attributedAmount);
  return Number(project.latestFYAmount) || 0;
}

function fundedProjectStatAmount(project) {
  if (Number(project.attributedAmount) > 0) return Number(project.attributedAmount);
  return project.atQru === true ? Number(project.awardAmount) || 0 : 0;
}

// The last moment of the record's end date (local time), or null.
function fundedProjectEndMoment(project) {
  const day = opportunityDateObject(project.endDate);
  if (!day) return null;
  day.setHours(23, 59, 59, 999);
  return day.getTime();
}

function fundingStatusText(project) {
  return String(project.status ?? '').toLowerCase();
}

// "Inactive" and "Not active" contain "active" but say the opposite, so they
// are read first, as the ledger and the export read them.
function fundingStatusDeniesActive(status) {
  return status.includes('inactive') || status.includes('not active');
}

function fundingStatusSaysActive(status) {
  return status.includes('active') || status.includes('current');
}

// "active", "inactive" or "unknown" from the record alone.
function fundedProjectBaseActivityState(project, now = Date.now()) {
  const status = fundingStatusText(project);
  if (fundingStatusDeniesActive(status)) return 'inactive';
  if (fundingStatusSaysActive(status)) return 'active';
  const end = fundedProjectEndMoment(project);
  if (end !== null) return end >= now ? 'active' : 'inactive';
  if (['complete', 'closed', 'expired', 'terminated'].some((w) => status.includes(w))) return 'inactive';
  return 'unknown';
}

function fundedProjectIsActive(project, now = Date.now()) {
  const status = fundingStatusText(project);
  if (fundingStatusDeniesActive(status)) return false;
  if (fundingStatusSaysActive(status)) return true;
  const end = fundedProjectEndMoment(project);
  return end !== null && end >= now;
}

// The home university's fiscal year starts in July.
function fiscalYearFromDate(text) {
  const m = /^(\d{4})-(\d{1,2})-/.exec(String(text ?? '').trim());
  if (!m) return 0;
  return Number(m[1]) + (Number(m[2]) >= 7 ? 1 : 0);
}

function fundingAwardKey(project) {
  return normalizedFundingAwardNumber(project.awardNumber || project.projectNumber);
}

// One award seen by two sources: the same award number, else the same long
// title with a person in common.
function fundingProjectsSameAcrossSources(a, b) {
  const keyA = fundingAwardKey(a);
  if (keyA && keyA === fundingAwardKey(b)) return true;
  const title = normalizedFundingTitle(a);
  if (title.length < 8 || title !== normalizedFundingTitle(b)) return false;
  const people = new Set(fundedFacultyIDs(a));
  return fundedFacultyIDs(b).some((id) => people.has(id));
}

// Each record's activity. A workbook record that does not say gets the states
// of the sponsor-side records with its title and a person in common: active
// when any is, inactive when all are.
function fundedActivityIndex(projects, facultyIndex, now = Date.now()) {
  const index = {};
  const filed = new Map();
  const waiting = [];
  for (const p of projects) {
    const base = fundedProjectBaseActivityState(p, now);
    const spa = fundingSourceFamily(p) === 'spa';
    if (base !== 'unknown' || !spa) index[p.id] = base;
    else waiting.push(p);
    if (spa) continue;
    for (const id of facultyIndex[p.id] || []) {
      const key = normalizedFundingTitle(p) + '|' + id;
      if (!filed.has(key)) filed.set(key, []);
      filed.get(key).push(base);
    }
  }
  for (const p of waiting) {
    const title = normalizedFundingTitle(p);
    const states = (facultyIndex[p.id] || []).flatMap((id) => filed.get(title + '|' + id) || []);
    if (states.includes('active')) index[p.id] = 'active';
    else if (states.length && states.every((s) => s === 'inactive')) index[p.id] = 'inactive';
    else index[p.id] = 'unknown';
  }
  return index;
}

// Adds a record's amounts by fiscal year: its fiscal amounts when it has any,
// else its award amount at the fiscal year of its start; year 0 is skipped.
function addFundedProjectFiscalAmounts(series, project, amount = project.awardAmount) {
  const fiscal = project.fiscalAmounts || [];
  const add = (year, value) => {
    if (year > 0) series[year] = (series[year] || 0) + (Number(value) || 0);
  };
  if (fiscal.length) for (const f of fiscal) add(Number(f.fiscalYear) || 0, f.amount);
  else add(fiscalYearFromDate(project.startDate), amount);
}

// Fiscal year → amount of one family's records at one institution, narrowed
// to the people of a department, else of a college, when one is given.
function sponsorScopeAnnualSeries(records, institutionId, collegeId, departmentId, family, people = {}) {
  const series = {};
  const inScope = (id) => {
    const f = people[id];
    if (!f) return false;
    return departmentId ? f.departmentId === departmentId : f.collegeId === collegeId;
  };
  for (const p of records || []) {
    if (fundingSourceFamily(p) !== family || !fundedProjectInstitutionIds(p).includes(institutionId)) continue;
    if ((departmentId || collegeId) && !fundedFacultyIDs(p).some(inScope)) continue;
    addFundedProjectFiscalAmounts(series, p);
  }
  return series;
}
