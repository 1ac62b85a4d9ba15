'use strict';
// The Opportunities tab in Chromium against the built program and the fake
// world, from a small fixture state: filters, chips and reset; the detail
// dialog; priority, countdown and tags stored through the program; the
// closed-listing query; verification and the refresh; unsafe source links;
// the offline guard of the tab's network buttons.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startProgram, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const { isoInDays } = h;

const NOW = new Date().toISOString();
const match = (facultyId, name, collegeId, departmentId, score) => ({
  facultyId, name, collegeId, departmentId, score, confidence: 82, rankPercentile: 97, publicationMax: 31,
  topicAlignment: 22, reasons: ['Shared robotics topics'], evidencePublications: ['Soft grippers at scale'],
});

// Three open, one closed; matching current; two institutions.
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
      { id: 'bio', collegeId: 'sci', name: 'Biology', enabled: true },
    ],
    // An older file's null person, which reads as nobody.
    faculty: [
      null,
      { id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', enabled: true },
      { id: 'f2', name: 'Bo Reyes', collegeId: 'sci', departmentId: 'bio', enabled: true },
    ],
    opportunities: [
      {
        id: 'opp-robots', title: 'Soft Robotics for Field Work', sponsor: 'National Science Foundation', number: 'NSF 26-501',
        opportunityType: 'Program solicitation', sourceClass: 'Federal', status: 'Posted', url: 'https://www.nsf.gov/funding/robots',
        synopsis: 'Field robots that bend.', fullDeadline: isoInDays(40), nextActionDate: isoInDays(4), nextActionLabel: 'Letter of intent',
        preliminaryRequired: true, preliminaryType: 'Letter of intent', preliminaryDeadline: isoInDays(4),
        awardCeiling: 1500000, duplicateCount: 2, duplicateReason: 'Same solicitation number',
        sourceRefs: [{ source: 'NSF', url: 'https://www.nsf.gov/funding/robots', externalId: 'NSF 26-501' },
          { source: 'Grants.gov', url: 'https://www.grants.gov/search-results-detail/350001', externalId: '350001' }],
        matchScore: 88, teamScore: 91,
        matches: [match('f1', 'Ada Stone', 'eng', 'me', 88), match('f2', 'Bo Reyes', 'sci', 'bio', 61)],
        teams: [{ rank: 1, score: 91, mode: 'Best fit', facultyIds: ['f1', 'f2'], facultyNames: ['Ada Stone', 'Bo Reyes'], coverageScore: 80,
          rationale: 'Robotics meets field biology.', ideas: ['Grippers for coral sampling'] }],
        pastRecipients: [{ facultyId: 'f1', facultyName: 'Ada Stone', role: 'PI', awardTitle: 'Soft actuators', amount: 450000 }],
        firstSeen: NOW, lastSeen: NOW,
      },
      {
        id: 'opp-oceans', title: 'Ocean Sensing Networks', sponsor: 'NOAA', sourceClass: 'Federal', status: 'Posted',
        url: 'javascript:alert(1)', rolling: true, awardCeiling: 300000, matchScore: 52, teamScore: 40,
        sourceRefs: [{ source: 'NOAA', url: 'javascript:alert(2)' }],
        matches: [match('f2', 'Bo Reyes', 'sci', 'bio', 52)], firstSeen: NOW, lastSeen: NOW,
      },
      {
        id: 'opp-health', title: 'Rural Health Data', sponsor: 'Robert Foundation', sourceClass: 'Foundation', status: 'Open',
        url: 'https://example.org/health', fullDeadline: isoInDays(200), nextActionDate: isoInDays(200), awardCeiling: 80000,
        matchScore: 20, teamScore: 10, firstSeen: NOW, lastSeen: NOW,
        // Tags as an older file may hold them: null and blank ones among them.
        tags: [null, 'Kept tag', null, ' '],
      },
      {
        id: 'opp-old', title: 'Archived Materials Call', sponsor: 'National Science Foundation', sourceClass: 'Federal',
        status: 'Closed', url: 'https://www.nsf.gov/old', fullDeadline: isoInDays(-30), firstSeen: NOW, lastSeen: NOW,
      },
    ],
    lastOpportunityRefresh: NOW,
    lastExpertiseRefresh: NOW,
    lastFundedProjectRefresh: NOW,
    lastScoringRun: NOW,
  };
}

