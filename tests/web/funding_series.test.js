'use strict';
// The sponsor comparison's series builder and chart layout, loaded without a DOM.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');

function loadPage() {
  const context = vm.createContext({ URL, console, Date });
  for (const file of ['format.js', 'funding_records.js', 'funding_chart.js']) {
    vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

const pg = loadPage();
const plain = (v) => JSON.parse(JSON.stringify(v));

// Colleges eng and sci are QRU's, nsci another institution's.
const faculty = [
  { id: 'a', name: 'Ada', collegeId: 'eng', departmentId: 'me' },
  { id: 'b', name: 'Bo', collegeId: 'sci', departmentId: 'bio' },
  { id: 'c', name: 'Cy', collegeId: 'nsci', departmentId: 'chem' },
];
const people = Object.fromEntries(faculty.map((f) => [f.id, f]));
const nsf = (id, institutionId, who, extra) => ({
  id, source: 'NSF Award Search', institutionId, faculty: [{ facultyId: who }], awardAmount: 100, ...extra,
});
const records = [
  // Starts in July: counted in the next fiscal year.
  nsf('n1', 'qru', 'a', { startDate: '2026-07-15' }),
  nsf('n2', 'qru', 'b', { startDate: '2026-03-01', awardAmount: 40 }),
  // Fiscal amounts replace the award amount; year 0 is skipped.
  nsf('n3', 'qru', 'a', { startDate: '2020-01-01', fiscalAmounts: [{ fiscalYear: 2024, amount: 7 }, { fiscalYear: 0, amount: 99 }] }),
  nsf('n4', 'nfu', 'c', { startDate: '2025-01-01' }),
  // Undated and without fiscal amounts: no year at all.
  nsf('n5', 'qru', 'a', {}),
  { id: 'h1', source: 'NIH RePORTER', faculty: [{ facultyId: 'a' }], awardAmount: 5, startDate: '2026-01-01' },
];

// The program's view of each award (the state reply's fundedProjectViews)
// as it makes them for these records.
function showViews() {
  pg.setFundedViews(records.map((p) => {
    const facultyIds = p.faculty.map((l) => l.facultyId);
    const nsfRecord = p.source.startsWith('NSF');
    return { id: p.id, family: nsfRecord ? 'nsf' : 'nih', facultyIds, institutionIds: nsfRecord ? [p.institutionId] : ['qru'] };
  }));
}

test('sponsorScopeAnnualSeries narrows by institution, college, department and family', () => {
  showViews();
  const cases = [
    ['institution only', ['qru', '', '', 'nsf'], { 2026: 40, 2027: 100, 2024: 7 }],
    ['college', ['qru', 'eng', '', 'nsf'], { 2027: 100, 2024: 7 }],
    ['department wins over college', ['qru', 'eng', 'bio', 'nsf'], { 2026: 40 }],
    ['other institution', ['nfu', '', '', 'nsf'], { 2025: 100 }],
    ['NIH counts at the home institution', ['qru', '', '', 'nih'], { 2026: 5 }],
    ['nothing in scope', ['zzz', '', '', 'nsf'], {}],
  ];
  for (const [name, [inst, college, dept, family], want] of cases) {
    assert.deepEqual(plain(pg.sponsorScopeAnnualSeries(records, inst, college, dept, family, people)), want, name);
  }
});

test('the comparison chart joins only consecutive years and labels the years that fit', () => {
  assert.deepEqual(plain(pg.consecutiveYearRuns([2006, 2023, 2024, 2025, 2027])), [[2006], [2023, 2024, 2025], [2027]]);
  assert.deepEqual(plain(pg.consecutiveYearRuns([])), []);
  // 628 pixels over the span; a label takes 46.
  const xOver = (first, last) => (yr) => 60 + ((yr - first) * 628) / (last - first);
  const cases = [
    ['twelve years in a row, 57 pixels apart', [2014, 2025], Array.from({ length: 12 }, (_, i) => 2014 + i), Array.from({ length: 12 }, (_, i) => 2014 + i)],
    ['a wide span keeps the latest and what stands clear of it', [1990, 2025], [1990, 2020, 2021, 2022, 2023, 2024, 2025], [1990, 2022, 2025]],
    ['one year', [2025, 2025], [2025], [2025]],
  ];
  for (const [name, [first, last], years, want] of cases) {
    assert.deepEqual(plain(pg.labelledYears(years, xOver(first, last), 46)), want, name);
  }
});
