'use strict';
// The Faculty tab's roster in Chromium against the built program: the search
// and its count line, the audit figures, add / edit / toggle / delete at every
// level of the hierarchy as the program stores them, and the workbook import
// (built with python3-openpyxl from the program's own template).

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath, '/usr/bin/python3'].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const NOW = new Date().toISOString();
// The packaged QRU college and departments are tombstoned, so the tree holds
// only the fixture's people; the built-in QRU institution stays.
const PACKAGED_DEPTS = ['bae', 'cee', 'che', 'cm', 'cse', 'dmae', 'ece', 'mie', 'news', 'pete'].map((d) => 'qru-eng-' + d);

const person = (id, name, collegeId, departmentId, extra = {}) => ({ id, name, collegeId, departmentId, enabled: true, ...extra });

function fixtureState() {
  return {
    version: '2.2.86',
    institutions: [
      { id: 'qru', name: 'QRU', enabled: true, builtIn: true },
      { id: 'gulf', name: 'Gulf Institute', enabled: true, manual: true },
    ],
    colleges: [
      { id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true },
      { id: 'sci', institutionId: 'qru', name: 'College of Science', enabled: true },
      { id: 'marine', institutionId: 'gulf', name: 'Marine College', enabled: true, manual: true },
    ],
    departments: [
      { id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true },
      { id: 'ee', collegeId: 'eng', name: 'Electrical Engineering', enabled: true },
      { id: 'bio', collegeId: 'sci', name: 'Biology', enabled: true },
      { id: 'reefs', collegeId: 'marine', name: 'Reef Studies', enabled: true, manual: true },
    ],
    faculty: [
      person('f1', 'Ada Stone', 'eng', 'me', {
        title: 'Professor', research: 'Soft robotics for field work',
        expertise: {
          status: 'VERIFIED', summary: 'Soft actuators and legged robots in rough terrain.', validatedAt: NOW,
          topics: [
            { name: 'Soft robotics', source: 'OpenAlex', sourceKey: 'oa:1' },
            { name: 'Legged locomotion', source: 'OpenAlex', sourceKey: 'oa:2' },
            { name: 'Field robots', source: 'OpenAlex', sourceKey: 'oa:3' },
            { name: 'Hydrogels', source: 'Crossref', sourceKey: 'cr:1' },
            { name: "Alzheimer's disease", source: 'Crossref', sourceKey: 'cr:2' },
          ],
        },
      }),
      person('f2', 'Cy Park', 'eng', 'ee', { roleClass: 'faculty', research: 'Power electronics', expertise: { status: 'IDENTITY REVIEW' } }),
      person('f3', 'Bo Lee', 'sci', 'bio', { title: 'Associate Professor', research: 'Soft tissue mechanics', userEdited: true, expertise: { status: 'PARTIAL' } }),
      person('f4', 'Zoe Reef', 'marine', 'reefs', { title: 'Lecturer', research: 'Coral reef robotics', manual: true }),
      // Its college and department are gone: counted, searchable, in no branch.
      person('f5', 'Orin Loose', 'gone', 'gone-dept', { research: 'Soft robotics swarms' }),
    ],
    deletedCollegeIds: ['qru-eng'],
    deletedDepartmentIds: PACKAGED_DEPTS,
    lastExpertiseRefresh: '2026-12-01T08:30:00Z',
    matchingStatus: 'Current',
  };
}

async function openFacultyTab(page, url) {
  await page.goto(url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.faculty || []).length > 0);
  await page.click('button[data-tab="people"]');
  await page.waitForSelector('#peopleTree .rosterLevel');
}

// The heading of a level, found by its exact name.
const levelHead = (page, type, name) =>
  page.locator(`.rosterLevel.${type} > .rosterHead`, { has: page.locator('.rosterName', { hasText: new RegExp(`^${name}$`) }) });
const card = (page, name) => page.locator('.rosterCard', { has: page.locator('.rosterCardName', { hasText: new RegExp(`^${name}$`) }) });
const treeNames = (page, type) => page.$$eval(`.rosterLevel.${type} > .rosterHead .rosterName`, (ns) => ns.map((n) => n.textContent));
const cardNames = (page) => page.$$eval('.rosterCardName', (ns) => ns.map((n) => n.textContent));
const statTexts = (page, id) => page.$$eval(`#${id} .stat`, (ss) => ss.map((s) => s.querySelector('b').textContent + ' ' + s.querySelector('span').textContent));