function recordRequests(page) {
  const log = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname.startsWith('/api/')) log.push({ method: r.method(), path: url.pathname, body: r.postData() });
  });
  log.of = (path) => log.filter((r) => r.path === path);
  return log;
}

// The program marks a fixture's matching as pending when it loads a state it
// did not score itself; the page is shown the same state with matching current.
async function showMatchingCurrent(page) {
  await h.changeStateReplies(page, (state) => {
    state.matchingPending = false;
  });
}

async function openTab(browser, url, { matchingCurrent = true } = {}) {
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  if (matchingCurrent) await showMatchingCurrent(page);
  const requests = recordRequests(page);
  await page.goto(url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.opportunities || []).length > 0);
  await page.click('button[data-tab="opportunities"]');
  await page.waitForSelector('#opplist .oppCard');
  return { page, requests, errors, dialogs };
}

const cardTitles = (page) => page.$$eval('#opplist .oppCard h3', (hs) => hs.map((x) => x.textContent));

test('the Opportunities tab against the program', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, {
    state: fixtureState(),
    holds: [['GRANTS_API', '/v1/api/fetchOpportunity']],
  });
  const { page, requests, errors, dialogs } = await openTab(browser, program.url);

  await t.test('the list, the count, the default institution and the charts', async () => {
    // The home institution is chosen once, so the list starts with its matches.
    await h.eventually(() => page.textContent('#institutionFilterButton'), 'QRU');
    assert.deepEqual(await cardTitles(page), ['Soft Robotics for Field Work']);
    await h.eventually(() => page.textContent('#oppCount'), '1 matched · 1 closed · 4 total');
    await h.eventuallyMatches(() => page.textContent('#stats'), /3\s*Canonical open opportunities/);
    await h.eventuallyMatches(() => page.textContent('#fitViz'), /Soft Robotics for Field Work/);
    await h.eventuallyMatches(() => page.textContent('#deptViz'), /Mechanical Eng\./);
    const first = await page.textContent('#opplist .oppCard:first-child');
    for (const text of ['★ 1 past award recipient', 'Letter of intent · ', '↔ Duplicate fused · 2 source streams', 'Ada Stone 88']) {
      assert.ok(first.includes(text), text);
    }
    // QRU is selected, so only its matches show as chips.
    assert.ok(!first.includes('Bo Reyes 61'));
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#opplist img.favicon')).every((i) => i.hidden));
    await h.saveScreenshot(page, 'opportunities-list-light');
  });

  await t.test('filters, chips and clear', async () => {
    // The closed-listing query has its own subtest; here it answers without merging anything.
    await page.route('**/api/query-closed', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{}' }));
    await page.click('#clearFiltersBtn');
    await h.eventually(() => page.textContent('#institutionFilterButton'), 'All institutions');
    assert.deepEqual(await cardTitles(page), ['Soft Robotics for Field Work', 'Rural Health Data', 'Ocean Sensing Networks']);
    await page.click('#institutionFilterButton');
    await page.click('#institutionFilterMenu [data-picker-value="nfu"]');
    assert.deepEqual(await cardTitles(page), ['Soft Robotics for Field Work', 'Ocean Sensing Networks']);
    await h.eventually(() => page.$$eval('#collegeFilter option', (o) => o.map((x) => x.textContent)), ['All colleges', 'College of Science']);
    await page.click('#institutionFilterMenu [data-pick-all="none"], #institutionFilterMenu [data-picker-all="none"]');
    await page.click('#q');
    await page.click('[data-chip="include-closed"]');
    assert.deepEqual(await cardTitles(page), ['Archived Materials Call', 'Soft Robotics for Field Work', 'Rural Health Data', 'Ocean Sensing Networks']);
    await h.eventuallyMatches(() => page.textContent('#opplist'), /CLOSED \/ EXPIRED/);
    await page.click('[data-chip="million"]');
    assert.deepEqual(await cardTitles(page), ['Soft Robotics for Field Work']);
    await h.eventually(() => page.getAttribute('[data-chip="million"]', 'aria-pressed'), 'true');
    await page.click('[data-chip="million"]');
    await page.click('[data-chip="5"]');
    await h.eventually(() => page.inputValue('#dueFilter'), '5');
    assert.deepEqual(await cardTitles(page), ['Soft Robotics for Field Work']);
    await page.click('#clearFiltersBtn');
    await page.fill('#q', 'grants.gov');
    await page.waitForFunction(() => document.querySelectorAll('#opplist .oppCard').length === 1);
    // Every word counts, in any order; a word found nowhere empties the list.
    await page.fill('#q', ' work  SOFT field ');
    await page.waitForFunction(() => document.querySelectorAll('#opplist .oppCard').length === 1);
    assert.deepEqual(await cardTitles(page), ['Soft Robotics for Field Work']);
    await page.fill('#q', 'soft oceans');
    await page.waitForFunction(() => document.querySelectorAll('#opplist .oppCard').length === 0);
    await page.click('#qClear');
    await page.click('#deptFilterButton');
    await page.click('#deptFilterMenu [data-picker-value="bio"]');
    assert.ok(await page.isVisible('#deptFilterMenu'), 'choosing keeps the menu open');
    await h.eventually(() => page.textContent('#deptFilterButton'), 'Biology');
    await page.click('#deptFilterMenu [data-picker-value="me"]');
    await h.eventually(() => page.textContent('#deptFilterButton'), 'Biology + 1 more');
    await page.click('#q');
    await h.eventually(() => page.isVisible('#deptFilterMenu'), false, { what: 'a click outside closes it' });
    await page.click('#clearFiltersBtn');
    assert.equal((await cardTitles(page)).length, 3);
    await page.unroute('**/api/query-closed');
  });

  await t.test('matching filters wait, with the note, while matching is not current', async () => {
    await page.evaluate(() => {
      DATA.state.matchingPending = true;
      renderOpps();
    });
    await page.selectOption('#fitFilter', '75');
    assert.equal((await cardTitles(page)).length, 3);
    await h.eventuallyMatches(() => page.textContent('#oppFilterStateNote.show'), /^Matching update pending\. The opportunity catalog remains visible/);
    await page.selectOption('#prelimFilter', 'yes');
    assert.deepEqual(await cardTitles(page), ['Soft Robotics for Field Work']);
    await page.evaluate(() => {
      DATA.state.matchingPending = false;
    });
    await page.click('#clearFiltersBtn');
    await h.eventually(() => page.isVisible('#oppFilterStateNote'), false);
  });

  await t.test('unsafe source URLs give no link', async () => {
    const card = page.locator('.oppCard', { hasText: 'Ocean Sensing Networks' });
    await h.eventually(() => card.locator('a').count(), 0);
    await h.eventuallyMatches(() => card.textContent(), /Official source ↗/);
    await h.eventually(() => page.locator('a[href^="javascript"]').count(), 0);
  });

  await t.test('the detail dialog shows provenance, past recipients, matches and teams', async () => {
    await page.locator('.oppCard', { hasText: 'Soft Robotics' }).locator('[data-opp-action="open"]').click();
    const text = await page.textContent('#modalContent');
    for (const want of ['Duplicate linkage: Same solicitation number', 'Past award recipients in current faculty',
      '★ Ada Stone · PI', 'Best paper 31', 'Call coverage 80', 'Team 1 · 91/100', '• Grippers for coral sampling',
      'Full proposal: ', 'Letter of intent: ']) {
      assert.ok(text.includes(want), want);
    }
    await h.eventually(() => page.getAttribute('#modalContent a:has-text("Grants.gov")', 'href'), 'https://www.grants.gov/search-results-detail/350001');
    await h.saveScreenshot(page, 'opportunities-detail-light');
    await page.click('.modalClose');
  });

  await t.test('priority and countdown persist through the program', async () => {
    const card = () => page.locator('.oppCard', { hasText: 'Rural Health Data' });
    await card().locator('[data-opp-action="priority"]').click();
    await page.waitForFunction(() => DATA.state.opportunities.find((o) => o.id === 'opp-health').priority === true);
    await card().locator('[data-opp-action="countdown"]').click();
    await page.waitForFunction(() => DATA.state.opportunities.find((o) => o.id === 'opp-health').countdownPinned === true);
    // A rolling opportunity has nothing to count down to: refused in the page.
    const before = requests.of('/api/opportunity-meta').length;
    await page.locator('.oppCard', { hasText: 'Ocean Sensing' }).locator('[data-opp-action="countdown"]').click();
    await h.waitFor(() => dialogs.length > 0, { what: 'the alert' });
    assert.equal(dialogs.pop(), 'This opportunity does not have a dated deadline to count down to yet.');
    assert.equal(requests.of('/api/opportunity-meta').length, before);
    await page.reload();
    await page.click('button[data-tab="opportunities"]');
    await page.waitForSelector('#opplist .oppCard');
    // A new page life chose its default institution again.
    await page.click('#clearFiltersBtn');
    const text = await card().textContent();
    assert.ok(text.includes('★ PRIORITY') && text.includes('⏱ Countdown'), text);
  });

  await t.test('a tag with an apostrophe is saved and shown unchanged', async () => {
    await page.locator('.oppCard', { hasText: 'Soft Robotics' }).locator('[data-opp-action="tags"]').click();
    await page.fill('#tagEditorInput', "AI infrastructure, ai INFRASTRUCTURE , Women's health");
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.$$eval('#tagEditorChips .tagChip', (c) => c.map((x) => x.firstChild.textContent)),
      ['# AI infrastructure', "# Women's health"]);
    await h.eventually(() => page.inputValue('#tagEditorInput'), '');
    await h.saveScreenshot(page, 'opportunities-tags-light');
    await page.click('[data-tag-action="save"]');
    await page.waitForFunction(() => (DATA.state.opportunities.find((o) => o.id === 'opp-robots').tags || []).length === 2);
    const saved = JSON.parse(requests.of('/api/opportunity-meta').at(-1).body);
    assert.deepEqual(saved, { id: 'opp-robots', addTags: ['AI infrastructure', "Women's health"], removeTags: [] });
    await h.eventuallyMatches(() => page.textContent('.oppCard:has-text("Soft Robotics")'), /# Women's health/);
    // The next editor offers the stored tags as suggestions carried in data.
    await page.locator('.oppCard', { hasText: 'Rural Health' }).locator('[data-opp-action="tags"]').click();
    await page.click("[data-tag-suggestion=\"Women's health\"]");
    await h.eventuallyMatches(() => page.textContent('#tagEditorChips'), /# Women's health/);
    await page.click('[data-tag-action="cancel"]');
  });

  await t.test("an older file's null and blank tags are read clean, and the tag editor saves", async () => {
    assert.ok(await page.evaluate(() => DATA.state.faculty.every((f) => f && f.id)), 'no person without an id');
    await page.locator('.oppCard', { hasText: 'Rural Health' }).locator('[data-opp-action="tags"]').click();
    assert.deepEqual(await page.$$eval('#tagEditorChips .tagChip', (c) => c.map((x) => x.firstChild.textContent)), ['# Kept tag']);
    await page.fill('#tagEditorInput', 'Grant writing');
    await page.click('[data-tag-action="save"]');
    await page.waitForFunction(() => (DATA.state.opportunities.find((o) => o.id === 'opp-health').tags || []).length === 2);
    assert.deepEqual(JSON.parse(requests.of('/api/opportunity-meta').at(-1).body), { id: 'opp-health', addTags: ['Grant writing'], removeTags: [] });
    assert.deepEqual(dialogs, []);
    const log = fs.readFileSync(path.join(program.dataDir, 'orvanta.log'), 'utf8');
    assert.match(log, /state\.json: dropped 3 null or empty elements of opportunities\[2\] "opp-health"\.tags/);
    assert.match(log, /state\.json: dropped 1 null or empty element of faculty\n/);
  });

  await t.test('dark theme screenshots', async () => {
    await page.evaluate(() => setTheme('dark'));
    await h.saveScreenshot(page, 'opportunities-list-dark');
    await page.locator('.oppCard', { hasText: 'Soft Robotics' }).locator('[data-opp-action="open"]').click();
    await h.saveScreenshot(page, 'opportunities-detail-dark');
    await page.click('.modalClose');
    await page.locator('.oppCard', { hasText: 'Soft Robotics' }).locator('[data-opp-action="tags"]').click();
    await h.saveScreenshot(page, 'opportunities-tags-dark');
    await page.click('[data-tag-action="cancel"]');
    await page.evaluate(() => setTheme('light'));
  });

  await t.test('"Include closed" sends one closed query; a keyword raises the limit', async () => {
    await page.waitForFunction(() => DATA.connectivityKnown && DATA.online);
    const before = requests.of('/api/query-closed').length;
    const queries = () => requests.of('/api/query-closed').slice(before);
    await page.selectOption('#closedFilter', 'all');
    await h.waitFor(() => queries().length === 1, { what: 'the closed query' });
    assert.deepEqual(JSON.parse(queries()[0].body), { keyword: '', sponsor: '', limit: 400 });
    await page.waitForFunction(() => !CLOSED_QUERY_RUNNING);
    // Keystrokes slower than the pause would each send a query of their own.
    await h.typeInOneTask(page, '#q', 'ocean');
    await h.waitFor(() => queries().length === 2, { what: 'the keyword query' });
    assert.deepEqual(JSON.parse(queries()[1].body), { keyword: 'ocean', sponsor: '', limit: 600 });
    await page.waitForFunction(() => !CLOSED_QUERY_RUNNING);
    await new Promise((resolve) => setTimeout(resolve, 900));
    assert.equal(queries().length, 2, 'one query per search');
    await h.eventuallyMatches(() => page.textContent('#oppCount'), /unavailable/, { not: true });
    await page.click('#clearFiltersBtn');
  });

  await t.test('"Verify / Update" starts the job and the job box follows it', async () => {
    await page.locator('.oppCard', { hasText: 'Soft Robotics' }).locator('[data-opp-action="verify"]').click();
    await h.waitFor(() => requests.of('/api/verify-opportunity').length === 1, { what: 'the verification start' });
    assert.deepEqual(JSON.parse(requests.of('/api/verify-opportunity')[0].body), { id: 'opp-robots' });
    await page.waitForSelector('#progress.show');
    await h.waitFor(() => requests.of('/api/progress').length > 0, { what: 'the poll' });
    await h.saveScreenshot(page, 'opportunities-verify-running');
  });

  await t.test('a refused verification start alerts the program\'s text and keeps the dialog', async () => {
    await page.locator('.oppCard', { hasText: 'Rural Health' }).locator('[data-opp-action="open"]').click();
    await page.click('#modalContent [data-opp-action="verify"]');
    await h.waitFor(() => dialogs.length > 0, { what: 'the alert' });
    assert.match(dialogs.pop(), /^Could not start opportunity verification: \S/);
    assert.ok(await page.isVisible('#modal.show [data-opp-detail="opp-health"]'));
  });

  assert.deepEqual(errors, []);
});

