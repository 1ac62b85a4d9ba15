'use strict';
// How the page reads, in Chromium against the built program: the contrast of
// every text of every tab, dialog and state in both themes, whole words at
// phone width, the header's share of the screen, names of the form controls,
// match cards and menus by keyboard, a megabyte pasted into the searches, the
// empty dashboard, and the plain messages of the AI box, the background
// updates and the roster forms. Screenshots of every tab in both themes at
// 390, 768 and 1280 pixels.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { programPath, startProgram } = require('./program.js');
const { pageBrokenWords, pageContrastProblems, pageUnlabelledControls } = require('./page_scans.js');

const skip = !fs.existsSync(programPath) && `no ${programPath}`;

const NOW = new Date().toISOString();
const TABS = ['dashboard', 'opportunities', 'idea-match', 'people', 'funded-projects', 'news', 'sources', 'matching-guide'];
const MORE_TABS = ['sources', 'matching-guide'];
const THEMES = ['light', 'dark'];
const PACKAGED_DEPTS = ['bae', 'cee', 'che', 'cm', 'cse', 'dmae', 'ece', 'mie', 'news', 'pete'].map((d) => 'qru-eng-' + d);
// An unbroken word wider than a phone, which may break; ordinary words may not.
const LONG_WORD = 'Pneumonoultramicroscopicsilicovolcanoconiosis'.repeat(3);

const match = (facultyId, name, score, extra = {}) => ({
  facultyId, name, collegeId: 'eng', departmentId: 'me', score, confidence: 80, rankPercentile: 97, publicationMax: 70,
  topicAlignment: 64, reasons: ['Opportunity language matches declared research'], evidencePublications: ['Soft actuators (2024)'], ...extra,
});
const team = (rank, mode, score) => ({
  rank, mode, score, coverageScore: 70, memberFitScore: 66, complementarity: 50, cohesionScore: 20, noveltyScore: 40,
  facultyNames: ['Ada Stone', 'Cy Park'], departments: ['Mechanical Engineering', 'Electrical Engineering'], rationale: 'Covers the call.',
});
const opp = (id, title, extra) => ({
  id, title, sponsor: 'National Science Foundation', agency: 'NSF', number: 'NSF 26-' + id, sourceClass: 'Federal', status: 'Posted',
  url: 'https://www.nsf.gov/' + id, synopsis: 'Research opportunity for engineering researchers.', awardCeiling: 500000,
  sourceRefs: [{ source: 'NSF Catalog', url: 'https://www.nsf.gov/' + id, externalId: id }], firstSeen: NOW, lastSeen: NOW, ...extra,
});