// The record of a list in the page's copy of the state, by name.
const stored = (page, list, name) => page.evaluate(([list, name]) => (globalThis.DATA.state[list] || []).find((r) => r.name === name) || null, [list, name]);
const waitStored = (page, list, name, test) =>
  page.waitForFunction(([list, name, test]) => {
    const r = (globalThis.DATA.state[list] || []).find((x) => x.name === name) || null;
    return new Function('r', 'return ' + test)(r);
  }, [list, name, test]);

async function search(page, text) {
  await page.fill('#facultySearch', text);
  await page.waitForFunction((t) => FACULTY_SEARCH === t && !Object.keys(SEARCH_TIMERS).includes('faculty'), text);
  // The debounced redraw runs in the next animation frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

test('the Faculty roster against the program', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  await openFacultyTab(page, program.url);

  await t.test('the tree in state order, its badges, counts and the audit figures', async () => {
    assert.deepEqual(await treeNames(page, 'institution'), ['QRU', 'Gulf Institute']);
    assert.deepEqual(await treeNames(page, 'college'), ['College of Engineering', 'College of Science', 'Marine College']);
    assert.deepEqual(await cardNames(page), ['Ada Stone', 'Cy Park', 'Bo Lee', 'Zoe Reef']);
    assert.match(await levelHead(page, 'institution', 'QRU').textContent(), /BUILT IN.*3 faculty\/researchers/);
    assert.match(await levelHead(page, 'institution', 'Gulf Institute').textContent(), /MANUAL.*1 faculty\/researchers/);
    await h.eventually(() => page.textContent('#facultySearchCount'), '5 faculty/researchers');
    // The person without a college counts here, and in no branch.
    assert.deepEqual(await statTexts(page, 'peopleAudit'),
      ['5 Faculty and researchers', '2 Institutions', '4 Packaged / built-in people', '1 Manual / imported people']);
    assert.deepEqual(await statTexts(page, 'expertiseAudit'), [
      '1 Verified scholarly identities', '1 Partial evidence profiles', '1 Identity review needed', '1 Individually validated',
      'Current Matching status', '2026-12-01 08:30:00 Last usable scholarly refresh',
    ]);
    const ada = card(page, 'Ada Stone');
    assert.deepEqual(await ada.locator('.badge').allTextContents(), ['VERIFIED', 'PACKAGED QRU ROSTER']);
    await h.eventuallyMatches(() => ada.locator('.badge').first().getAttribute('class'), /good/);
    await h.eventually(() => ada.locator('.rosterCardSummary').textContent(), 'Soft actuators and legged robots in rough terrain.');
    // The card's topic preview: two of each provider, without controls.
    assert.deepEqual(await ada.locator('.topicBubble .topicName').allTextContents(),
      ['Soft robotics', 'Legged locomotion', 'Hydrogels', "Alzheimer's disease"]);
    await h.eventually(() => ada.locator('.topicBubble button').count(), 0);
    assert.deepEqual(await card(page, 'Cy Park').locator('.badge').allTextContents(), ['IDENTITY REVIEW', 'PACKAGED QRU ROSTER']);
    assert.equal(await card(page, 'Cy Park').locator('.rosterCardTitle').textContent(), 'faculty');
    assert.deepEqual(await card(page, 'Bo Lee').locator('.badge').allTextContents(), ['PARTIAL', 'USER UPDATED']);
    assert.deepEqual(await card(page, 'Zoe Reef').locator('.badge').allTextContents(), ['NOT PROFILED', 'MANUAL']);
    await h.eventuallyMatches(() => page.textContent('#openAlexKeyStatus'), /^OpenAlex disabled\. Add a valid key to enable OpenAlex or Both\.Crossref: 0 matched · 0 no match · 5 unchecked\/stale\.$/);
    // With a key: both providers' counts; a search-only redraw leaves the line.
    const keyLine = await page.evaluate(() => {
      Object.assign(DATA, { openAlexConfigured: true, openAlexProfiles: 3, openAlexNoMatch: 1, openAlexMissing: 2 });
      renderPeople();
      const text = byId('openAlexKeyStatus').textContent;
      DATA.openAlexConfigured = false;
      renderPeople(true);
      return [text, byId('openAlexKeyStatus').textContent];
    });
    const withKey = 'OpenAlex key configured and active. 3 matched · 1 no match · 2 unchecked/stale.Crossref: 0 matched · 0 no match · 5 unchecked/stale.';
    assert.deepEqual(keyLine, [withKey, withKey]);
    await page.evaluate(() => renderPeople());
    await h.saveScreenshot(page, 'faculty-roster-light');
    await page.evaluate(() => applyTheme('dark', false));
    await h.saveScreenshot(page, 'faculty-roster-dark');
    await page.evaluate(() => applyTheme('light', false));
  });

  await t.test('a card opens the person window, except from its switch and buttons', async () => {
    const ada = card(page, 'Ada Stone');
    await ada.locator('.rosterCardSummary').click();
    await page.waitForSelector('#modal.show [data-person-window="f1"]');
    await page.evaluate(() => closeModal());
    await ada.locator('[data-roster-action="validate-faculty"]').click();
    await h.eventually(() => page.textContent('#modal.show h2'), 'Validate Ada Stone');
    await page.evaluate(() => closeModal());
    await ada.locator('[data-roster-action="edit-faculty"]').click();
    await h.eventually(() => page.textContent('#modal.show h2'), 'Update faculty');
    await h.eventually(() => page.inputValue('#editFacName'), 'Ada Stone');
    // Cancel goes back to the person window.
    await page.click('#modal [data-roster-action="open-faculty"]');
    await page.waitForSelector('#modal.show [data-person-window="f1"]');
    await page.evaluate(() => closeModal());
  });

  await t.test('a two-word search hides branches without a match and switches the count line', async () => {
    await search(page, '  Soft   ROBOTICS ');
    // Orin matches too: counted, though in no branch.
    await h.eventually(() => page.textContent('#facultySearchCount'), '2 of 5 faculty/researchers shown');
    assert.deepEqual(await treeNames(page, 'institution'), ['QRU']);
    assert.deepEqual(await treeNames(page, 'college'), ['College of Engineering']);
    assert.deepEqual(await treeNames(page, 'department'), ['Mechanical Engineering']);
    assert.deepEqual(await cardNames(page), ['Ada Stone']);
    assert.match(await levelHead(page, 'institution', 'QRU').textContent(), /1 shown · 3 total/);
    assert.match(await levelHead(page, 'college', 'College of Engineering').textContent(), /1 shown · 2 total/);
    // The current view's export carries the search.
    const download = page.waitForEvent('download');
    await page.click('#people [data-export-mode=""]');
    assert.match((await download).url(), /\/api\/export-xlsx\?tab=people&q=\+\+Soft\+\+\+ROBOTICS\+$/);
    // Hierarchy names are searchable from the first load on.
    await search(page, 'gulf coral');
    assert.deepEqual(await cardNames(page), ['Zoe Reef']);
    assert.deepEqual(await treeNames(page, 'department'), ['Reef Studies']);
    await search(page, 'soft zebra');
    await h.eventually(() => page.textContent('#peopleTree'), 'No faculty or researchers match “soft zebra”.');
    await h.eventually(() => page.textContent('#facultySearchCount'), '0 of 5 faculty/researchers shown');
    await page.click('#facultySearchClear');
    await h.eventually(() => page.inputValue('#facultySearch'), '');
    await h.eventually(() => page.evaluate(() => document.activeElement.id), 'facultySearch');
    assert.deepEqual(await cardNames(page), ['Ada Stone', 'Cy Park', 'Bo Lee', 'Zoe Reef']);
  });

  await t.test('the add forms check their fields before posting', async () => {
    const cases = [
      ['add-institution', 'Enter an institution name.'],
      ['add-college', 'Choose an institution and enter a college name.'],
      ['add-department', 'Choose a college and enter a department name.'],
      ['add-faculty', 'Choose a department and enter a name.'],
    ];
    const posted = [];
    page.on('request', (r) => r.method() === 'POST' && r.url().includes('/api/add-') && posted.push(r.url()));
    for (const [action, message] of cases) {
      dialogs.length = 0;
      await page.click(`[data-roster-action="${action}"]`);
      await h.waitFor(() => dialogs.length > 0, { what: action });
      assert.deepEqual(dialogs, [message], action);
    }
    assert.deepEqual(posted, []);
    // A refusal of the program is alerted with the level's label.
    await page.route('**/api/add-institution', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'name taken' }));
    dialogs.length = 0;
    await page.fill('#newInstitutionName', 'QRU');
    await page.click('[data-roster-action="add-institution"]');
    await h.waitFor(() => dialogs.length > 0);
    assert.deepEqual(dialogs, ['Add institution failed: name taken']);
    await h.eventually(() => page.inputValue('#newInstitutionName'), 'QRU', { what: 'a refused form keeps its text' });
    await page.unroute('**/api/add-institution');
    await page.fill('#newInstitutionName', '');
  });

  await t.test('a name written to read backwards is refused by the program', async () => {
    // A right-to-left override shows "Quarry evil" as "Quarry live".
    dialogs.length = 0;
    await page.fill('#newInstitutionName', 'Quarry \u202Eevil');
    await page.click('[data-roster-action="add-institution"]');
    await h.waitFor(() => dialogs.length > 0);
    assert.equal(dialogs.length, 1);
    assert.match(dialogs[0], /^Add institution failed: Name must not contain control characters\s*$/);
    assert.equal(await stored(page, 'institutions', 'Quarry \u202Eevil'), null);
    await page.fill('#newInstitutionName', '');
  });

  await t.test('add, edit, toggle and delete at every level persist in the program', async () => {
    // Add: each level under the one added before.
    await page.fill('#newInstitutionName', '  Harbor Lab ');
    await page.fill('#newInstitutionURL', 'https://harbor.example');
    await page.click('[data-roster-action="add-institution"]');
    await waitStored(page, 'institutions', 'Harbor Lab', 'r !== null');
    await h.eventually(() => page.inputValue('#newInstitutionName'), '');
    const harbor = (await stored(page, 'institutions', 'Harbor Lab')).id;
    await page.selectOption('#newCollegeInstitution', harbor);
    await page.fill('#newCollegeName', 'Ocean College');
    await page.click('[data-roster-action="add-college"]');
    await waitStored(page, 'colleges', 'Ocean College', 'r !== null');
    const ocean = (await stored(page, 'colleges', 'Ocean College')).id;
    await h.eventually(() => page.$eval(`#newDeptCollege option[value="${ocean}"]`, (o) => o.textContent), 'Harbor Lab · Ocean College');
    await page.selectOption('#newDeptCollege', ocean);
    await page.fill('#newDeptName', 'Tides');
    await page.fill('#newDeptResearchURL', 'https://harbor.example/tides');
    await page.click('[data-roster-action="add-department"]');
    await waitStored(page, 'departments', 'Tides', 'r !== null');
    const tides = (await stored(page, 'departments', 'Tides')).id;
    await page.selectOption('#personCollege', ocean);
    await h.eventually(() => page.$$eval('#personDept option', (os) => os.map((o) => o.value)), [tides]);
    await page.fill('#personName', 'Tia Wave');
    await page.fill('#personTitle', 'Research Scientist');
    await page.fill('#personEmail', 'tia@harbor.example');
    await page.click('[data-roster-action="add-faculty"]');
    await waitStored(page, 'faculty', 'Tia Wave', 'r !== null');
    await h.eventually(() => page.inputValue('#personName'), '');
    await h.eventually(() => page.inputValue('#personEmail'), '');
    await page.waitForSelector('.rosterCardName:text-is("Tia Wave")');
    assert.match(await levelHead(page, 'institution', 'Harbor Lab').textContent(), /MANUAL.*1 faculty\/researchers/);

    // Edit: every window, prefilled, saved with new values.
    await levelHead(page, 'institution', 'Harbor Lab').locator('[data-roster-action="edit-institution"]').click();
    await h.eventually(() => page.inputValue('#editInstitutionURL'), 'https://harbor.example');
    await page.fill('#editInstitutionName', 'Harbor Laboratory');
    await page.click('[data-roster-action="save-institution"]');
    await waitStored(page, 'institutions', 'Harbor Laboratory', 'r !== null');
    await page.waitForSelector('#modal:not(.show)', { state: 'attached' });

    await levelHead(page, 'college', 'Ocean College').locator('[data-roster-action="edit-college"]').click();
    await h.eventually(() => page.inputValue('#editCollegeInstitution'), harbor);
    await page.fill('#editCollegeName', 'School of the Ocean');
    await page.fill('#editCollegeURL', 'https://harbor.example/ocean');
    await page.click('[data-roster-action="save-college"]');
    await waitStored(page, 'colleges', 'School of the Ocean', 'r !== null');

    await levelHead(page, 'department', 'Tides').locator('[data-roster-action="edit-department"]').click();
    await h.eventually(() => page.inputValue('#editDeptCollege'), ocean);
    await h.eventually(() => page.inputValue('#editDeptResearchURL'), 'https://harbor.example/tides');
    await page.fill('#editDeptName', '');
    dialogs.length = 0;
    await page.click('[data-roster-action="save-department"]');
    await h.waitFor(() => dialogs.length > 0);
    assert.deepEqual(dialogs, ['Department name is required.']);
    await page.fill('#editDeptName', 'Tides and Currents');
    await page.click('[data-roster-action="save-department"]');
    await waitStored(page, 'departments', 'Tides and Currents', 'r !== null');

    await card(page, 'Tia Wave').locator('[data-roster-action="edit-faculty"]').click();
    await h.eventually(() => page.inputValue('#editFacDept'), tides);
    await h.eventually(() => page.inputValue('#editFacEmail'), 'tia@harbor.example');
    await page.fill('#editFacTitle', 'Senior Research Scientist');
    await page.fill('#editFacResearch', 'Tidal energy');
    await page.uncheck('#editFacEnabled');
    await page.click('[data-roster-action="save-faculty"]');
    await waitStored(page, 'faculty', 'Tia Wave', 'r && r.title === "Senior Research Scientist" && r.enabled === false');

    // Toggle: every level's switch posts at once.
    await levelHead(page, 'department', 'Tides and Currents').locator('input[data-roster-toggle]').uncheck();
    await waitStored(page, 'departments', 'Tides and Currents', 'r.enabled === false');
    await levelHead(page, 'college', 'School of the Ocean').locator('input[data-roster-toggle]').uncheck();
    await waitStored(page, 'colleges', 'School of the Ocean', 'r.enabled === false');
    await levelHead(page, 'institution', 'Harbor Laboratory').locator('input[data-roster-toggle]').uncheck();
    await waitStored(page, 'institutions', 'Harbor Laboratory', 'r.enabled === false');
    await card(page, 'Cy Park').locator('input[data-roster-toggle]').uncheck();
    await waitStored(page, 'faculty', 'Cy Park', 'r.enabled === false');
    // A refused switch alerts and is drawn back to the stored value.
    await page.route('**/api/toggle', (route) => route.fulfill({ status: 500, contentType: 'text/plain', body: 'disk full' }));
    dialogs.length = 0;
    await card(page, 'Ada Stone').locator('input[data-roster-toggle]').click();
    await h.waitFor(() => dialogs.length > 0);
    assert.deepEqual(dialogs, ['Could not update selection: disk full']);
    await page.waitForFunction(() => document.querySelector('.rosterCard[data-roster-open="f1"] input[data-roster-toggle]').checked);
    await page.unroute('**/api/toggle');
    // Clicking the switches opened nothing.
    assert.ok(!(await page.$('#modal.show')));

    // After a reload the program still has every change.
    await page.reload();
    await openFacultyTab(page, program.url);
    assert.deepEqual(
      [await stored(page, 'institutions', 'Harbor Laboratory'), await stored(page, 'colleges', 'School of the Ocean'),
        await stored(page, 'departments', 'Tides and Currents')].map((r) => [r.manual, r.enabled]),
      [[true, false], [true, false], [true, false]]);
    assert.equal((await stored(page, 'institutions', 'Harbor Laboratory')).rootUrl, 'https://harbor.example');
    assert.equal((await stored(page, 'colleges', 'School of the Ocean')).rootUrl, 'https://harbor.example/ocean');
    const tia = await stored(page, 'faculty', 'Tia Wave');
    assert.deepEqual([tia.departmentId, tia.collegeId, tia.title, tia.research, tia.enabled],
      [tides, ocean, 'Senior Research Scientist', 'Tidal energy', false]);
    assert.equal((await stored(page, 'faculty', 'Cy Park')).enabled, false);
    assert.equal(await card(page, 'Cy Park').locator('input[data-roster-toggle]').isChecked(), false);

    // Delete: bottom up, each confirmed with its cascade warning.
    dialogs.length = 0;
    await card(page, 'Tia Wave').locator('[data-roster-action="delete-faculty"]').click();
    await waitStored(page, 'faculty', 'Tia Wave', 'r === null');
    await levelHead(page, 'department', 'Tides and Currents').locator('[data-roster-action="delete-department"]').click();
    await waitStored(page, 'departments', 'Tides and Currents', 'r === null');
    await levelHead(page, 'college', 'Marine College').locator('[data-roster-action="delete-college"]').click();
    await waitStored(page, 'colleges', 'Marine College', 'r === null');
    await levelHead(page, 'institution', 'Harbor Laboratory').locator('[data-roster-action="delete-institution"]').click();
    await waitStored(page, 'institutions', 'Harbor Laboratory', 'r === null');
    assert.deepEqual(dialogs, [
      'Delete Tia Wave from ORVANTA? This removal will persist in the local roster.',
      'Delete Tides and Currents and ALL faculty beneath it? This is a cascading delete.',
      'Delete Marine College and ALL departments and faculty beneath it? This is a cascading delete.',
      'Delete Harbor Laboratory and ALL colleges, departments, and faculty beneath it? This is a cascading delete.',
    ]);
    await page.reload();
    await openFacultyTab(page, program.url);
    const left = await page.evaluate(() => ['institutions', 'colleges', 'departments', 'faculty'].map((l) => globalThis.DATA.state[l].map((r) => r.name)));
    assert.deepEqual(left, [
      ['QRU', 'Gulf Institute'],
      ['College of Engineering', 'College of Science'],
      ['Mechanical Engineering', 'Electrical Engineering', 'Biology'],
      ['Ada Stone', 'Cy Park', 'Bo Lee', 'Orin Loose'],
    ]);
    assert.deepEqual(await treeNames(page, 'college'), ['College of Engineering', 'College of Science']);
  });

  assert.deepEqual(errors, []);
});