test('"Refresh Opportunities" starts a refresh', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState(), holds: [['NSF_WEB', '/robots.txt']] });
  const { page, requests, errors } = await openTab(browser, program.url);
  await page.waitForFunction(() => DATA.connectivityKnown && DATA.online);
  await page.click('#refreshAllBtn');
  await h.waitFor(() => requests.of('/api/refresh').length === 1, { what: 'the refresh start' });
  await page.waitForSelector('#progress.show');
  const progress = await (await fetch(program.url + '/api/progress')).json();
  assert.equal(progress.progress.running, true);
  assert.deepEqual(errors, []);
});

test('offline, the refresh and verify buttons send nothing', { skip }, async (t) => {
  const program = await startProgram({ state: fixtureState() });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  const { page, requests } = await openTab(browser, program.url);
  await page.waitForFunction(() => DATA.connectivityKnown && !DATA.online, null, { timeout: 20000 });
  // Offline buttons look disabled but stay clickable, so the guard can say why.
  await page.click('#refreshAllBtn', { force: true });
  await page.locator('.oppCard', { hasText: 'Soft Robotics' }).locator('[data-opp-action="verify"]').click({ force: true });
  await page.selectOption('#closedFilter', 'all');
  await new Promise((resolve) => setTimeout(resolve, 400));
  assert.equal(requests.of('/api/refresh').length + requests.of('/api/verify-opportunity').length + requests.of('/api/query-closed').length, 0);
  await h.eventuallyMatches(() => page.textContent('#offlineBanner'), /This action requires an internet connection/);

  // 250 results draw 120 cards, then 240; typing in the search returns to 120.
  await page.evaluate(() => {
    const base = DATA.state.opportunities[0];
    DATA.state.opportunities = Array.from({ length: 250 }, (_, i) => ({ ...base, id: 'p' + i, title: 'Paged call ' + i }));
    indexData();
    clearFilters();
  });
  const cards = () => page.locator('#opplist .oppCard').count();
  assert.equal(await cards(), 120);
  await page.click('#opplist [data-opp-action="more"]:has-text("Show 120 more")');
  assert.equal(await cards(), 240);
  await h.eventuallyMatches(() => page.textContent('#opplist'), /Show 10 more240 of 250 matching opportunities rendered/);
  await page.type('#q', 'paged');
  await page.waitForFunction(() => document.querySelectorAll('#opplist .oppCard').length === 120);
});
