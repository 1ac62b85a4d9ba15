'use strict';
// "Export Current View" holds what the view shows: for a table of filter
// combinations on the Opportunities, Funded Projects, Faculty and Signals
// tabs, the count the page shows equals the rows of the workbook's first
// sheet, and its titles come in the order of the list.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { programPath, startProgram } = require('./program.js');

const { PYTHON, isoInDays } = h;
const skip = (!fs.existsSync(programPath) && `no ${programPath}`) || (!h.pythonHas('openpyxl') && 'no python3-openpyxl');

const NOW = new Date().toISOString();
const FUTURE_END = isoInDays(400);

const person = (id, name, collegeId, departmentId, extra = {}) => ({ id, name, collegeId, departmentId, enabled: true, ...extra });
const match = (facultyId, name, collegeId, departmentId, score) => ({ facultyId, name, collegeId, departmentId, score, confidence: 80 });
const recipient = (facultyId, facultyName) => ({ facultyId, facultyName, role: 'PI', awardTitle: 'Earlier award', amount: 1000 });

function opportunity(id, title, fields) {
  return { id, title, sourceClass: 'Federal', status: 'Posted', url: 'https://example.org/' + id, firstSeen: NOW, lastSeen: NOW, ...fields };
}

function award(id, title, fields) {
  return { id, title, sponsor: 'National Science Foundation', source: 'NSF awards (fixture)', awardAmount: 100000, status: 'Active',
    institutionId: 'qru', startDate: '2024-01-01', ...fields };
}

const role = (facultyId, facultyName, r = 'PI') => ({ facultyId, facultyName, role: r, confidence: 90, matchBasis: 'Roster' });