// A state that shows every kind of record and state colour the page has.
function lookState() {
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true, builtIn: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true }],
    departments: [
      { id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true },
      { id: 'ee', collegeId: 'eng', name: 'Electrical Engineering', enabled: true },
    ],
    faculty: [
      { id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', enabled: true, title: 'Professor', email: 'ada@qru.edu',
        research: 'Soft robotics and field autonomy ' + LONG_WORD,
        expertise: { status: 'VERIFIED', summary: 'Soft actuators.', openAlexValidationStatus: 'MATCHED', openAlexValidatedAt: NOW,
          evidenceConfidence: 81, publications: [{ title: 'Soft actuators', year: 2024 }], topics: [{ name: 'Robotics', score: 0.8 }] } },
      { id: 'f2', name: 'Cy Park', collegeId: 'eng', departmentId: 'ee', enabled: true, research: 'Power electronics' },
      { id: 'f3', name: 'Di Lane', collegeId: 'eng', departmentId: 'ee', enabled: false, research: 'Antennas' },
    ],
    deletedCollegeIds: ['qru-eng'],
    deletedDepartmentIds: PACKAGED_DEPTS,
    opportunities: [
      opp('o1', 'Opportunity for Coral Reef Genomics Researchers ' + LONG_WORD, {
        priority: true, countdownPinned: true, fullDeadline: h.isoInDays(3), nextActionDate: h.isoInDays(3), matchScore: 78, teamScore: 74,
        matches: [match('f1', 'Ada Stone', 78), match('f2', 'Cy Park', 62, { departmentId: 'ee' })], teams: [team(1, 'Best fit', 74), team(2, 'Novel bridge', 70)],
        tags: ['Marine robotics'], verificationStatus: 'VERIFIED', verificationMessage: 'Matches the official page', verifiedAt: NOW,
        duplicateCount: 2, duplicateReason: 'Same solicitation number', preliminaryRequired: true, preliminaryType: 'Letter of intent',
        preliminaryDeadline: h.isoInDays(2), pastRecipients: [{ facultyId: 'f1', facultyName: 'Ada Stone', role: 'PI', awardTitle: 'Soft actuators', amount: 450000 }],
      }),
      opp('o2', 'Soft Robotics for Field Work', { rolling: true, priority: true, matchScore: 62, teamScore: 58, matches: [match('f2', 'Cy Park', 62, { departmentId: 'ee' })] }),
      opp('o3', 'Sustainable Infrastructure Opportunity', { priority: true, countdownPinned: true, fullDeadline: h.isoInDays(45), nextActionDate: h.isoInDays(45),
        matchScore: 45, matches: [match('f1', 'Ada Stone', 45)], verificationStatus: 'CHECK NEEDED', verificationMessage: 'Deadline moved' }),
      opp('o4', 'Closed Ocean Sensing Program', { status: 'Closed', countdownPinned: true, fullDeadline: h.isoInDays(-4), nextActionDate: h.isoInDays(-4) }),
      opp('o5', 'Early Career Development Program', { fullDeadline: h.isoInDays(20), nextActionDate: h.isoInDays(20), awardCeiling: 2000000, matchScore: 81,
        teamScore: 77, matches: [match('f1', 'Ada Stone', 81)], priority: true }),
    ],
    news: [
      { id: 'n1', title: 'Forecast: Ocean Robotics Opportunity', source: 'Grants.gov forecast', category: 'Forecasted opportunity',
        url: 'https://www.grants.gov/n1', summary: 'A forecast ' + LONG_WORD, signalStrength: 80, forecasted: true, priority: true, tags: ['Forecast'],
        facultyMatches: [{ name: 'Ada Stone', score: 70 }] },
      { id: 'n2', title: 'Dear Colleague Letter on Quantum Research', source: 'NSF', category: 'Agency letter', url: 'https://www.nsf.gov/n2',
        summary: 'Funding change.', signalStrength: 55 },
    ],
    sources: [
      { id: 's1', name: 'NSF Catalog', class: 'Federal', url: 'https://www.nsf.gov', method: 'Sitemaps', status: 'OK', message: 'Parsed 240 pages', lastChecked: NOW, lastSuccess: NOW },
      { id: 's2', name: 'Grants.gov', class: 'Federal', url: 'https://www.grants.gov', method: 'JSON API', status: 'ERROR', message: 'Timed out', needsRetry: true, lastChecked: NOW },
      { id: 's3', name: 'Simons Foundation', class: 'Foundation', url: 'https://www.simonsfoundation.org', method: 'Page', status: 'WARNING', message: 'Reachable, nothing new ' + LONG_WORD, lastChecked: NOW },
      { id: 's4', name: 'Sloan Foundation', class: 'Foundation', url: 'https://sloan.org', method: 'Page', status: 'NOT RUN' },
    ],
    opportunityRefreshStatus: 'PARTIAL',
    opportunityRefreshFailedSources: ['s2'],
    nsfCoverage: { canonicalNsf: 240, robotsSitemaps: 3, strategy: 'Sitemaps and feeds' },
    fundedProjects: [
      { id: 'p1', title: 'Soft actuators for field robots', sponsor: 'National Science Foundation', agency: 'NSF', program: 'Robotics',
        source: 'NSF awards (fixture)', institutionId: 'qru', awardNumber: '2400001', awardAmount: 450000, startDate: '2023-07-01', endDate: '2099-06-30',
        status: 'Active', faculty: [{ facultyId: 'f1', facultyName: 'Ada Stone', role: 'PI', confidence: 90 }] },
      { id: 'p2', title: 'Wearable gait sensing', sponsor: 'NIH', source: 'NIH reporter (fixture)', projectNumber: 'R01EB000123', awardAmount: 900000,
        startDate: '2015-09-01', endDate: '2019-08-31', status: 'Completed', faculty: [{ facultyId: 'f2', facultyName: 'Cy Park', role: 'PI', confidence: 90 }] },
      { id: 'p3', title: 'Hand-entered award', source: 'Manual / verified source', manual: true, awardAmount: 1000 },
    ],
    fundedProjectSources: [
      { id: 'nsf-awards', name: 'NSF Awards', status: 'OK', method: 'Award search API', message: 'Loaded', lastChecked: NOW, lastSuccess: NOW },
      { id: 'nih-reporter', name: 'NIH RePORTER', status: 'ERROR', message: 'Service unavailable', lastChecked: NOW },
    ],
    fundedProjectRefreshStatus: 'PARTIAL',
    fundedProjectRefreshFailedSources: ['nih-reporter'],
    expertiseRefreshStatus: 'PARTIAL',
    expertiseRefreshFailedTasks: ['Cy Park · OpenAlex timed out'],
    expertiseRefreshNoMatchTasks: ['Di Lane · no author found'],
    lastNewsRefresh: NOW,
    lastOpportunityRefresh: NOW,
    lastExpertiseRefresh: NOW,
    lastFundedProjectRefresh: NOW,
    lastScoringRun: NOW,
    matchingStatus: 'Current',
    updateNotice: 'Scoring model updated',
    majorUpdate: true,
  };
}

