// The Faculty tab's search: a person's lower-cased search text and the
// every-term match. Pure functions of a person and the hierarchy maps (node's
// test runner loads this file with indexes.js).

// The search field's text, kept between redraws.
let FACULTY_SEARCH = '';

// The maps are passed by indexData while it builds new ones; elsewhere the
// page's current maps serve.
function buildFacultySearchText(f, maps = { deptMap, collegeMap, institutionMap }) {
  const dept = maps.deptMap[f.departmentId] || {};
  const college = maps.collegeMap[f.collegeId] || {};
  const institution = maps.institutionMap[college.institutionId] || {};
  const x = f.expertise || {};
  const topics = (x.topics || []).filter((t) => t && !t.deleted).map((t) => [t.name, t.subfield, t.field, t.domain]);
  const pubs = (x.publications || []).map((p) => [p.title, p.venue, p.abstract, ...(p.topicNames || [])]);
  return searchText([
    f.name, f.title, f.roleClass, f.research, dept.name, college.name, institution.name, x.summary,
    ...topics.flat(), ...pubs.flat(),
  ]);
}

function facultySearchText(f) {
  return cachedSearchText(FACULTY_SEARCH_INDEX, f, buildFacultySearchText);
}

// Every term must occur in the person's search text.
function facultySearchMatches(f, query) {
  return !searchTerms(query).length || matchesEveryTerm(facultySearchText(f), query);
}