// Fills the program's template (argv[1]) with the rows of argv[3] below its
// headers and saves it as argv[2].
const FILL_TEMPLATE = `import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Faculty Import"]
for i, values in enumerate(json.loads(sys.argv[3])):
    for j, v in enumerate(values):
        ws.cell(row=4 + i, column=1 + j, value=v)
wb.save(sys.argv[2])
`;

// Institution, its URL, college, its URL, department, directory URL, research
// URL, name, title, e-mail, profile URL, research, include in matching.
const importRow = (name, email) =>
  ['Gulf Institute', '', 'Marine College', '', 'Tide Studies', '', '', name, 'Professor', email, '', 'Coastal tides', 'Yes'];

async function buildWorkbook(programURL, dir, name, rows) {
  const template = path.join(dir, 'template.xlsx');
  if (!fs.existsSync(template)) {
    const reply = await fetch(programURL + '/api/faculty-import-template');
    assert.equal(reply.status, 200);
    fs.writeFileSync(template, Buffer.from(await reply.arrayBuffer()));
    fs.writeFileSync(path.join(dir, 'fill.py'), FILL_TEMPLATE);
  }
  const out = path.join(dir, name);
  execFileSync('/usr/bin/python3', [path.join(dir, 'fill.py'), template, out, JSON.stringify(rows)]);
  return out;
}