// An idea match reply with one result of every band.
function ideaReply() {
  const result = (rank, band, fit) => ({
    opportunityId: 'o' + rank, title: 'Opportunity ' + rank + ' for Marine Robotics', sponsor: 'NSF', number: 'NSF 26-' + rank,
    deadline: h.isoInDays(30), band, overallFit: fit, ideaFit: fit, currentSolicitationFit: fit, analysisConfidence: 70, evidenceQuality: 60,
    programMemoryFit: 40, programMemoryBonus: 3, dimensions: { objectives: 80, programIntent: 60, problem: 40, domain: 75, mechanism: 50, methods: 70, outcomes: 30, retrieval: 65 },
    why: ['Shared research objectives'], concerns: ['Check eligibility'], positioning: ['Lead with field trials'], matchedConcepts: ['soft robotics'],
    evidenceMap: [{ dimension: 'Methods', alignment: 70, ideaExcerpt: 'field trials', opportunityText: 'field deployment' }],
    programMemoryEvidence: [{ title: 'Past award', url: 'https://www.nsf.gov/award', similarity: 60, linkScore: 70, program: 'Robotics' }],
  });
  return {
    results: [result(1, 'Excellent fit', 88), result(2, 'Strong fit', 72), result(3, 'Possible fit', 55), result(4, 'Exploratory', 30)],
    strongMatches: 2, openOpportunities: 4, deepAnalyzed: 4, aiEngine: 'builtin-neural', aiEmbedded: 4, aiAssisted: true,
    awardMemoryStatus: 'NSF award memory used 12 awards', awardMemoryWarning: 'One search timed out', catalogAssessment: 'Two strong fits.',
  };
}

async function showTab(page, tab) {
  await page.evaluate(() => closeModal());
  if (MORE_TABS.includes(tab)) await page.click('#navMoreBtn');
  await page.click(`nav.nav [data-tab="${tab}"]`);
  await page.waitForFunction((id) => activeTabID() === id, tab);
}

const setTheme = (page, theme) => page.evaluate((th) => applyTheme(th, false), theme);

// What the page shows beyond its tabs: [name, function run in the page to
// show it, function to put things back].
const SCENES = [
  ['opportunity dialog', () => openOpp('o1')],
  ['person window', () => openFaculty('f1')],
  ['tag editor', () => openOpportunityTags('o1')],
  ['roster editor', () => openEditFaculty('f1')],
  ['funded project editor', () => openFundedProjectEditor('p1')],
  ['theme menu', () => byId('themeMenuBtn').click()],
  ['More menu', () => byId('navMoreBtn').click()],
  ['readiness popover', () => byId('navReadinessBtn').click()],
  ['job box', () => {
    DATA.progress = { running: true, stage: 'Refreshing opportunities', detail: 'NSF sitemaps', percent: 40, canCancel: true };
    renderProgress();
  }, () => {
    DATA.progress = { running: false };
    renderProgress();
  }],
  ['offline', () => {
    Object.assign(DATA, { online: false, connectivityKnown: true });
    renderConnectivity();
    showOfflineMessage();
  }, () => {
    Object.assign(DATA, { online: true, connectivityKnown: true });
    renderConnectivity();
    byId('offlineBanner').classList.remove('show');
  }],
  ['matching due', () => {
    Object.assign(DATA.state, { matchingPending: true, matchingPendingReason: 'Opportunities changed' });
    renderAll();
  }, () => {
    DATA.state.matchingPending = false;
    renderAll();
  }],
  ['Perform Matching dialog', () => {
    Object.assign(DATA.state, { matchingPending: true, matchingPendingReason: 'Opportunities changed' });
    renderAll();
    openPerformMatching();
  }, () => {
    DATA.state.matchingPending = false;
    renderAll();
  }],
];

