'use strict';
// The Faculty tab's person window and its two scholarly dialogs in Chromium
// against the built program and the fake world (Gulf Tech at OpenAlex and
// Crossref): category delete, restore and rename moving topics between
// panels, publications by provider, the wrong-match tag, author validation
// with and without an OpenAlex key, and the roster-wide scan.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const NOW = new Date().toISOString();
const APOSTROPHE = "Alzheimer's disease";

const link = (role, matchBasis) => ({ facultyId: 'p1', facultyName: 'Ana Diaz', role, confidence: 100, matchBasis });
const topic = (name, source, sourceKey) => ({ name, source, sourceKey, weight: 1 });

function fixtureState() {
  return {
    version: '2.2.86',
    institutions: [{ id: 'gulf', name: 'Gulf Tech', rootUrl: 'https://gulf.edu/', enabled: true }],
    colleges: [{ id: 'sci', institutionId: 'gulf', name: 'Science', enabled: true }],
    departments: [{ id: 'phys', collegeId: 'sci', name: 'Physics', enabled: true }],
    faculty: [
      {
        id: 'p1', collegeId: 'sci', departmentId: 'phys', name: 'Ana Diaz', title: 'Professor', enabled: true, userEdited: true,
        research: 'Laser physics and beam diagnostics.', profileUrl: 'https://gulf.edu/people/ana',
        expertise: {
          status: 'PARTIAL', source: 'OpenAlex + Crossref', evidenceConfidence: 58,
          openAlexValidationStatus: 'NO MATCH', openAlexLastAttemptAt: '2026-04-01T08:00:00Z', openAlexValidationMessage: 'no author at Gulf Tech',
          topics: [
            topic('Lasers', 'OpenAlex', 'openalex:t9'),
            topic('Optics', 'OpenAlex', 'openalex:t10'),
            topic(APOSTROPHE, 'Crossref', "crossref:alzheimer's disease"),
            topic('Beam physics', 'Crossref', 'crossref:beam physics'),
            topic('Teaching labs', 'User curated', 'user:teaching labs'),
          ],
          publications: [
            { title: 'Laser cavities', year: 2024, venue: 'Optics Letters', source: 'OpenAlex', citedByCount: 12 },
            { title: 'Beam study 9', year: 2025, source: 'Crossref' },
            { title: 'Shared result', year: 2023, venue: 'Physical Review', source: 'OpenAlex + Crossref', citedByCount: 3 },
          ],
        },
      },
    ],
    fundedProjects: [
      { id: 'no-id', title: 'Beam diagnostics', sponsor: 'NIH', source: 'NIH reporter (fixture)', awardAmount: 300000, faculty: [link('Co-PI', 'Roster name')] },
      {
        id: 'nsf-linked', title: 'Ultrafast lasers', sponsor: 'National Science Foundation', source: 'NSF awards (fixture)', institutionId: 'gulf',
        sourceExternalId: '2400001', awardNumber: '2400001', awardAmount: 500000, sourceUrl: 'https://www.nsf.gov/awardsearch/2400001',
        faculty: [link('PI', 'Exact roster name at Gulf Tech')],
      },
      { id: 'manual-1', title: 'Hand-entered grant', source: 'Manual / verified source', manual: true, sourceExternalId: 'M-1', awardAmount: 1000, faculty: [link('PI', 'User verified')] },
      { id: 'spa-1', title: 'Workbook award', source: 'QRU SPA Workbook', atQru: true, attributedAmount: 70000, faculty: [link('PI', 'Workbook')] },
    ],
    lastFundedProjectRefresh: NOW,
    fundedProjectRefreshStatus: 'COMPLETE',
    lastExpertiseRefresh: NOW,
  };
}

async function openPage(browser, url) {
  const session = await h.openLocalPage(browser);
  await session.page.goto(url + '/');
  await session.page.waitForFunction(() => Boolean(facMap.p1));
  return session;
}

const OFFLINE_MESSAGE = /^ORVANTA is offline\. This action requires an internet connection\./;