async function jobIdle(programURL) {
  await h.waitFor(async () => !(await (await fetch(programURL + '/api/progress')).json()).progress?.running, { what: 'the job to end' });
}

test('the faculty workbook import against the program', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  const dir = h.tempDir('orvanta-faculty-import-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  await openFacultyTab(page, program.url);
  const status = async () => [await page.getAttribute('#facultyImportResult', 'class'), await page.textContent('#facultyImportResult')];

  await t.test('without a file the import only alerts', async () => {
    dialogs.length = 0;
    await page.click('#facultyImportBtn');
    await h.waitFor(() => dialogs.length > 0);
    assert.deepEqual(dialogs, ['Choose an .xlsx file first.']);
  });

  await t.test('the same workbook twice: imported, then "already imported"', async () => {
    const workbook = await buildWorkbook(program.url, dir, 'two.xlsx', [importRow('Ula Tide', 'ula@gulf.edu'), importRow('Vic Swell', '')]);
    await page.setInputFiles('#facultyImportFile', workbook);
    await page.click('#facultyImportBtn');
    await page.waitForSelector('#modal.show .importComplete');
    assert.deepEqual(await status(), ['facultyImportStatus show success',
      'Import completed successfully: 2 new faculty · 0 updated · 0 already imported/up to date · 0 institutions added · 0 colleges added · 1 departments added.']);
    await h.eventually(() => page.inputValue('#facultyImportFile'), '');
    await h.eventuallyMatches(() => page.textContent('#modal .importComplete'), /ORVANTA validated the workbook and completed the import without a problem\./);
    await h.eventuallyMatches(() => page.textContent('#modal .importComplete'), /Hierarchy: 1 institution\/college\/department record\(s\) added · 0 hierarchy record\(s\) updated\./);
    await h.saveScreenshot(page, 'faculty-import-complete');
    await page.click('#modal [data-roster-action="close-window"]');
    await page.waitForSelector('.rosterCardName:text-is("Ula Tide")');
    // The import started matching for the new people; a second import waits for it.
    await jobIdle(program.url);

    await page.setInputFiles('#facultyImportFile', workbook);
    await page.click('#facultyImportBtn');
    await page.waitForFunction(() => /info/.test(document.getElementById('facultyImportResult').className));
    assert.deepEqual(await status(), ['facultyImportStatus show info',
      'Already imported and up to date: 2 faculty records are already in ORVANTA. Import completed successfully; no changes were needed.']);
    await page.waitForSelector('#modal.show .importComplete');
    assert.match(await page.textContent('#modal .importComplete'),
      /Everything in this workbook was already imported and is up to date\. No new records were needed\./);
    await h.eventually(() => page.$$eval('#modal .importComplete .stat b', (bs) => bs.map((b) => b.textContent)), ['2', '0', '0', '2']);
    await page.click('#modal [data-roster-action="close-window"]');
  });

  await t.test('a bad e-mail rejects the whole workbook with the validation list', async () => {
    await jobIdle(program.url);
    const before = await page.evaluate(() => globalThis.DATA.state.faculty.length);
    const workbook = await buildWorkbook(program.url, dir, 'bad.xlsx', [importRow('Wes Wave', 'wes@gulf.edu'), importRow('Xan Foam', 'not-an-email')]);
    await page.setInputFiles('#facultyImportFile', workbook);
    dialogs.length = 0;
    await page.click('#facultyImportBtn');
    await page.waitForSelector('#facultyImportResult.error li');
    // The problems are listed in the page, one per line; no alert.
    await h.eventually(() => page.textContent('#facultyImportResult b'), 'Import rejected. No changes were made.');
    const problems = await page.$$eval('#facultyImportResult li', (li) => li.map((x) => x.textContent));
    assert.equal(problems.length, 1);
    assert.match(problems[0], /Faculty Email/);
    assert.deepEqual(dialogs, []);
    await h.saveScreenshot(page, 'faculty-import-refused');
    await page.evaluate(() => load());
    await h.eventually(() => page.evaluate(() => globalThis.DATA.state.faculty.length), before);
    assert.equal(await page.$('.rosterCardName:text-is("Wes Wave")'), null);
  });

  assert.deepEqual(errors, []);
});