async function closeEverything(page) {
  await page.evaluate(() => {
    closeModal();
    closeThemeMenu();
    closeNavMore();
    closeNavReadiness();
  });
}

test('how the page reads', { skip }, async (t) => {
  const program = await startProgram({ state: lookState() });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.opportunities || []).length === 5);
  await page.waitForFunction(() => !byId('navIdeaMatchTab').disabled);
  // The program finds no matching baseline in the fixture and asks for a run;
  // the page is shown as after one, so that the matches and teams are drawn.
  await page.evaluate(() => {
    DATA.state.matchingPending = false;
    renderAll();
  });

  await t.test('every text and badge border reaches its contrast in both themes', async () => {
    const found = {};
    const scan = async (name) => {
      const problems = await page.evaluate(pageContrastProblems);
      if (problems.length) found[name] = problems;
    };
    for (const theme of THEMES) {
      await setTheme(page, theme);
      for (const tab of TABS) {
        await showTab(page, tab);
        await scan(`${theme} ${tab}`);
      }
      await showTab(page, 'funded-projects');
      await page.click('#fundingViewSPA');
      await scan(`${theme} funded workbook`);
      await page.click('#fundingViewSponsor');
      await showTab(page, 'idea-match');
      await page.evaluate((reply) => {
        IDEA_MATCH_RESPONSE = reply;
        IDEA_MATCH_LAST_SIG = ideaMatchCurrentSignature();
        renderIdeaMatchResults();
      }, ideaReply());
      await scan(`${theme} idea match results`);
      await showTab(page, 'opportunities');
      await page.click('#institutionFilterButton');
      await scan(`${theme} institution picker`);
      for (const [name, show, undo] of SCENES) {
        await page.evaluate(show);
        await scan(`${theme} ${name}`);
        await closeEverything(page);
        if (undo) await page.evaluate(undo);
      }
      await h.saveScreenshot(page, `look-contrast-${theme}`, { fullPage: false });
    }
    await setTheme(page, 'light');
    assert.deepEqual(found, {});
  });

  await t.test('at phone width words break only where they cannot fit', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const found = {};
    for (const theme of THEMES) {
      await setTheme(page, theme);
      for (const tab of TABS) {
        await showTab(page, tab);
        const broken = await page.evaluate(pageBrokenWords);
        if (broken.length) found[`${theme} ${tab}`] = broken;
      }
      for (const [name, show] of SCENES.slice(0, 5)) {
        await page.evaluate(show);
        const broken = await page.evaluate(pageBrokenWords);
        if (broken.length) found[`${theme} ${name}`] = broken;
        await closeEverything(page);
      }
    }
    await setTheme(page, 'light');
    // The dashboard's priority rows give the title at least half the row.
    await showTab(page, 'dashboard');
    const rows = await page.$$eval('#dashPriority .priorityRow', (list) =>
      list.map((r) => Math.round((100 * r.firstElementChild.getBoundingClientRect().width) / r.getBoundingClientRect().width)));
    assert.ok(rows.length >= 3, 'priority rows: ' + rows.length);
    for (const share of rows) assert.ok(share >= 50, 'title share ' + share + '%');
    await page.locator('#dashPriority').scrollIntoViewIfNeeded();
    await h.saveScreenshot(page, 'look-phone-priority', { fullPage: false });
    // The source-health tiles of a tablet-wide window.
    await page.setViewportSize({ width: 1024, height: 768 });
    const tiles = await page.evaluate(pageBrokenWords);
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.deepEqual(found, {});
    assert.deepEqual(tiles, []);
  });

  await t.test('the header takes at most a fifth of the screen from 768 px up and sticks only then', async () => {
    const header = () => page.$eval('header.top', (x) => ({ height: x.offsetHeight, sticky: x.classList.contains('sticky'), window: innerHeight }));
    for (const [width, height] of [[768, 1024], [1024, 768], [1280, 800], [1920, 1080]]) {
      await page.setViewportSize({ width, height });
      const got = await readHeader(page, header);
      assert.ok(got.height <= 0.2 * height, `${width}×${height}: header ${got.height} px`);
      assert.equal(got.sticky, true, `${width}×${height}`);
      // Scrolled down, the tabs are still there.
      await page.evaluate(() => window.scrollTo(0, 900));
      await h.eventually(() => page.$eval('header.top', (x) => Math.round(x.getBoundingClientRect().top)), 0, { what: `${width} sticky` });
      await page.evaluate(() => window.scrollTo(0, 0));
    }
    // A window too short for it, and a phone: the header scrolls away.
    for (const [width, height] of [[1280, 500], [390, 844]]) {
      await page.setViewportSize({ width, height });
      const got = await readHeader(page, header);
      assert.equal(got.sticky, got.height <= 0.2 * height && width >= 768, `${width}×${height}: ${got.height} px`);
      assert.equal(got.sticky, false, `${width}×${height}`);
    }
    // The tab row scrolls sideways; choosing a tab brings its button into view.
    await showTab(page, 'news');
    const inView = await page.$eval('nav.nav [data-tab="news"]', (b) => {
      const row = b.closest('.navMain').getBoundingClientRect();
      const box = b.getBoundingClientRect();
      return box.left >= row.left - 1 && box.right <= row.right + 1;
    });
    assert.equal(inView, true);
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  await t.test('every form control has a visible label or an aria-label', async () => {
    const found = {};
    for (const tab of TABS) {
      await showTab(page, tab);
      const unnamed = await page.evaluate(pageUnlabelledControls);
      if (unnamed.length) found[tab] = unnamed;
    }
    await showTab(page, 'funded-projects');
    await page.click('#fundingViewSPA');
    const spa = await page.evaluate(pageUnlabelledControls);
    if (spa.length) found['funded workbook'] = spa;
    await page.click('#fundingViewSponsor');
    for (const [name, show] of SCENES.slice(0, 5)) {
      await page.evaluate(show);
      const unnamed = await page.evaluate(pageUnlabelledControls);
      if (unnamed.length) found[name] = unnamed;
      await closeEverything(page);
    }
    assert.deepEqual(found, {});
  });

  await t.test('a refused field is named as the form labels it', async () => {
    await showTab(page, 'people');
    await page.fill('#personName', 'Eve Moss');
    await page.fill('#personEmail', 'Eve Moss <eve@qru.edu>');
    dialogs.length = 0;
    await page.click('[data-roster-action="add-faculty"]');
    await h.waitFor(() => dialogs.length > 0, { what: 'the refusal' });
    assert.deepEqual(dialogs.map((d) => d.trim()), ['Could not add faculty: Email must be a valid email address']);
    await page.fill('#personEmail', '');
    await page.fill('#personURL', 'www.qru.edu/eve');
    dialogs.length = 0;
    await page.click('[data-roster-action="add-faculty"]');
    await h.waitFor(() => dialogs.length > 0, { what: 'the refusal' });
    assert.deepEqual(dialogs.map((d) => d.trim()), ['Could not add faculty: Profile URL must be an absolute http(s) URL']);
    await page.fill('#personName', '');
    await page.fill('#personURL', '');
  });

  await t.test('match cards open the person with Enter and Space', async () => {
    await showTab(page, 'opportunities');
    for (const key of ['Enter', ' ']) {
      await page.evaluate(() => openOpp('o1'));
      const card = page.locator('#modal .matchCard[data-id="f1"]');
      assert.equal(await card.evaluate((c) => c.localName), 'button');
      await card.focus();
      await page.keyboard.press(key);
      await page.waitForSelector('#modal.show [data-person-window="f1"]');
      await page.evaluate(() => closeModal());
    }
    // The dark theme's score keeps its contrast.
    await setTheme(page, 'dark');
    await page.evaluate(() => openOpp('o1'));
    await page.locator('#modal .matchCard').first().scrollIntoViewIfNeeded();
    await h.saveScreenshot(page, 'look-match-cards-dark', { fullPage: false });
    await page.evaluate(() => closeModal());
    await setTheme(page, 'light');
  });

  await t.test('menus move with the arrow keys, Home and End', async () => {
    const active = () => page.evaluate(() => document.activeElement.dataset.themeChoice || document.activeElement.dataset.tab ||
      document.activeElement.dataset.pickerValue || document.activeElement.dataset.pickerAll || document.activeElement.id);
    // The theme menu: ArrowDown on its button opens it on the first item.
    await page.focus('#themeMenuBtn');
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('#themeMenu.show');
    assert.equal(await active(), 'light');
    for (const [key, want] of [['ArrowDown', 'dark'], ['ArrowDown', 'light'], ['ArrowUp', 'dark'], ['Home', 'light'], ['End', 'dark']]) {
      await page.keyboard.press(key);
      assert.equal(await active(), want, key);
    }
    await page.keyboard.press('Enter');
    await h.eventually(() => page.getAttribute('html', 'data-theme'), 'dark');
    assert.equal(await page.getAttribute('[data-theme-choice="dark"]', 'aria-checked'), 'true');
    await page.evaluate(() => applyTheme('light', false));
    // The More menu: Enter opens it on its first tab; End and Enter choose the last.
    await page.focus('#navMoreBtn');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#navMoreMenu.show');
    assert.equal(await active(), 'sources');
    await page.keyboard.press('End');
    assert.equal(await active(), 'matching-guide');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => activeTabID() === 'matching-guide');
    // A picker keeps the focus on a choice made by keyboard.
    await showTab(page, 'opportunities');
    await page.focus('#deptFilterButton');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#deptFilterMenu.show');
    assert.equal(await active(), 'none');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const choice = await active();
    await page.keyboard.press(' ');
    await h.eventually(active, choice, { what: 'focus after a choice' });
    await h.eventually(() => page.getAttribute(`#deptFilterMenu [data-picker-value="${choice}"]`, 'aria-checked'), 'true');
    await page.keyboard.press(' ');
    await page.keyboard.press('Escape');
    await h.eventually(() => page.$eval('#deptFilterMenu', (m) => m.classList.contains('show')), false);
  });

  await t.test('a megabyte pasted into a search answers with its first 32 words', async () => {
    // About 87,000 words, nearly all different, as a pasted document has.
    const pasted = ('soft ' + Array.from({ length: 90000 }, (_, i) => 'term' + i).join(' ')).slice(0, 1 << 20);
    const fields = [
      ['opportunities', '#q', '#oppCount'],
      ['people', '#facultySearch', '#facultySearchCount'],
      ['funded-projects', '#fundQ', '#fundCount'],
      ['news', '#newsSearch', '#newsSearchCount'],
    ];
    const timings = [];
    for (const [tab, field, count] of fields) {
      await showTab(page, tab);
      assert.match(await page.textContent(field + 'Hint'), /^Finds what holds every word you type\. The first 32 different words count/);
      // Timed inside the page: from the paste's input event to the redrawn
      // count, and the longest task that held the tab meanwhile.
      await page.evaluate(([field, count]) => {
        const clock = (globalThis.PASTE_CLOCK = { longest: 0 });
        document.querySelector(field).addEventListener('input', () => (clock.input ??= performance.now()), { once: true });
        new MutationObserver(() => (clock.drawn ??= performance.now()))
          .observe(document.querySelector(count), { childList: true, characterData: true, subtree: true });
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) clock.longest = Math.max(clock.longest, e.duration);
        }).observe({ type: 'longtask' });
      }, [field, count]);
      await page.focus(field);
      await page.keyboard.insertText(pasted);
      await page.waitForFunction(() => PASTE_CLOCK.drawn !== undefined);
      const clock = await page.evaluate(() => PASTE_CLOCK);
      const ms = clock.drawn - clock.input;
      timings.push(`${tab} ${Math.round(ms)} ms (longest task ${Math.round(clock.longest)} ms)`);
      // A generous bound only: the figures are reported, not asserted.
      assert.ok(ms < 5000, `${tab}: ${ms} ms`);
      assert.equal((await page.inputValue(field)).length, 2000, 'the field keeps the first 2,000 characters');
      await page.fill(field, '');
    }
    t.diagnostic('1 MB paste, input event to redrawn count (the search pause of 150-170 ms included): ' + timings.join(', '));
    assert.match(await page.textContent('#newsSearchHint'), /The first 32 different words count; any further words are ignored\./);
  });

  await t.test('the empty dashboard says once what to do first', async () => {
    await showTab(page, 'dashboard');
    const kept = await page.evaluate(() => {
      const { lastOpportunityRefresh, opportunityRefreshStatus } = DATA.state;
      Object.assign(DATA.state, { lastOpportunityRefresh: '', opportunityRefreshStatus: '' });
      renderDashboard();
      return { lastOpportunityRefresh, opportunityRefreshStatus };
    });
    const text = await page.innerText('#dashboard');
    const count = (phrase) => text.split(phrase).length - 1;
    assert.deepEqual([count('Opportunity refresh needed'), count('Run Refresh Opportunities')], [1, 1], text);
    assert.match(await page.textContent('#dashValueNote'), /^Opportunity refresh needed · Run Refresh Opportunities to populate\.Refresh Opportunities$/);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      await h.saveScreenshot(page, `look-empty-dashboard-${theme}`, { fullPage: false });
    }
    await setTheme(page, 'light');
    await page.evaluate((kept) => {
      Object.assign(DATA.state, kept);
      renderAll();
    }, kept);
  });

  await t.test('screenshots of every tab in both themes at 390, 768 and 1280 px', async () => {
    for (const [width, height] of [[390, 844], [768, 1024], [1280, 800]]) {
      await page.setViewportSize({ width, height });
      for (const theme of THEMES) {
        await setTheme(page, theme);
        for (const tab of TABS) {
          await showTab(page, tab);
          await h.saveScreenshot(page, `look-${width}-${tab}-${theme}`);
        }
      }
    }
    await setTheme(page, 'light');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  assert.deepEqual(errors, []);
});