// On a loaded machine the program's probe of the fake hosts can give up (it
// waits 2.5 s at most), and the program counts as offline until a later probe
// reaches them. Clicks a network button once the page counts as online, again
// if the program's own probe at the click found it offline, until the message
// shows the outcome.
async function clickWhileOnline(page, button, message, outcome) {
  for (let attempt = 1; ; attempt++) {
    await h.eventually(() => page.evaluate(() => checkConnectivityNow()), true, { timeoutMs: 60000, what: 'the program online' });
    await page.$eval(message, (node) => { node.textContent = ''; });
    await page.click(button);
    await page.waitForFunction(({ message, patterns }) => {
      const text = document.querySelector(message)?.textContent || '';
      return patterns.some((p) => new RegExp(p).test(text));
    }, { message, patterns: [outcome.source, OFFLINE_MESSAGE.source] }, { timeout: 60000 });
    if (outcome.test(await page.textContent(message)) || attempt === 3) return;
  }
}

const panelTexts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));
const panelNamed = (title) => `#modal .evidencePanel:has(> h4:text-is("${title}")) .topicName`;
const stateTopic = (page, name) =>
  page.evaluate((name) => DATA.state.faculty.find((f) => f.id === 'p1').expertise.topics.find((t) => t.name === name || t.originalName === name), name);