// Two institutions, five departments, one person disabled; opportunities,
// awards and signals that the old export read otherwise than the page.
function fixtureState() {
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }, { id: 'nfu', name: 'Northfield University', enabled: true }],
    colleges: [
      { id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true },
      { id: 'sci', institutionId: 'nfu', name: 'College of Science', enabled: true },
    ],
    departments: [
      { id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true },
      { id: 'ee', collegeId: 'eng', name: 'Electrical Engineering', enabled: true },
      { id: 'ce', collegeId: 'eng', name: 'Civil Engineering', enabled: true },
      { id: 'bio', collegeId: 'sci', name: 'Biology', enabled: true },
      { id: 'chem', collegeId: 'sci', name: 'Chemistry', enabled: true },
    ],
    faculty: [
      person('f1', 'Ada Stone', 'eng', 'me', {
        expertise: { topics: [{ name: 'Soft matter' }], publications: [{ title: 'Coral grippers', year: 2024 }] },
      }),
      person('f2', 'Bo Reyes', 'sci', 'bio'),
      person('f3', 'Cy Park', 'eng', 'ee', { expertise: { topics: [{ name: 'Quantum dots', deleted: true }] } }),
      person('f4', 'Di Lane', 'eng', 'ce'),
      person('f5', 'Ed Moss', 'eng', 'me', { enabled: false }),
      person('f6', 'Fay Ng', 'sci', 'chem'),
    ],
    opportunities: [
      opportunity('o1', 'Soft Robotics for Field Work', {
        sponsor: 'National Science Foundation', agency: 'NSF', nextActionDate: isoInDays(4), preliminaryRequired: true,
        preliminaryDeadline: isoInDays(4), fullDeadline: isoInDays(40), awardCeiling: 1500000, duplicateCount: 2, tags: ['Robotics'],
        matchScore: 88, teamScore: 91, matches: [match('f1', 'Ada Stone', 'eng', 'me', 88), match('f2', 'Bo Reyes', 'sci', 'bio', 61)],
        pastRecipients: [recipient('f1', 'Ada Stone')], postedDate: isoInDays(-5),
      }),
      opportunity('o2', 'Ocean Sensing Networks', {
        sponsor: 'NOAA', rolling: true, awardCeiling: 300000, matchScore: 52, teamScore: 40, matches: [match('f2', 'Bo Reyes', 'sci', 'bio', 52)],
      }),
      opportunity('o3', 'Rural Health Data', {
        sponsor: 'Robert Foundation', sourceClass: 'Foundation', nextActionDate: isoInDays(200), fullDeadline: isoInDays(200),
        awardCeiling: 80000, matchScore: 45, teamScore: 10, matches: [match('f3', 'Cy Park', 'eng', 'ee', 45)],
      }),
      opportunity('o4', 'Archived Materials Call', { sponsor: 'National Science Foundation', status: 'Closed', fullDeadline: isoInDays(-30) }),
      // Its next step is the preliminary date: no next-action date is stored.
      opportunity('o5', 'Grid Resilience Research', {
        sponsor: 'Department of Energy', agency: 'DOE', preliminaryRequired: true, preliminaryDeadline: isoInDays(8),
        fullDeadline: isoInDays(70), awardCeiling: 2000000, tags: ['Energy', 'grid'], matchScore: 77, teamScore: 80,
        matches: [match('f3', 'Cy Park', 'eng', 'ee', 77), match('f4', 'Di Lane', 'eng', 'ce', 70)], postedDate: isoInDays(-20),
      }),
      opportunity('o6', 'Bridge Monitoring Pilot', {
        sponsor: 'Department of Transportation', sourceClass: 'State', nextActionDate: isoInDays(25), awardCeiling: 600000,
        priority: true, tags: ['Infrastructure'], matchScore: 66, teamScore: 60, matches: [match('f4', 'Di Lane', 'eng', 'ce', 66)],
        postedDate: isoInDays(-10),
      }),
      // Its only past recipient is disabled.
      opportunity('o7', 'Marine Biology Fellowships', {
        sponsor: 'National Science Foundation', nextActionDate: isoInDays(12), awardCeiling: 250000, matchScore: 73, teamScore: 50,
        matches: [match('f2', 'Bo Reyes', 'sci', 'bio', 73), match('f6', 'Fay Ng', 'sci', 'chem', 58)], pastRecipients: [recipient('f5', 'Ed Moss')],
      }),
      // Found by its source record's id.
      opportunity('o8', 'Sensor Networks for Farms', {
        sponsor: 'USDA', nextActionDate: isoInDays(55), awardCeiling: 450000, matchScore: 64, teamScore: 30,
        sourceRefs: [{ source: 'USDA', url: 'https://example.org/usda', externalId: 'USDA-77' }],
        matches: [match('f1', 'Ada Stone', 'eng', 'me', 64)], postedDate: isoInDays(-40),
      }),
      opportunity('o9', 'Legacy Robotics Call', { sponsor: 'National Science Foundation', historical: true, matches: [match('f1', 'Ada Stone', 'eng', 'me', 50)] }),
      opportunity('o10', 'Advanced Manufacturing Seed', {
        sponsor: 'NIST', nextActionDate: isoInDays(3), awardCeiling: 750000, duplicateCount: 3, tags: ['robotics'], matchScore: 59,
        teamScore: 59, matches: [match('f5', 'Ed Moss', 'eng', 'me', 95), match('f3', 'Cy Park', 'eng', 'ee', 59)],
      }),
      opportunity('o11', 'Open Science Prize', { sponsor: 'Robert Foundation', sourceClass: 'Foundation' }),
      opportunity('o12', 'Climate Adaptation Grants', { sponsor: 'NOAA', status: 'Expired', nextActionDate: isoInDays(30) }),
    ],
    fundedProjects: [
      award('a1', 'Soft actuators for field robots', { agency: 'NSF', startDate: '2023-07-01', endDate: FUTURE_END, awardAmount: 450000, faculty: [role('f1', 'Ada Stone')] }),
      award('a2', 'Wearable gait sensing', { sponsor: 'NIH', source: 'NIH reporter (fixture)', status: 'Inactive', endDate: FUTURE_END, awardAmount: 900000,
        faculty: [role('f3', 'Cy Park')] }),
      // Completed in words, but its end date is ahead; its person is named only.
      award('a3', 'Coral sampling grippers', { sponsor: 'NIH', source: 'NIH reporter (fixture)', status: 'Completed', endDate: FUTURE_END,
        awardAmount: 300000, abstract: 'Underwater manipulation.', faculty: [role('', 'Ada Stone')] }),
      award('a4', 'Awarded sensing study', { status: 'Awarded', startDate: '2025-02-01', faculty: [role('f4', 'Di Lane')] }),
      award('a5', 'Reef genomics', { status: '', institutionId: 'nfu', endDate: FUTURE_END, startDate: '2022-05-01', faculty: [role('f2', 'Bo Reyes')] }),
      award('a6', 'Old grid study', { status: 'Completed', startDate: '2010-01-01', endDate: '2012-01-01', awardAmount: 50000, faculty: [role('f3', 'Cy Park')] }),
      award('a7', 'Workbook award', { source: 'QRU SPA Workbook', atQru: true, attributedAmount: 70000, status: 'Awarded', faculty: [role('f1', 'Ada Stone')] }),
      award('a8', 'Hand-entered award', { source: 'Manual / verified source', manual: true, awardAmount: 1000, status: 'Active' }),
      award('a9', 'Bridge fatigue models', { sponsor: '', agency: 'NIH', source: 'NIH reporter (fixture)', awardAmount: 120000, attributedAmount: 500000,
        faculty: [role('f4', 'Di Lane')] }),
      award('a10', 'Bridge sensing', { status: 'Current', startDate: '2019-01-01', endDate: '2023-12-31', faculty: [role('f4', 'Di Lane'), role('f3', 'Cy Park', 'Co-PI')] }),
    ],
    fundedProjectSources: [
      { id: 'nsf-awards', name: 'NSF Awards', status: 'OK', lastChecked: NOW, lastSuccess: NOW },
      { id: 'nih-reporter', name: 'NIH RePORTER', status: 'OK', lastChecked: NOW, lastSuccess: NOW },
    ],
    news: [
      { id: 'n1', title: 'NSF robotics forecast', source: 'NSF News', category: 'Forecasted opportunity', signalStrength: 80, forecasted: true,
        url: 'https://example.org/n1', facultyMatches: [{ facultyId: 'f1', name: 'Ada Stone', score: 70 }] },
      { id: 'n2', title: 'QRU wins grid award', source: 'QRU News', category: 'University news', signalStrength: 40, url: 'https://example.org/n2' },
      { id: 'n3', title: 'Ocean data call', source: 'NOAA', category: 'Agency letter', signalStrength: 72, priority: true, url: 'https://example.org/n3' },
    ],
    lastOpportunityRefresh: NOW,
    lastExpertiseRefresh: NOW,
    lastFundedProjectRefresh: NOW,
    fundedProjectRefreshStatus: 'COMPLETE',
    lastNewsRefresh: NOW,
    lastScoringRun: NOW,
  };
}