// The header's size once its layout has settled after a resize.
async function readHeader(page, read) {
  let last = await read();
  for (let i = 0; i < 20; i++) {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const now = await read();
    if (now.height === last.height && now.sticky === last.sticky && now.window === last.window) return now;
    last = now;
  }
  return last;
}

test('the AI box and the background updates say what failed and what to do', { skip }, async (t) => {
  // No cron on this PATH: nothing else the program runs is looked up there.
  const emptyBin = h.tempDir('orvanta-nocron-');
  const program = await startProgram({ state: { ...lookState(), backgroundEnabled: true }, env: { PATH: emptyBin } });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
    fs.rmSync(emptyBin, { recursive: true, force: true });
  });
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  await page.goto(program.url + '/');
  await page.waitForFunction(() => !byId('navIdeaMatchTab').disabled);

  await t.test('a download without a connection', async () => {
    await showTab(page, 'idea-match');
    await page.click('#localAIStatus [data-local-ai-action="prepare"]');
    await h.eventually(() => page.textContent('#localAIHeaderText'), 'AI setup error', { timeoutMs: 30000 });
    await h.eventuallyMatches(() => page.innerText('#localAIStatus'),
      /^Built-in AI not ready\. The built-in AI files could not be downloaded: no connection to the model host\. Repair AI tries again\.\s*Repair AI$/);
    // The log keeps the technical detail.
    const log = fs.readFileSync(path.join(program.dataDir, 'orvanta.log'), 'utf8');
    assert.match(log, /Built-in AI preparation failed: GET http:\/\/127\.0\.0\.1:9\/\S+: /);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      await h.saveScreenshot(page, `look-ai-error-${theme}`, { fullPage: false });
    }
    await setTheme(page, 'light');
  });

  await t.test('background updates on a machine without cron', async () => {
    await showTab(page, 'sources');
    // A setting left on by another machine: turning it off has nothing to delete.
    await h.eventually(() => page.textContent('#schedulerBtn'), 'Disable 4-hour background updates');
    await page.click('#schedulerBtn');
    await h.eventually(() => page.textContent('#schedulerBtn'), 'Enable 4-hour background updates');
    assert.deepEqual(dialogs, []);
    // Turning it on says why it cannot and how to schedule the update instead.
    await page.click('#schedulerBtn');
    await h.waitFor(() => dialogs.length > 0, { what: 'the refusal' });
    assert.equal(dialogs.length, 1);
    assert.match(dialogs[0], /^Background updates cannot be turned on: this computer has no cron \(the crontab command was not found\)\. To refresh every four hours anyway, have another scheduler \(a systemd timer, for example\) run: '\/.+\/orvanta' --update-only$/);
    await h.eventually(() => page.textContent('#schedulerBtn'), 'Enable 4-hour background updates');
    assert.equal(await page.textContent('#schedulerText'), dialogs[0]);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      await page.locator('#schedulerBtn').scrollIntoViewIfNeeded();
      await h.saveScreenshot(page, `look-no-cron-${theme}`, { fullPage: false });
    }
    await setTheme(page, 'light');
  });

  assert.deepEqual(errors, []);
});