test('the person window and its scholarly dialogs against the program', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors, dialogs } = await openPage(browser, program.url);
  const posted = [];
  page.on('request', (r) => {
    // The built-in AI prepares itself when the page comes back online, and the
    // page beats its heartbeat on a timer and on focus; those posts are not the window's.
    const path = new URL(r.url()).pathname;
    const windowPost = path.startsWith('/api/') && !path.startsWith('/api/local-ai/') && path !== '/api/heartbeat';
    if (r.method() === 'POST' && windowPost) posted.push(path);
  });

  await t.test('the window shows badges, outcomes, funded records and evidence panels', async () => {
    await page.evaluate(() => openFaculty('p1'));
    await page.waitForSelector('#modal.show .personWindow');
    await h.eventually(() => page.textContent('#modal .personHead h2'), 'Ana Diaz');
    assert.deepEqual(await panelTexts(page, '#modal .personWindow > .badges .badge'), ['PARTIAL', 'OpenAlex + Crossref', 'USER UPDATED']);
    assert.match(await page.textContent('#modal .personFigures'),
      /No match · checked 2026-04-01 08:00:00 · no author at Gulf TechOpenAlexNo provider evidence yetCrossref58%Combined evidence confidence/);
    // Largest award first; the summary counts the workbook record apart.
    assert.deepEqual(await panelTexts(page, '#modal .personFunded > b'), ['Ultrafast lasers', 'Beam diagnostics', 'Hand-entered grant', 'Workbook award']);
    assert.match(await page.textContent('#modal .personSection:has(h3:text-is("Verified funded projects"))'),
      /4 source record\(s\) · 1 SPA institutional project\(s\) · \$70K SPA institutional funding/);
    // Only the sourced record with an external id can be tagged as wrong.
    await h.eventually(() => page.$$eval('#modal [data-person-action="reject-funded"]', (bs) => bs.map((b) => b.dataset.fundId)), ['nsf-linked']);
    assert.deepEqual(await panelTexts(page, panelNamed('OpenAlex evidence')), ['Lasers', 'Optics']);
    assert.deepEqual(await panelTexts(page, panelNamed('Crossref evidence')), [APOSTROPHE, 'Beam physics']);
    assert.deepEqual(await panelTexts(page, panelNamed('Other / manually curated evidence')), ['Teaching labs']);
    assert.equal(await page.$('#modal .deletedTopics'), null);
    // A publication both providers name is listed once, as corroborated.
    const pubs = (title) => panelTexts(page, `#modal .evidencePanel:has(> h4:text-is("${title}")) li > b`);
    assert.deepEqual(await pubs('OpenAlex publications'), ['Laser cavities']);
    assert.deepEqual(await pubs('Crossref publications'), ['Beam study 9']);
    assert.deepEqual(await pubs('OpenAlex + Crossref corroborated publications'), ['Shared result']);
    await h.eventuallyMatches(() => page.textContent('#modal .publicationList li'), /Laser cavities2024 · Optics Letters · OpenAlex · 12 citations/);
    await page.setViewportSize({ width: 1280, height: 1500 });
    await h.saveScreenshot(page, 'faculty-person-window');
    await page.evaluate(() => applyTheme('dark', false));
    await h.saveScreenshot(page, 'faculty-person-window-dark');
    await page.evaluate(() => applyTheme('light', false));
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  await t.test('deleting and restoring a category named with an apostrophe moves it between panels', async () => {
    dialogs.length = 0;
    await page.click(`#modal [data-person-action="topic-delete"][data-topic-name="${APOSTROPHE}"]`);
    await page.waitForSelector('#modal .deletedTopics');
    assert.deepEqual(dialogs, [`Delete expertise category "${APOSTROPHE}"? This choice will persist across later provider validation.`]);
    assert.deepEqual(await panelTexts(page, '#modal .deletedTopics .topicName'), [APOSTROPHE]);
    assert.deepEqual(await panelTexts(page, panelNamed('Crossref evidence')), ['Beam physics']);
    assert.equal((await stateTopic(page, APOSTROPHE)).deleted, true);
    await h.saveScreenshot(page, 'faculty-person-deleted-category');

    await page.click('#modal .deletedTopics [data-person-action="topic-restore"]');
    await page.waitForFunction(() => !document.querySelector('#modal .deletedTopics'));
    assert.deepEqual(await panelTexts(page, panelNamed('Crossref evidence')), [APOSTROPHE, 'Beam physics']);
    assert.ok(!(await stateTopic(page, APOSTROPHE)).deleted);
  });

  await t.test('renaming a category keeps its key; an empty answer sends nothing; a refusal alerts', async () => {
    await page.evaluate(() => { globalThis.prompt = () => '  '; });
    const before = posted.length;
    await page.click('#modal [data-person-action="topic-edit"][data-topic-key="openalex:t9"]');
    assert.equal(posted.length, before);
    await page.evaluate(() => { globalThis.prompt = () => 'Lasers & "optics"'; });
    await page.click('#modal [data-person-action="topic-edit"][data-topic-key="openalex:t9"]');
    await page.waitForFunction(() => document.querySelector('#modal [data-topic-key="openalex:t9"]')?.dataset.topicName === 'Lasers & "optics"');
    assert.deepEqual(await panelTexts(page, panelNamed('OpenAlex evidence')), ['Lasers & "optics"', 'Optics']);
    assert.equal((await stateTopic(page, 'Lasers & "optics"')).sourceKey, 'openalex:t9');
    dialogs.length = 0;
    await page.evaluate(() => restoreExpertiseTopic('p1', 'openalex:missing'));
    assert.deepEqual(dialogs, ['Category restore failed: expertise category not found\n']);
  });

  await t.test('tagging a wrong faculty match removes the link and the record from the window', async () => {
    dialogs.length = 0;
    await page.click('#modal [data-person-action="reject-funded"][data-fund-id="nsf-linked"]');
    await page.waitForFunction(() => !document.querySelector('#modal [data-fund-id="nsf-linked"]'));
    assert.match(dialogs[0], /^Tag this source association as a wrong faculty match\?\n\nAna Diaz will no longer be linked/);
    const linked = await page.evaluate(() => DATA.state.fundedProjects.find((p) => p.id === 'nsf-linked')?.faculty || []);
    assert.deepEqual(linked, []);
    assert.equal((await page.evaluate(() => DATA.state.rejectedFundedProjectMatches || [])).length, 1);
    assert.deepEqual(await panelTexts(page, '#modal .personFunded > b'), ['Beam diagnostics', 'Hand-entered grant', 'Workbook award']);
  });

  await t.test('validation: "Both" without a key posts nothing; "Crossref" runs and reports', async () => {
    await page.click('#modal [data-person-action="validate"]');
    await page.waitForSelector('#modal #authorValidateBoth');
    await h.eventually(() => page.textContent('#modal h2'), 'Validate Ana Diaz');
    await h.eventuallyMatches(() => page.textContent('#modal .providerCards'), /OpenAlex · NO MATCHNo match · checked 2026-04-01 08:00:00no author at Gulf Tech/);
    await h.eventuallyMatches(() => page.textContent('#modal .scholarlyDialog'), /OpenAlex API key: not configured\./);
    const before = posted.length;
    await page.click('#authorValidateBoth');
    await page.waitForSelector('#authorValidationMessage.show');
    assert.equal(await page.textContent('#authorValidationMessage'),
      'OpenAlex API key required. Configure and save an OpenAlex key in the Faculty tab before using OpenAlex or Both.');
    assert.deepEqual(posted.slice(before), []);
    await h.saveScreenshot(page, 'faculty-validate-author');

    // Known offline, the button says so in the window and posts nothing. The
    // page's own state reloads would bring the program's connectivity back, so
    // the two connectivity readers answer "known offline" meanwhile, and the
    // marks are drawn at once: a redraw by the page's own timers would draw
    // them anyway, at a moment of its choosing.
    await page.evaluate(() => {
      globalThis.savedConnectivity = { orvantaOnline, connectivityKnown };
      globalThis.orvantaOnline = () => false;
      globalThis.connectivityKnown = () => true;
      renderConnectivity();
    });
    assert.equal(await page.getAttribute('#authorValidateCR', 'aria-disabled'), 'true');
    // aria-disabled makes playwright wait; a person can still click it.
    await page.click('#authorValidateCR', { force: true });
    await h.eventuallyMatches(() => page.textContent('#authorValidationMessage'), OFFLINE_MESSAGE);
    assert.deepEqual(posted.slice(before), []);
    await page.evaluate(() => { Object.assign(globalThis, globalThis.savedConnectivity); renderConnectivity(); });

    await clickWhileOnline(page, '#authorValidateCR', '#authorValidationMessage', /^Completed · /);
    await h.eventually(() => page.textContent('#authorValidationMessage'), 'Completed · Crossref: MATCHED');
    assert.ok(posted.includes('/api/validate-author'));
    await h.eventually(() => page.isDisabled('#authorValidateCR'), false);
    await h.eventuallyMatches(() => page.textContent('#modal .providerCards'), /Crossref · MATCHED/);
  });

  await t.test('the section button opens the scan window; without a key OpenAlex is refused', async () => {
    await page.evaluate(() => closeModal());
    await page.click('button[data-tab="people"]');
    await page.click('#refreshExpertiseBtn');
    await page.waitForSelector('#modal.show #bulkValidateBoth');
    await h.eventually(() => page.textContent('#modal h2'), 'Update scholarly evidence');
    await h.eventuallyMatches(() => page.textContent('#modal .scholarlyDialog'), /OpenAlex is not configured yet\.$/);
    await page.click('#bulkValidateOA');
    await page.waitForSelector('#bulkExpertiseMessage.show');
    assert.equal(await page.textContent('#bulkExpertiseMessage'),
      'OpenAlex API key required. Configure and save an OpenAlex key in the Faculty tab before choosing OpenAlex or Both.');
    await h.saveScreenshot(page, 'faculty-scholarly-scan');
  });

  assert.deepEqual(errors, []);
});

