'use strict';
// The funded-project editor in Chromium against the built program: an edit
// stores only what the user gave. Inputs the browser cannot read are refused
// beside their field and nothing is sent; a stored date a date box cannot
// show stays as it is; the program's refusals name the fields as the form
// labels them. Every case reads the stored award back through the API.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const AMOUNTS = [
  ['awardAmount', 'Award amount ($)'],
  ['attributedAmount', 'QRU / attributable amount ($)'],
  ['latestFYAmount', 'Latest-year amount ($)'],
];
const DATES = [
  ['startDate', 'Start date'],
  ['endDate', 'End date'],
];
// Dates the ledger keeps as text, which a date box cannot show.
const TEXT_DATES = ['2024', 'FY2025', '07/2024', '2024-07', 'TBD', '2024-02-30'];

const link = { facultyId: 'f1', facultyName: 'Ada Stone', role: 'PI', confidence: 90, matchBasis: 'Roster' };

function award(id, fields) {
  return {
    id, title: 'Award ' + id, sponsor: 'National Science Foundation', agency: 'NSF', program: 'Robotics',
    source: 'NSF awards (fixture)', institutionId: 'qru', awardNumber: id.replace(/\D/g, '') || '2400001', faculty: [link], ...fields,
  };
}

function fixtureState() {
  const verified = award('verified-1', {
    awardAmount: 1001055, attributedAmount: 70000, latestFYAmount: 12000, startDate: '2024-07-01', endDate: '2030-03-10', status: 'Active',
  });
  // Text dates, a status the list does not offer and no organisation: an
  // edit of the program keeps them all.
  const texts = TEXT_DATES.map((text, i) => award('text-date-' + i, {
    awardAmount: 5000 + i, startDate: text, endDate: TEXT_DATES[(i + 1) % TEXT_DATES.length], status: 'Awarded', organization: '',
  }));
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true }],
    departments: [{ id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true }],
    faculty: [{ id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', enabled: true }],
    fundedProjects: [verified, ...texts],
  };
}

// The award as the program stores it, without the marks every edit renews.
async function storedAward(program, id) {
  const reply = await (await fetch(program.url + '/api/state', { cache: 'no-store' })).json();
  const p = reply.state.fundedProjects.find((x) => x.id === id);
  assert.ok(p, id);
  const { userEdited, updatedAt, ...kept } = p;
  return kept;
}

async function openEditor(page, id) {
  await page.evaluate(() => closeModal());
  await page.evaluate((id) => openFundedProjectEditor(id), id);
  await page.waitForSelector(`#modal.show [data-fund-editor="${id}"]`);
}