// The first sheet's title (or name) column, row 4 on: one per record.
function firstSheetTitles(file, column) {
  const script = 'import sys, json, openpyxl\nws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]\n' +
    'print(json.dumps([row[int(sys.argv[2])] for row in ws.iter_rows(min_row=4, values_only=True)]))';
  return JSON.parse(execFileSync(PYTHON, ['-c', script, file, String(column)], { encoding: 'utf8' }));
}

// The view's filters, as a row of the table gives them: pickers by id with
// their chosen values, other controls by id with a value, and the Past
// Recipient chip.
async function setView(page, tab, row) {
  await page.evaluate(([tab, row]) => {
    const setValue = (id, value) => {
      byId(id).value = value;
    };
    if (tab === 'opportunities') {
      clearFilters();
      PAST_RECIPIENT_ONLY = Boolean(row.pastRecipient);
    } else if (tab === 'funded-projects') {
      for (const id of ['fundQ', 'fundYear', 'fundAmountMin', 'fundSource', 'fundCollege', 'fundFaculty', 'fundSponsor', 'fundStatus']) setValue(id, '');
      restoreMulti('fundInst', []);
      restoreMulti('fundDept', []);
      populateFundedProjectFilters();
    }
    for (const [id, values] of Object.entries(row.pickers || {})) {
      restoreMulti(id, values);
      hierarchyFilterChanged(id);
    }
    for (const [id, value] of Object.entries(row.controls || {})) {
      setValue(id, value);
      byId(id).dispatchEvent(new Event(byId(id).tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
    }
    // Drawn now: the searches redraw after a pause.
    ({ opportunities: renderOpps, 'funded-projects': () => renderFundedProjects(true), people: () => renderPeople(true), news: renderNews })[tab]();
  }, [tab, row]);
}

// What the view shows: its count and the titles of its cards in order; the
// workbook's column of those titles.
const VIEWS = {
  opportunities: { count: '#oppCount', titles: '#opplist .oppCard h3', column: 0 },
  'funded-projects': { count: '#fundCount', titles: '#fundList .fundCard h3', column: 1 },
  people: { count: '#facultySearchCount', titles: null, column: 0 },
  news: { count: '#newsSearchCount', titles: '#newsgrid .newsCard h3', column: 0 },
};

async function shownView(page, tab) {
  const view = VIEWS[tab];
  const count = Number((await page.textContent(view.count)).match(/^\d+/)[0]);
  const titles = view.titles ? await page.$$eval(view.titles, (hs) => hs.map((x) => x.textContent)) : null;
  return { count, titles };
}

async function exportedTitles(page, tab, dir, name) {
  const downloading = page.waitForEvent('download');
  await page.click(`#${tab} [data-export-gate="${tab}"][data-export-mode=""], #${tab} [data-export-tab="${tab}"]`);
  const download = await downloading;
  const file = path.join(dir, name + '.xlsx');
  await download.saveAs(file);
  return { titles: firstSheetTitles(file, VIEWS[tab].column), query: new URL(download.url()).search };
}

// [tab, name, filters]
const ROWS = [
  ['opportunities', 'the home institution', { pickers: { institutionFilter: ['qru'] } }],
  ['opportunities', 'every institution, closed included', { pickers: { institutionFilter: [] }, controls: { closedFilter: 'all' } }],
  ['opportunities', 'three departments', { pickers: { institutionFilter: [], deptFilter: ['me', 'ce', 'bio'] } }],
  ['opportunities', 'the other institution by fit', { pickers: { institutionFilter: ['nfu'] }, controls: { sortFilter: 'fit' } }],
  ['opportunities', 'a college and a source record search', { pickers: { institutionFilter: [] }, controls: { collegeFilter: 'eng', q: 'usda-77' } }],
  ['opportunities', 'due within ten days by the preliminary date', { pickers: { institutionFilter: [] }, controls: { dueFilter: '10' } }],
  ['opportunities', 'past recipients only, closed included', { pickers: { institutionFilter: [] }, pastRecipient: true, controls: { closedFilter: 'all' } }],
  ['opportunities', 'a tag in another case, by team fit', { pickers: { institutionFilter: [] }, controls: { tagFilter: 'Robotics', sortFilter: 'team' } }],
  ['opportunities', 'several sources, newest first', { pickers: { institutionFilter: [] }, controls: { prelimFilter: 'dup', sortFilter: 'new' } }],
  ['opportunities', 'closed only, by amount', { pickers: { institutionFilter: [] }, controls: { closedFilter: 'closed', sortFilter: 'amount' } }],
  ['opportunities', 'an agency word, fit 75 and more', { pickers: { institutionFilter: [] }, controls: { q: 'doe', fitFilter: '75' } }],
  ['opportunities', 'priority, $500K and more', { pickers: { institutionFilter: [] }, controls: { priorityFilter: 'priority', awardFilter: '500000' } }],
  ['funded-projects', 'the home institution', { pickers: { fundInst: ['qru'] } }],
  ['funded-projects', 'active NIH awards', { pickers: { fundInst: [] }, controls: { fundStatus: 'active', fundSponsor: 'NIH' } }],
  ['funded-projects', 'every institution, active first', { pickers: { fundInst: [] } }],
  ['funded-projects', 'three departments', { pickers: { fundInst: [], fundDept: ['me', 'ce', 'bio'] } }],
  ['funded-projects', 'inactive', { pickers: { fundInst: [] }, controls: { fundStatus: 'inactive' } }],
  ['funded-projects', 'status unknown', { pickers: { fundInst: [] }, controls: { fundStatus: 'unknown' } }],
  ['funded-projects', 'a year inside a span and a minimum', { pickers: { fundInst: [] }, controls: { fundYear: '2021', fundAmountMin: '100000' } }],
  ['funded-projects', 'a college and a person', { pickers: { fundInst: [] }, controls: { fundCollege: 'eng', fundFaculty: 'f3' } }],
  ['funded-projects', 'an abstract word and a source', { pickers: { fundInst: [] }, controls: { fundQ: 'underwater', fundSource: 'NIH reporter (fixture)' } }],
  ['people', 'everybody', { controls: { facultySearch: '' } }],
  ['people', 'a topic', { controls: { facultySearch: 'soft matter' } }],
  ['people', 'a deleted topic', { controls: { facultySearch: 'quantum' } }],
  ['people', 'a publication and a department', { controls: { facultySearch: 'grippers mechanical' } }],
  ['news', 'every signal', { controls: { newsFilter: '', newsSearch: '' } }],
  ['news', 'forecasts with a match', { controls: { newsFilter: 'Forecasted opportunity', newsSearch: 'ada' } }],
  ['news', 'funding-heavy', { controls: { newsFilter: 'funding', newsSearch: '' } }],
];

test('Export Current View holds what each view shows', { skip }, async (t) => {
  const program = await startProgram({ state: fixtureState() });
  const browser = await h.launchBrowser();
  const dir = h.tempDir('orvanta-export-view-');
  t.after(async () => {
    await browser.close();
    await program.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const { page, errors } = await h.openLocalPage(browser);
  // The program marks a fixture's matching pending; the page is shown it current.
  await h.changeStateReplies(page, (state) => {
    state.matchingPending = false;
  });
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.opportunities || []).length > 0);

  let tab = '';
  for (const [rowTab, name, row] of ROWS) {
    await t.test(`${rowTab}: ${name}`, async () => {
      if (rowTab !== tab) {
        tab = rowTab;
        await page.click(`button[data-tab="${tab}"]`);
        await page.waitForSelector(`#${tab}.active`);
      }
      await setView(page, tab, row);
      const shown = await shownView(page, tab);
      const exported = await exportedTitles(page, tab, dir, `${tab}-${ROWS.findIndex((r) => r[1] === name && r[0] === tab)}`);
      assert.equal(exported.titles.length, shown.count, `${shown.count} shown, ${exported.titles.length} exported (${exported.query})`);
      if (shown.titles) assert.deepEqual(exported.titles, shown.titles, exported.query);
    });
  }
  assert.deepEqual(errors, []);
});
