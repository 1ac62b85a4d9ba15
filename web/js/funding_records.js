// Record properties of funded projects: how the page classifies, places and
// dates one award. The program decides each award's source family, its
// roster people and their departments, the institutions it counts for, the
// years it touches and whether it is active (the state reply's
// fundedProjectViews), so that the page and the Funded Projects export sort
// every award alike; the rest are pure functions over the records (node's
// test runner loads this file together with format.js).

const HOME_INSTITUTION_ID = 'qru';

// The program's view of each award, by record id, from the last state load.
let FUNDED_VIEWS = {};
const NO_FUNDED_VIEW = Object.freeze({
  family: 'other', activity: 'unknown', roleFacultyIds: [], facultyIds: [], departmentIds: [], institutionIds: [], years: [],
});

function setFundedViews(views) {
  FUNDED_VIEWS = {};
  for (const v of views || []) if (v && v.id) FUNDED_VIEWS[v.id] = v;
}

function fundedView(project) {
  return (project && FUNDED_VIEWS[project.id]) || NO_FUNDED_VIEW;
}

// Lower case, every run of characters other than a-z and 0-9 one blank.
function normalizedFundingText(text) {
  return String(text ?? '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

function normalizedFundingTitle(project) {
  return normalizedFundingText(project && project.title);
}

function normalizedFundingAwardNumber(number) {
  return String(number ?? '')
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]/gu, '');
}

function distinct(values) {
  return [...new Set(values.filter((v) => v))];
}

// "spa", "nsf", "nih" or "other".
function fundingSourceFamily(project) {
  return fundedView(project).family;
}

// "active", "inactive" or "unknown".
function fundedProjectActivityState(project) {
  return fundedView(project).activity;
}

// The distinct roster people of the record's roles.
function fundedFacultyIDs(project) {
  return fundedView(project).facultyIds;
}

// The roster person the record's role at that index names, or ''.
function fundedRoleFacultyID(project, index) {
  return fundedView(project).roleFacultyIds[index] || '';
}

function fundedProjectDepartments(project) {
  return fundedView(project).departmentIds;
}

function fundedProjectInstitutionIds(project) {
  return fundedView(project).institutionIds;
}

// Newest first.
function fundedProjectYears(project) {
  return fundedView(project).years;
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
