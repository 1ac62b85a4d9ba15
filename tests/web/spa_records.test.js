'use strict';
// The workbook dashboard's pure pieces, loaded without a DOM: coverage
// label, the source series, the reconciliation counts, the search offset
// clamp, the upload percentage and the label helpers.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');

function loadPage() {
  const context = vm.createContext({ URL, console, Date });
  for (const file of ['format.js', 'funding_records.js', 'spa_records.js']) {
    vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

const pg = loadPage();
const plain = (v) => JSON.parse(JSON.stringify(v));

// The program's view of each award (the state reply's fundedProjectViews) as
// it makes them for these records: people a and b are at QRU, c elsewhere.
const DEPARTMENT = { a: 'cs', b: 'me', c: 'chem' };
const FAMILY = { 'QRU SPA Workbook': 'spa', 'NSF Award Search': 'nsf', 'NIH RePORTER': 'nih' };
function showViews(records) {
  pg.setFundedViews(records.map((p) => {
    const family = FAMILY[p.source];
    const facultyIds = p.faculty.map((l) => l.facultyId);
    return { id: p.id, family, facultyIds, departmentIds: facultyIds.map((id) => DEPARTMENT[id]),
      institutionIds: family === 'nsf' ? [p.institutionId] : ['qru'], years: [] };
  }));
}

const fy = (fiscalYear, label, engineeringTotal = 0) => ({ fiscalYear, label, engineeringTotal });

test('spaCoverageLabel writes the first and last tab with a leading FY', () => {
  const cases = [
    [[fy(2027, '2027 YTD'), fy(2025, '2025'), fy(2026, '2026')], 'FY2025–FY2027 YTD'],
    [[fy(2025, 'FY 2025'), fy(2026, 'FY2026')], 'FY2025–FY2026'],
    [[fy(2024, '')], 'FY2024'],
    [[fy(2024, '2024'), fy(2024, 'FY  2024')], 'FY2024'],
    [[], 'No SPA data loaded'],
  ];
  for (const [fiscalYears, want] of cases) assert.equal(pg.spaCoverageLabel({ fiscalYears }), want, JSON.stringify(fiscalYears));
  assert.equal(pg.spaCoverageLabel({}), 'No SPA data loaded');
});

const link = (facultyId) => ({ facultyId, role: 'PI' });
const records = [
  { id: 'n1', source: 'NSF Award Search', institutionId: 'qru', awardAmount: 300, startDate: '2023-07-01', faculty: [link('a')] },
  { id: 'n2', source: 'NSF Award Search', institutionId: 'nfu', awardAmount: 999, startDate: '2023-07-01', faculty: [link('c')] },
  { id: 'h1', source: 'NIH RePORTER', fiscalAmounts: [{ fiscalYear: 2024, amount: 40 }, { fiscalYear: 0, amount: 5 }], faculty: [link('b')] },
  { id: 'h2', source: 'NIH RePORTER', awardAmount: 77, startDate: '', faculty: [link('a')] },
  { id: 's1', source: 'QRU SPA Workbook', awardAmount: 1e6, startDate: '2023-07-01', faculty: [link('a')] },
];
const summary = {
  imported: true,
  fiscalYears: [fy(2024, '2024', 1000), fy(2025, '2025', 0)],
  costCenters: [
    { fiscalYear: 2024, departmentId: 'cs', total: 600 },
    { fiscalYear: 2025, departmentId: 'cs', total: 50 },
    { fiscalYear: 2025, departmentId: 'me', total: 70 },
    { fiscalYear: 0, departmentId: 'cs', total: 9 },
  ],
};

test('fundingAnnualSeries: the workbook only for the home scope, sponsor records by institution and department', () => {
  const cases = [
    ['home college, all sources', '', 'qru', '', { 2024: { spa: 1000, nsf: 300, nih: 40 } }],
    ['no institution: every institution', '', '', '', { 2024: { spa: 1000, nsf: 1299, nih: 40 } }],
    ['one department', 'cs', 'qru', '', { 2024: { spa: 600, nsf: 300, nih: 0 }, 2025: { spa: 50, nsf: 0, nih: 0 } }],
    ['another institution: no workbook', '', 'nfu', '', { 2024: { spa: 0, nsf: 999, nih: 0 } }],
    ['NSF only', '', 'qru', 'nsf', { 2024: { spa: 0, nsf: 300, nih: 0 } }],
    ['workbook only', 'me', 'qru', 'spa', { 2025: { spa: 70, nsf: 0, nih: 0 } }],
  ];
  showViews(records);
  for (const [what, dept, inst, source, want] of cases) {
    assert.deepEqual(plain(pg.fundingAnnualSeries(records, dept, inst, source, summary)), want, what);
  }
  assert.deepEqual(plain(pg.fundingAnnualSeries(records, '', 'qru', 'spa', { ...summary, imported: false })), {});
});

test('fundingReconciliationStats keys by award number and by title with a person in common', () => {
  const spa = (id, awardNumber, title, who) => ({ id, source: 'QRU SPA Workbook', awardNumber, title, faculty: [link(who)] });
  const nsf = (id, awardNumber, title, who, institutionId = 'qru') =>
    ({ id, source: 'NSF Award Search', institutionId, awardNumber, title, faculty: [link(who)] });
  const ledger = [
    spa('s1', 'CBET-2400001', 'Anything', 'a'), nsf('n1', 'cbet 2400001', 'Other', 'b'), // same award number once normalised
    spa('s2', '', 'Soft robots for the field', 'a'), nsf('n2', '', 'SOFT ROBOTS, for the field', 'a'), // title + person
    spa('s3', '', 'Hydrogen storage in salts', 'a'), nsf('n3', '', 'Hydrogen storage in salts', 'b'), // title, no person
    spa('s4', '', 'Short', 'a'), nsf('n4', '', 'Short', 'a'), // title too short
    nsf('n5', 'cbet2400001', 'Away', 'c', 'nfu'), // not at the home institution
  ];
  showViews(ledger);
  const stats = pg.fundingReconciliationStats(ledger);
  assert.deepEqual(plain(stats), { spaOnly: 2, sponsorOnly: 2, both: 2 });
});

test('the search offset moves back only when it lies past the result', () => {
  const cases = [
    [0, 0, 100, 0],
    [200, 150, 100, 50],
    [200, 50, 100, 0],
    [100, 100, 100, 0],
    [100, 101, 100, 100],
    [300, 1000, 50, 300],
  ];
  for (const [offset, total, size, want] of cases) assert.equal(pg.spaSearchClampOffset(offset, total, size), want, `${offset} ${total} ${size}`);
});

test('the upload takes 2 to 32 per cent of the import bar', () => {
  const cases = [[0, 100, 2], [1, 100, 2], [50, 100, 16], [99, 100, 32], [100, 100, 32], [3, 64, 2], [10, 64, 5]];
  for (const [loaded, total, want] of cases) assert.equal(pg.spaUploadPercent(loaded, total), want, `${loaded}/${total}`);
});

test('units and comparison entities group the cost-centre rows', () => {
  const cc = (fiscalYear, hierarchy, spaUnitId, costCenter, total, extra = {}) =>
    ({ fiscalYear, hierarchy, spaUnitId, costCenter, costCenterId: 'CC' + spaUnitId, total, new: total / 2, continuing: total / 2, rows: 1, ...extra });
  const s = {
    costCenters: [
      cc(2024, 'Engineering', 'u1', 'Computer Science', 100), cc(2025, 'Engineering', 'u1', 'Computer Science', 50),
      cc(2025, ' engineering ', 'u2', '', 500, { department: 'Chemistry dept' }), cc(2025, '', 'u3', 'Lab', 10),
      cc(2025, 'Arts', '', 'No unit', 7),
    ],
  };
  assert.deepEqual(plain(pg.spaFundingUnits(s)).map((u) => [u.hierarchy, u.name, u.rows, u.total]),
    [['engineering', 'Chemistry dept', 1, 500], ['Engineering', 'Computer Science', 2, 150], ['Unspecified hierarchy', 'Lab', 1, 10]]);
  const colleges = plain(pg.spaCompareEntities('college', s));
  assert.deepEqual(colleges.map((x) => [x.id, x.total]),
    [['hierarchy:engineering', 650], ['hierarchy:unspecified hierarchy', 10], ['hierarchy:arts', 7]]);
  assert.deepEqual(colleges[0].years[2025], { total: 550, new: 275, continuing: 275, rows: 2 });
  const units = plain(pg.spaCompareEntities('department', s));
  assert.deepEqual(units.map((x) => [x.id, x.name, x.subtitle]), [['u2', 'Chemistry dept', 'engineering · CCu2'],
    ['u1', 'Computer Science', 'Engineering · CCu1'], ['u3', 'Lab', 'Unspecified hierarchy · CCu3']]);
});

test('the label helpers', () => {
  const names = [
    ['Department of Biological and Agricultural Engineering', 'Biological & Ag Eng.'],
    ['Division of  Civil and Environmental Engineering', 'Civil & Env. Eng.'],
    ['Electrical and Computer Engineering', 'Electrical & Computer Eng.'],
    ['Mechanical and Industrial Engineering', 'Mechanical & Industrial Eng.'],
    ['Computer Science', 'Computer Science'],
  ];
  for (const [name, want] of names) assert.equal(pg.compactDepartmentName(name), want);
  assert.equal(pg.spaCompareShortLabel('abcdef', 4), 'abc…');
  assert.equal(pg.spaCompareShortLabel('abcd', 4), 'abcd');
  assert.equal(pg.spaInvestigatorNameUI('Smith, Jane A.'), 'Jane A. Smith');
  assert.equal(pg.spaInvestigatorNameUI('Jane Smith'), 'Jane Smith');
});
