// The lookup indexes of the client copy, all keyed by record id and rebuilt
// after every load. Search texts are lower-cased once here, so a keystroke
// filters by plain substring tests.

let institutionMap = {};
let collegeMap = {};
let deptMap = {};
let facMap = {};
let FACULTY_BY_COLLEGE = {};
let FACULTY_BY_DEPT = {};
let FACULTY_SEARCH_INDEX = {};
let OPP_SEARCH_INDEX = {};
let NEWS_SEARCH_INDEX = {};
let FUNDED_SEARCH_INDEX = {};

function mapById(records) {
  const map = {};
  for (const r of records || []) if (r && r.id) map[r.id] = r;
  return map;
}

// The given members' texts (lists joined by blanks), joined by single blanks
// and lower-cased; missing members contribute nothing.
function searchText(parts) {
  return parts
    .flat()
    .filter((p) => p !== undefined && p !== null && String(p) !== '')
    .join(' ')
    .toLowerCase();
}

function pickMembers(record, names) {
  return names.map((name) => record[name]);
}

const OPP_SEARCH_MEMBERS = [
  'title', 'sponsor', 'agency', 'directorate', 'synopsis', 'number', 'opportunityType', 'sourceClass',
  'historicalQueryTerms',
];

function opportunitySearchText(o) {
  const refs = (o.sourceRefs || []).map((r) => searchText([r.source, r.externalId]));
  return searchText([pickMembers(o, OPP_SEARCH_MEMBERS), (o.tags || []).join(' '), refs]);
}

function newsSearchText(n) {
  const names = (n.facultyMatches || []).map((m) => m && m.name);
  return searchText([n.title, n.source, n.category, n.summary, (n.tags || []).join(' '), names]);
}

const FUNDED_SEARCH_MEMBERS = [
  'title', 'sponsor', 'agency', 'program', 'awardNumber', 'projectNumber', 'organization', 'notes', 'abstract',
  'source',
];

// A record's search text from the load's index, made when first asked for:
// most loads are never searched, so a load makes none of these texts (the
// funded projects' are made with their other indexes). A record without an
// id gets its text on the spot.
function cachedSearchText(index, record, textOf) {
  if (!record.id) return textOf(record);
  return (index[record.id] ??= textOf(record));
}

function fundedSearchText(p) {
  const roles = (p.faculty || []).map((link) => [link.facultyName, link.role]);
  return searchText([pickMembers(p, FUNDED_SEARCH_MEMBERS), roles]);
}

// People grouped by one member; every listed group exists, even when empty,
// and an unknown group id still gets its list.
function groupPeople(people, member, groups) {
  const out = {};
  for (const g of groups || []) out[g.id] = [];
  for (const f of people) (out[f[member]] ||= []).push(f);
  return out;
}

function buildFundedSearchIndex(state) {
  const search = {};
  for (const p of state.fundedProjects || []) search[p.id] = fundedSearchText(p);
  return search;
}

// Every index of one state, as a plain object (the page's globals are
// assigned from it by indexData).
function buildPageIndexes(state) {
  const s = state || {};
  const people = s.faculty || [];
  const out = {
    institutionMap: mapById(s.institutions),
    collegeMap: mapById(s.colleges),
    deptMap: mapById(s.departments),
    facMap: mapById(people),
    FACULTY_BY_COLLEGE: groupPeople(people, 'collegeId', s.colleges),
    FACULTY_BY_DEPT: groupPeople(people, 'departmentId', s.departments),
    FACULTY_SEARCH_INDEX: Object.create(null),
    OPP_SEARCH_INDEX: Object.create(null),
    NEWS_SEARCH_INDEX: Object.create(null),
  };
  return { ...out, FUNDED_SEARCH_INDEX: buildFundedSearchIndex(s) };
}

// The indexes of the loaded reply: those of its state, and the program's
// view of each award.
function indexData() {
  const x = buildPageIndexes(DATA.state);
  ({ institutionMap, collegeMap, deptMap, facMap, FACULTY_BY_COLLEGE, FACULTY_BY_DEPT } = x);
  ({ FACULTY_SEARCH_INDEX, OPP_SEARCH_INDEX, NEWS_SEARCH_INDEX, FUNDED_SEARCH_INDEX } = x);
  setFundedViews(DATA.fundedProjectViews);
}