test('while another job runs: the validation window waits, a scan answers busy', { skip }, async (t) => {
  // Crossref's targeted query waits, so the validation job stays running.
  const { program, browser } = await startWorldSession(t, { state: fixtureState(), holds: [['CROSSREF', '/v1/works']] });
  const { page, errors } = await openPage(browser, program.url);
  const reply = await page.evaluate(async () => (await postJSON('/api/validate-author', { id: 'p1', provider: 'crossref' })).json());
  assert.equal(reply.started, true);
  // Reopened while this person's validation runs, the window waits for it.
  await page.evaluate(async () => {
    await load();
    AUTHOR_VALIDATION_PENDING_ID = 'p1';
    openValidateAuthor('p1');
    AUTHOR_VALIDATION_PENDING_ID = '';
  });
  await h.eventually(() => page.isDisabled('#authorValidateCR'), true);
  await h.eventuallyMatches(() => page.textContent('#authorValidationMessage'), /^Validation is running\. ORVANTA will refresh this window automatically/);
  await page.evaluate(() => openBulkExpertiseScan());
  await page.click('#bulkValidateCR');
  await page.waitForFunction(() => /already running/.test(document.querySelector('#bulkExpertiseMessage')?.textContent || ''));
  await h.eventually(() => page.textContent('#bulkExpertiseMessage'), 'ORVANTA is already running another refresh. Try again when it finishes.');
  for (const id of ['#bulkValidateOA', '#bulkValidateCR', '#bulkValidateBoth']) assert.equal(await page.isDisabled(id), false, id);
  await h.eventually(() => page.evaluate(() => BULK_EXPERTISE_PENDING_PROVIDER), '');
  await page.evaluate(() => fetch('/api/cancel-work', { method: 'POST' }));
  assert.deepEqual(errors, []);
});
