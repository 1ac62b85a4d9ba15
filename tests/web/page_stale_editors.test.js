'use strict';
// Editors left open while another tab changes what they show, in Chromium
// against the built program: a person editor whose department moved to
// another college, and two tag editors on one opportunity (and on one
// funding signal), each adding its own tag.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const NOW = new Date().toISOString();

function fixtureState() {
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true, builtIn: true }],
    colleges: [
      { id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true },
      { id: 'sci', institutionId: 'qru', name: 'College of Science', enabled: true },
    ],
    departments: [
      { id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true },
      { id: 'bio', collegeId: 'sci', name: 'Biology', enabled: true },
    ],
    faculty: [{ id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', title: 'Professor', enabled: true }],
    opportunities: [
      { id: 'opp-robots', title: 'Soft Robotics for Field Work', sponsor: 'NSF', status: 'Posted', url: 'https://example.org/robots',
        tags: ['Robotics'], firstSeen: NOW, lastSeen: NOW },
    ],
    news: [{ id: 'n-forecast', title: 'Forecast: ocean sensors', source: 'Grants.gov forecast', url: 'https://example.org/f',
      summary: 'Sensors.', signalStrength: 60, tags: ['Oceans'] }],
    deletedCollegeIds: ['qru-eng'],
    lastOpportunityRefresh: NOW,
    lastNewsRefresh: NOW,
  };
}

// A browser tab of the page (the first one the browser has, or another one)
// on one of the program's tabs, once its records are read.
async function openTab(browser, url, tab, ready, { another = false } = {}) {
  let opened;
  if (another) {
    const page = await browser.context.newPage();
    page.setDefaultTimeout(90000);
    await page.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
    opened = { page, ...h.watchPage(page) };
  } else {
    opened = await h.openLocalPage(browser);
  }
  await opened.page.goto(url + '/');
  await opened.page.waitForFunction(() => (globalThis.DATA.state?.faculty || []).length > 0);
  await opened.page.click(`button[data-tab="${tab}"]`);
  await opened.page.waitForSelector(ready);
  return opened;
}

const storedRecord = (page, list, id) =>
  page.evaluate(async ([list, id]) => {
    const reply = await fetch('/api/state');
    return ((await reply.json()).state[list] || []).find((r) => r.id === id) || null;
  }, [list, id]);

test('a person editor saved after her department moved files her under its new college', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const a = await openTab(browser, program.url, 'people', '#peopleTree .rosterCard');
  await a.page.locator('.rosterCard [data-roster-action="edit-faculty"]').click();
  await h.eventually(() => a.page.inputValue('#editFacDept'), 'me');

  // Another tab moves the department to the College of Science.
  const b = await openTab(browser, program.url, 'people', '#peopleTree .rosterCard', { another: true });
  const moved = await b.page.evaluate(() =>
    postJSON('/api/update-department', { id: 'me', collegeId: 'sci', name: 'Mechanical Engineering' }).then((r) => r.status));
  assert.equal(moved, 200);

  await a.page.fill('#editFacTitle', 'Chair');
  await a.page.click('[data-roster-action="save-faculty"]');
  await a.page.waitForSelector('#modal:not(.show)', { state: 'attached' });
  const ada = await storedRecord(a.page, 'faculty', 'f1');
  assert.deepEqual([ada.title, ada.departmentId, ada.collegeId], ['Chair', 'me', 'sci']);
  // She is in the tree, under her department's college.
  const branch = a.page.locator('.rosterLevel.college', { has: a.page.locator('.rosterName', { hasText: /^College of Science$/ }) });
  await h.eventually(() => branch.locator('.rosterCardName').allTextContents(), ['Ada Stone']);
  assert.deepEqual(a.dialogs, []);
  assert.deepEqual([...a.errors, ...b.errors], []);
  await b.page.close();
});

// Two tabs open one record's tag editor on the same stored list and each adds
// a tag: both are stored, and the tab that saves second is told, before it
// saves, once it has read the state again.
async function twoEditorsAddTags(browser, url, kind) {
  const a = await openTab(browser, url, kind.tab, kind.ready);
  const b = await openTab(browser, url, kind.tab, kind.ready, { another: true });
  for (const { page } of [a, b]) await page.click(kind.button);
  await a.page.fill(kind.input, 'Alpha');
  await a.page.click('[data-tag-action="save"]');
  await a.page.waitForSelector('#modal:not(.show)', { state: 'attached' });

  await b.page.evaluate(() => load());
  await h.eventuallyMatches(() => b.page.textContent('#tagEditorChangedElsewhere'),
    new RegExp(`^The stored tags of this ${kind.noun} changed since you opened this editor; they are now: Alpha, ${kind.first}\\. Save adds`));
  assert.equal(await b.page.isVisible('#tagEditorChangedElsewhere'), true);
  await h.saveScreenshot(b.page, kind.screenshot);
  await b.page.fill(kind.input, 'Beta');
  await b.page.click('[data-tag-action="save"]');
  await b.page.waitForSelector('#modal:not(.show)', { state: 'attached' });

  const record = await storedRecord(b.page, kind.list, kind.id);
  assert.deepEqual(record.tags, ['Alpha', 'Beta', kind.first]);
  await b.page.waitForFunction(([list, id]) => (DATA.state[list].find((r) => r.id === id).tags || []).length === 3, [kind.list, kind.id]);
  assert.deepEqual([...a.dialogs, ...b.dialogs], []);
  assert.deepEqual([...a.errors, ...b.errors], []);
  await b.page.close();
}

test('two tag editors on one opportunity and on one signal both keep their tags', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  await twoEditorsAddTags(browser, program.url, {
    tab: 'opportunities', ready: '#opplist .oppCard', button: '.oppCard [data-opp-action="tags"]', input: '#tagEditorInput',
    noun: 'opportunity', list: 'opportunities', id: 'opp-robots', first: 'Robotics', screenshot: 'tags-changed-elsewhere',
  });
  await twoEditorsAddTags(browser, program.url, {
    tab: 'news', ready: '#newsgrid .newsCard', button: '#newsgrid [data-news-action="tags"]', input: '#newsTagEditorInput',
    noun: 'funding signal', list: 'news', id: 'n-forecast', first: 'Oceans', screenshot: 'signal-tags-changed-elsewhere',
  });
});