// Types into a field as a user does, key by key, after clearing it.
async function typeAnew(page, selector, text) {
  await page.click(selector);
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

// Deletes the year part of a date box, leaving its month and day.
async function clearYear(page, selector) {
  await page.focus(selector);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Backspace');
}

const refusalText = (page, key) => page.evaluate((key) => {
  const box = document.getElementById('fp_' + key + '_refusal');
  return box && !box.hidden ? box.textContent : '';
}, key);

test('the funded-project editor stores only what the user gave', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  const edits = [];
  page.on('request', (r) => {
    if (r.method() === 'PUT' && new URL(r.url()).pathname === '/api/funded-project') edits.push(JSON.parse(r.postData()));
  });
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.fundedProjects || []).length > 0);
  await page.click('button[data-tab="funded-projects"]');

  // Saves, waits for the editor to close and for the page's copy of the
  // award to be the stored one, and gives the stored award.
  async function saveAndClose(id) {
    await page.click('[data-fund-save]');
    await page.waitForFunction(() => !document.querySelector('#modal.show'));
    const stored = await storedAward(program, id);
    await page.waitForFunction(([id, want]) => {
      const { userEdited, updatedAt, ...kept } = globalThis.DATA.state.fundedProjects.find((p) => p.id === id);
      return JSON.stringify(kept) === want;
    }, [id, JSON.stringify(stored)]);
    return stored;
  }

  // Clicks Save on input the page must refuse: the message beside the field,
  // no request, the editor still open and the stored award as it was.
  async function refusedOnThePage(id, key, message) {
    const before = await storedAward(program, id);
    const sent = edits.length;
    dialogs.length = 0;
    await page.click('[data-fund-save]');
    await h.eventually(() => refusalText(page, key), message, { what: key + ' refusal' });
    assert.equal(await page.getAttribute('#fp_' + key, 'aria-invalid'), 'true');
    assert.equal(edits.length, sent, 'nothing is sent');
    assert.deepEqual(dialogs, []);
    assert.ok(await page.$('#modal.show .fundEditor'), 'the editor stays open');
    assert.deepEqual(await storedAward(program, id), before);
  }

  await t.test('an amount the browser cannot read is refused beside its field', async () => {
    for (const [key, label] of AMOUNTS) {
      for (const typed of ['1e', '--5', '1e999']) {
        await openEditor(page, 'verified-1');
        await typeAnew(page, '#fp_' + key, typed);
        await refusedOnThePage('verified-1', key,
          label + ' is not an amount the page can read: enter whole dollars in digits, such as 250000.');
        if (key === 'awardAmount' && typed === '1e') {
          await h.saveScreenshot(page, 'funded-editor-amount-refused', { fullPage: false });
          await page.evaluate(() => applyTheme('dark', false));
          await h.saveScreenshot(page, 'funded-editor-amount-refused-dark', { fullPage: false });
          await page.evaluate(() => applyTheme('light', false));
        }
      }
    }
    // Editing the field takes its message away.
    await page.keyboard.press('Backspace');
    await h.eventually(() => refusalText(page, 'latestFYAmount'), '');
  });

  await t.test('a date with its year deleted is refused beside its field', async () => {
    for (const [key, label] of DATES) {
      await openEditor(page, 'verified-1');
      await clearYear(page, '#fp_' + key);
      await refusedOnThePage('verified-1', key, label + ' is incomplete: fill in the month, day and year, or clear the whole date.');
    }
  });

  await t.test('a change to Program keeps every date the date box cannot show', async () => {
    for (const [i, text] of TEXT_DATES.entries()) {
      const id = 'text-date-' + i;
      const before = await storedAward(program, id);
      assert.equal(before.startDate, text, 'the program keeps the text date as loaded');
      await openEditor(page, id);
      for (const [key] of DATES) {
        assert.equal(await page.getAttribute('#fp_' + key, 'type'), 'text');
        assert.equal(await page.inputValue('#fp_' + key), before[key]);
        assert.ok(await page.isVisible(`#fp_${key}_kept`));
      }
      // A status the list does not offer shows as itself.
      assert.equal(await page.inputValue('#fp_status'), 'Awarded');
      assert.deepEqual(await page.$$eval('#fp_status option', (os) => os.map((o) => o.textContent)),
        ['Awarded', 'Active', 'Completed', 'Other']);
      if (i === 1) await h.saveScreenshot(page, 'funded-editor-text-date', { fullPage: false });
      await page.fill('#fp_program', 'Field robotics ' + i);
      const after = await saveAndClose(id);
      assert.deepEqual(edits.at(-1), { id, program: 'Field robotics ' + i });
      assert.deepEqual(after, { ...before, program: 'Field robotics ' + i });
    }
    assert.deepEqual(dialogs, []);
  });

  await t.test("the program's refusals name the field as the form labels it", async () => {
    const long = 'x'.repeat(2001);
    const cases = [
      ...AMOUNTS.flatMap(([key, label]) => [
        [key, '1.5', label + ' must be a whole number of dollars'],
        [key, '1e13', label + ' must be between -1,000,000,000,000 and 1,000,000,000,000 dollars'],
      ]),
      ...[['title', 'Title'], ['sponsor', 'Sponsor'], ['agency', 'Agency'], ['program', 'Program'], ['awardNumber', 'Award number'],
        ['projectNumber', 'Project number'], ['organization', 'Organisation'], ['source', 'Source label'],
        ['sourceUrl', 'Official source URL'], ['startDate', 'Start date'], ['endDate', 'End date']]
        .map(([key, label]) => [key, long, label + ' is too long (2,000 character maximum)']),
      ['abstract', 'a'.repeat(20001), 'Abstract is too long (20,000 character maximum)'],
      ['notes', 'n'.repeat(20001), 'Notes is too long (20,000 character maximum)'],
      ['sourceUrl', 'not a url', 'Official source URL must be an absolute http(s) URL'],
      ['sourceUrl', 'ftp://files.nsf.gov/award', 'Official source URL must use http or https'],
    ];
    // The dates of a text-date award are text boxes that can hold a long text.
    const id = 'text-date-4';
    for (const [key, typed, message] of cases) {
      const before = await storedAward(program, id);
      await openEditor(page, id);
      if (AMOUNTS.some(([k]) => k === key)) await typeAnew(page, '#fp_' + key, typed);
      else await page.fill('#fp_' + key, typed);
      dialogs.length = 0;
      await page.click('[data-fund-save]');
      await h.waitFor(() => dialogs.length > 0, { what: key + ' refusal' });
      assert.deepEqual(dialogs, ['Could not save the project: ' + message]);
      assert.ok(await page.$('#modal.show .fundEditor'), 'the editor stays open');
      assert.deepEqual(await storedAward(program, id), before);
    }
  });

  await t.test('a valid change to each amount and date still saves, and nothing else', async () => {
    const cases = [
      ['awardAmount', '1001056', 1001056],
      ['attributedAmount', '', 0],
      ['latestFYAmount', '250000', 250000],
      ['startDate', '2024-08-15', '2024-08-15'],
      ['endDate', '', ''],
    ];
    for (const [key, entered, storedValue] of cases) {
      const before = await storedAward(program, 'verified-1');
      await openEditor(page, 'verified-1');
      if (DATES.some(([k]) => k === key)) await page.fill('#fp_' + key, entered);
      else await typeAnew(page, '#fp_' + key, entered);
      const after = await saveAndClose('verified-1');
      assert.deepEqual(edits.at(-1), { id: 'verified-1', [key]: storedValue });
      // An emptied amount or date is left out of the stored record.
      if (storedValue === '' || storedValue === 0) delete before[key];
      else before[key] = storedValue;
      assert.deepEqual(after, before, key);
    }
  });

  await t.test("a save whose folder could not be synced shows the program's storage warning", async () => {
    const warning = 'Your changes are saved in state.json, but the data folder could not be flushed to the disk ' +
      '(sync /data: Input/output error): a power failure before the next successful save may lose them. Check the disk.';
    await page.route('**/api/state', async (route) => {
      const reply = await h.fetchWhole(route);
      // A reply of its own tag, as the program gives when its warning changes.
      await route.fulfill({ response: reply, headers: { ...reply.headers(), etag: '"storage-warning"' },
        json: { ...(await reply.json()), storageWarning: warning } });
    });
    await page.evaluate(() => load());
    await h.eventually(() => page.isVisible('#storageBanner'), true);
    assert.equal(await page.textContent('#storageBanner'), warning);
    await h.saveScreenshot(page, 'storage-warning', { fullPage: false });
    await page.evaluate(() => applyTheme('dark', false));
    await h.saveScreenshot(page, 'storage-warning-dark', { fullPage: false });
    await page.evaluate(() => applyTheme('light', false));
    await page.unroute('**/api/state');
    await page.evaluate(() => load());
    await h.eventually(() => page.isVisible('#storageBanner'), false);
  });

  await t.test('with the program unreachable every editor action says so and keeps the input', async () => {
    const id = 'verified-1';
    const before = await storedAward(program, id);
    const unreachable = 'ORVANTA could not be reached (Failed to fetch). Check that the program is still running, then try again.';
    await page.route('**/api/**', (route) => route.abort('connectionrefused'));
    try {
      await openEditor(page, id);
      await page.fill('#fp_program', 'Typed while offline');
      dialogs.length = 0;
      await page.click('[data-fund-save]');
      await h.waitFor(() => dialogs.length > 0, { what: 'the save alert' });
      const notSaved = unreachable + ' Your changes are still in the form.';
      assert.deepEqual(dialogs, ['Could not save the project: ' + notSaved]);
      await h.eventually(() => page.textContent('#fp_saveRefusal'), 'Not saved: ' + notSaved);
      assert.ok(await page.$('#modal.show .fundEditor'), 'the editor stays open');
      assert.equal(await page.inputValue('#fp_program'), 'Typed while offline');
      await h.saveScreenshot(page, 'funded-editor-unreachable', { fullPage: false });
      await page.evaluate(() => closeModal());

      dialogs.length = 0;
      await page.evaluate((id) => deleteFundedProject(id), id);
      assert.equal(dialogs.length, 2);
      assert.match(dialogs[0], /^Delete funded-project record "Award verified-1"\?/);
      assert.equal(dialogs[1], 'The award was not deleted: ' + unreachable);

      dialogs.length = 0;
      await page.evaluate((id) => rejectFundedProjectMatch(id, 'f1'), id);
      assert.equal(dialogs.length, 3);
      assert.equal(dialogs[2], 'The match was not tagged as wrong: ' + unreachable);
    } finally {
      await page.unroute('**/api/**');
    }
    assert.deepEqual(await storedAward(program, id), before);
  });

  assert.deepEqual(errors, []);
});
