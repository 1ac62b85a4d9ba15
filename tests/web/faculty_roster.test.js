'use strict';
// The Faculty tab's pure parts, loaded in a vm context without a DOM: a
// person's search text, the every-term match and the workbook import's
// "already imported" rule and texts.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');

function loadPage() {
  const context = vm.createContext({ URL, console });
  for (const file of ['format.js', 'funding_records.js', 'indexes.js', 'faculty_search.js', 'faculty_import.js']) {
    vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

const pg = loadPage();

const maps = {
  institutionMap: { qru: { id: 'qru', name: 'Quarry River University' } },
  collegeMap: { eng: { id: 'eng', institutionId: 'qru', name: 'College of Engineering' } },
  deptMap: { me: { id: 'me', collegeId: 'eng', name: 'Mechanical Engineering' } },
};

const ada = {
  id: 'f1', name: 'Ada STONE', title: 'Professor', roleClass: 'Faculty', research: 'Soft Robotics',
  collegeId: 'eng', departmentId: 'me',
  expertise: {
    summary: 'Actuators and gait',
    topics: [
      { name: 'Tribology', subfield: 'Surfaces', field: 'Materials', domain: 'Physical Sciences' },
      { name: 'Origami folding', deleted: true },
    ],
    publications: [{ title: 'Hydrogel muscles', venue: 'Science Robotics', abstract: 'We print', topicNames: ['Bioinspired design'] }],
  },
};

test('a person\'s search text holds the person, the hierarchy names, the profile and its evidence', () => {
  const text = pg.buildFacultySearchText(ada, maps);
  assert.equal(
    text,
    'ada stone professor faculty soft robotics mechanical engineering college of engineering quarry river university ' +
      'actuators and gait tribology surfaces materials physical sciences hydrogel muscles science robotics we print bioinspired design'
  );
  // A deleted topic is not searchable; a person without a hierarchy or a
  // profile still has a text.
  assert.ok(!text.includes('origami'));
  assert.equal(pg.buildFacultySearchText({ id: 'x', name: 'Lone Person' }, maps), 'lone person');
});

test('a search text is made from the state last indexed, not from an earlier load', () => {
  const stateNaming = (deptName) => ({
    institutions: Object.values(maps.institutionMap),
    colleges: Object.values(maps.collegeMap),
    departments: [{ id: 'me', collegeId: 'eng', name: deptName }],
    faculty: [ada],
  });
  const searchTextAfterLoading = (state) => {
    vm.runInContext('DATA = { state: ' + JSON.stringify(state) + ' }; indexData();', pg);
    return pg.facultySearchText(ada);
  };
  assert.match(searchTextAfterLoading(stateNaming('Mechanics')), / mechanics college of engineering/);
  assert.match(searchTextAfterLoading(stateNaming('Renamed Mechanics')), /renamed mechanics college of engineering quarry river university/);
});

test('every blank-separated term of the query must occur, as a substring', () => {
  vm.runInContext('FACULTY_SEARCH_INDEX = { f1: ' + JSON.stringify(pg.buildFacultySearchText(ada, maps)) + ' }', pg);
  const cases = [
    ['', true],
    ['   ', true],
    ['stone', true],
    ['  STONE   tribo ', true],
    ['stone quarry', true],
    ['stone origami', false],
    ['mech robot', true],
    ['robotics zebra', false],
  ];
  for (const [query, want] of cases) assert.equal(pg.facultySearchMatches(ada, query), want, JSON.stringify(query));
  // Without an index entry the text is built on the spot from the page maps.
  vm.runInContext('FACULTY_SEARCH_INDEX = {}; deptMap = ' + JSON.stringify(maps.deptMap), pg);
  assert.equal(pg.facultySearchMatches(ada, 'mechanical gait'), true);
});

test('the "already imported" rule and the status texts', () => {
  const summary = (over) => ({
    rowsProcessed: 3, institutionsCreated: 0, institutionsUpdated: 0, collegesCreated: 0, collegesUpdated: 0,
    departmentsCreated: 0, departmentsUpdated: 0, facultyCreated: 0, facultyUpdated: 0, facultyUnchanged: 3, ...over,
  });
  const cases = [
    ['every row unchanged', summary({}), true],
    ['one row', summary({ rowsProcessed: 1, facultyUnchanged: 1 }), true],
    ['no rows', summary({ rowsProcessed: 0, facultyUnchanged: 0 }), false],
    ['a person updated', summary({ facultyUpdated: 1, facultyUnchanged: 2 }), false],
    ['a department updated', summary({ departmentsUpdated: 1 }), false],
    ['an institution created', summary({ institutionsCreated: 1 }), false],
    ['fewer unchanged than rows', summary({ facultyUnchanged: 2 }), false],
    ['an unreadable reply', {}, false],
  ];
  for (const [name, s, want] of cases) assert.equal(pg.facultyImportAlreadyPresent(s), want, name);

  assert.equal(pg.facultyImportStatusText(summary({})),
    'Already imported and up to date: 3 faculty records are already in ORVANTA. Import completed successfully; no changes were needed.');
  assert.equal(pg.facultyImportStatusText(summary({ rowsProcessed: 1, facultyUnchanged: 1 })),
    'Already imported and up to date: 1 faculty record is already in ORVANTA. Import completed successfully; no changes were needed.');
  assert.equal(pg.facultyImportStatusText(summary({ facultyCreated: 2, facultyUpdated: 0, facultyUnchanged: 1, institutionsCreated: 1, departmentsCreated: 2 })),
    'Import completed successfully: 2 new faculty · 0 updated · 1 already imported/up to date · 1 institutions added · 0 colleges added · 2 departments added.');
  assert.equal(pg.facultyImportHierarchyText(summary({ institutionsCreated: 1, collegesCreated: 1, departmentsUpdated: 2 })),
    '2 institution/college/department record(s) added · 2 hierarchy record(s) updated.');
});
