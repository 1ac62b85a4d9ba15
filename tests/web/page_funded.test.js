'use strict';
// The Funded Projects tab's sponsor view in Chromium against the built
// program and the fake world: which records are listed and in what order,
// paging, the busy refresh answer, the editor's PI/Co-PI save and a delete
// that the program remembers.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const { PYTHON } = h;
const hasOpenpyxl = h.pythonHas('openpyxl');
const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

// Every text cell of every sheet of a workbook, as openpyxl reads it.
function workbookTexts(file) {
  const script = 'import sys, json, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n' +
    'print(json.dumps([str(c) for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for c in row if c is not None]))';
  return JSON.parse(execFileSync(PYTHON, ['-c', script, file], { encoding: 'utf8' }));
}

const NOW = new Date().toISOString();
const FILLERS = 121;

const link = (facultyId, facultyName, role) => ({ facultyId, facultyName, role, confidence: 90, matchBasis: 'Roster' });

function fixtureState() {
  // The comparison's years stand apart: FY2006, FY2023 (the active award)
  // and FY2025 (the first filler).
  const fillers = Array.from({ length: FILLERS }, (_, i) => ({
    id: 'nsf-old-' + i, title: 'Completed study ' + i, sponsor: 'National Science Foundation', source: 'NSF awards (fixture)',
    institutionId: 'qru', awardNumber: String(1000000 + i), awardAmount: 50000,
    startDate: i === 0 ? '2024-11-01' : '2005-12-01', endDate: i === 0 ? '2025-06-30' : '2007-12-01',
    status: 'Completed', faculty: [link('f1', 'Ada Stone', 'PI')],
  }));
  // The source labels differ from the live clients' own: the program re-checks
  // those on load against the award services' identity rules.
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true }],
    departments: [{ id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true }],
    faculty: [
      { id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', enabled: true },
      { id: 'f2', name: 'Cy Park', collegeId: 'eng', departmentId: 'me', enabled: true },
    ],
    fundedProjects: [
      {
        id: 'nih-inactive', title: 'Wearable gait sensing', sponsor: 'NIH', source: 'NIH reporter (fixture)', projectNumber: 'R01EB000123',
        awardAmount: 900000, startDate: '2025-09-01', endDate: '2099-08-31', status: 'Inactive',
        faculty: [link('f2', 'Cy Park', 'PI')], sourceUrl: 'javascript:alert(1)',
      },
      {
        id: 'nsf-active', title: 'Soft actuators for field robots', sponsor: 'National Science Foundation', agency: 'NSF',
        program: 'Robotics', source: 'NSF awards (fixture)', institutionId: 'qru', awardNumber: '2400001', awardAmount: 450000,
        startDate: '2022-07-01', endDate: '2099-06-30', status: 'Active', sourceUrl: 'https://www.nsf.gov/awardsearch/2400001',
        faculty: [link('f1', 'Ada Stone', 'PI'), link('f2', 'Cy Park', 'Co-PI')],
      },
      { id: 'spa-1', title: 'Workbook award', source: 'QRU SPA Workbook', atQru: true, attributedAmount: 70000, status: 'Awarded' },
      { id: 'manual-1', title: 'Hand-entered award', source: 'Manual / verified source', manual: true, awardAmount: 1000 },
      ...fillers,
    ],
    fundedProjectSources: [
      { id: 'nsf-awards', name: 'NSF Awards', status: 'OK', method: 'Award search API', message: 'Loaded', lastChecked: NOW, lastSuccess: NOW },
      { id: 'nih-reporter', name: 'NIH RePORTER', status: 'NOT RUN' },
    ],
    lastFundedProjectRefresh: NOW,
    fundedProjectRefreshStatus: 'COMPLETE',
  };
}

async function openTab(browser, url) {
  const page = await browser.newPage();
  await page.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
  const { errors, dialogs } = h.watchPage(page);
  await page.goto(url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.fundedProjects || []).length > 0);
  await page.click('button[data-tab="funded-projects"]');
  await page.waitForSelector('#fundList .fundCard');
  return { page, errors, dialogs };
}

const cardTitles = (page) => page.$$eval('#fundList .fundCard h3', (hs) => hs.map((x) => x.textContent));
const stateProject = (page, id) => page.evaluate((id) => globalThis.DATA.state.fundedProjects.find((p) => p.id === id) || null, id);

test('the Funded Projects sponsor view against the program', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors, dialogs } = await openTab(browser, program.url);

  await t.test('only NSF/NIH records, active first, "Inactive" as inactive, 120 then more', async () => {
    const titles = await cardTitles(page);
    assert.equal(titles.length, 120);
    assert.equal(titles[0], 'Soft actuators for field robots');
    // "Inactive" with a future end date is inactive: after the active record,
    // and by start date (2025) before the completed fillers (2024 and 2005).
    assert.equal(titles[1], 'Wearable gait sensing');
    assert.ok(!titles.includes('Workbook award') && !titles.includes('Hand-entered award'));
    await h.eventually(() => page.textContent('#fundCount'), '123 of 123 sponsor-side records');
    await h.eventually(() => page.textContent('#fundList .fundCard:nth-child(2) .badge.activity'), 'Inactive / completed');
    // A javascript: source URL gives no link.
    await h.eventually(() => page.$$eval('#fundList .fundCard:nth-child(2) a', (a) => a.length), 0);
    await h.eventually(() => page.getAttribute('#fundList .fundCard:nth-child(1) a', 'href'), 'https://www.nsf.gov/awardsearch/2400001');
    await page.click('#fundList [data-fund-action="more"]:text("Show 3 more")');
    assert.equal((await cardTitles(page)).length, 123);
    await page.selectOption('#fundStatus', 'active');
    assert.deepEqual(await cardTitles(page), ['Soft actuators for field robots']);
    await page.selectOption('#fundStatus', '');
    await h.eventuallyMatches(() => page.textContent('#fundStats'), /122\s*NSF records/);
    await h.eventuallyMatches(() => page.textContent('#fundSources'), /Funding refresh needed to populate source counts/);
    // The minimum amount keeps the two large awards: a short page to look at.
    await page.selectOption('#fundAmountMin', '250000');
    assert.deepEqual(await cardTitles(page), ['Soft actuators for field robots', 'Wearable gait sensing']);
    await h.saveScreenshot(page, 'funded-sponsor-light');
    await page.evaluate(() => applyTheme('dark', false));
    await h.saveScreenshot(page, 'funded-sponsor-dark');
    await page.evaluate(() => applyTheme('light', false));
  });

  await t.test('a busy refresh answer alerts and still polls', async () => {
    await page.route('**/api/refresh-funded-projects', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"started":false}' }));
    const polled = page.waitForRequest((r) => r.url().endsWith('/api/progress'));
    dialogs.length = 0;
    await page.click('#refreshFundedBtn');
    await polled;
    assert.deepEqual(dialogs, ['Another ORVANTA refresh job is already running. Wait for it to finish, then try again.']);
    await page.unroute('**/api/refresh-funded-projects');
  });

  await t.test('both export buttons download a workbook that opens', { skip: !hasOpenpyxl && 'no python3-openpyxl' }, async () => {
    // The current view: the amount filter and a two-word search in any order.
    const dir = h.tempDir('orvanta-funded-export-');
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    await page.fill('#fundQ', 'robots SOFT');
    await page.waitForFunction(() => document.querySelectorAll('#fundList .fundCard').length === 1);
    const exported = {};
    for (const mode of ['', 'raw']) {
      const downloading = page.waitForEvent('download');
      await page.click(`[data-export-gate="funded-projects"][data-export-mode="${mode}"]`);
      const download = await downloading;
      // openpyxl goes by the file name's ending.
      const file = path.join(dir, (mode || 'view') + '.xlsx');
      await download.saveAs(file);
      exported[mode || 'view'] = { query: new URL(download.url()).search, texts: workbookTexts(file) };
    }
    // The view's institution picker starts on the home institution.
    assert.equal(exported.view.query, '?tab=funded-projects&q=robots+SOFT&minAmount=250000&institution=qru');
    assert.ok(exported.view.texts.includes('Soft actuators for field robots'));
    assert.ok(!exported.view.texts.includes('Wearable gait sensing'));
    assert.equal(exported.raw.query, '?tab=funded-projects&mode=raw');
    for (const title of ['Soft actuators for field robots', 'Wearable gait sensing', 'Completed study 7']) {
      assert.ok(exported.raw.texts.includes(title), title);
    }
    await page.click('#fundQClear');
  });

  await t.test('the two-scope comparison chart with its tooltips', async () => {
    await h.eventually(() => page.textContent('#fundCompareTitle'), 'NSF award-start funding by year');
    // Side A is the home institution; with no other, side B falls back to it.
    await h.eventually(() => page.inputValue('#fundCmpAInst'), 'qru');
    await h.eventually(() => page.inputValue('#fundCmpBInst'), 'qru');
    // A July start counts in the next fiscal year: 2022-07-01 is FY2023.
    const axis = await page.$$eval('#fundCompareChart .axisText', (ts) =>
      ts.filter((x) => x.textContent.startsWith('FY')).map((x) => [x.textContent, Number(x.getAttribute('x'))]));
    assert.deepEqual(axis.map(([text]) => text), ['FY2006', 'FY2023', 'FY2025']);
    // Each year stands where its value falls: 17 of the 19 years' width lie
    // between FY2006 and FY2023, and the points stand on their labels.
    const [x2006, x2023, x2025] = axis.map(([, x]) => x);
    assert.ok(Math.abs((x2023 - x2006) / (x2025 - x2006) - 17 / 19) < 1e-9, JSON.stringify(axis));
    const points = await page.$$eval('#fundCompareChart circle', (cs) => cs.map((c) => [c.dataset.tipPeriod, Number(c.getAttribute('cx'))]));
    for (const [period, cx] of points) assert.equal(cx, axis.find(([text]) => text === 'FY' + period)[1], period);
    // No two of these years follow each other: no line joins them across the gaps.
    assert.equal(await page.$$eval('#fundCompareChart polyline', (ls) => ls.length), 0);
    // Both sides on the home institution: the chart says one line lies on the other.
    await h.eventuallyMatches(() => page.textContent('#fundCompareChart .sameScope'), /^Both sides show the same scope \(QRU\), so one line lies on the other\./);
    // The chart's card just below the sticky header.
    await page.evaluate(() => window.scrollBy(0, document.querySelector('#fundCompareTitle').getBoundingClientRect().top - 140));
    await h.saveScreenshot(page, 'funded-comparison-years', { fullPage: false });
    // Both sides draw the same points; the top one (side B) takes the pointer.
    const point = page.locator('#fundCompareChart circle[data-tip-period="2023"]').last();
    await point.hover();
    await h.eventuallyMatches(() => page.textContent('#fundingTooltip'), /QRU.*FY2023.*NSF.*\$450,000/);
    await point.click();
    await page.mouse.move(5, 5);
    assert.ok(await page.isVisible('#fundingTooltip'), 'a clicked point stays pinned');
    await page.selectOption('#fundCmpFamily', 'nih');
    await h.eventually(() => page.textContent('#fundCompareTitle'), 'NIH award-start funding by year');
    await h.eventuallyMatches(() => page.textContent('#fundCompareChart'), /QRU: \$900,000/);
    await h.saveScreenshot(page, 'funded-comparison');
    await page.selectOption('#fundCmpFamily', 'nsf');
  });

  await t.test('one person chosen as PI and Co-PI is saved once, as PI; the other stays as stored', async () => {
    await page.click('#fundList .fundCard:nth-child(1) [data-fund-action="edit"]');
    await page.waitForSelector('#modal.show .fundEditor');
    await h.eventually(() => page.inputValue('#fp_title'), 'Soft actuators for field robots');
    await page.selectOption('#fp_pis', ['f1', 'f2']);
    await page.selectOption('#fp_copis', ['f2']);
    await h.saveScreenshot(page, 'funded-editor');
    await page.click('[data-fund-save]');
    await page.waitForFunction(() => !document.querySelector('#modal.show'));
    await page.waitForFunction(() => globalThis.DATA.state.fundedProjects.find((p) => p.id === 'nsf-active').userEdited);
    const p = await stateProject(page, 'nsf-active');
    assert.deepEqual(p.faculty.map((l) => [l.facultyId, l.role, l.confidence, l.matchBasis]),
      [['f1', 'PI', 90, 'Roster'], ['f2', 'PI', 100, 'User verified']]);
    await h.eventuallyMatches(() => page.textContent('#fundList .fundCard:nth-child(1)'), /locally corrected/);
  });

  await t.test('a wrong-match rejection unlinks the person', async () => {
    dialogs.length = 0;
    await page.evaluate(() => rejectFundedProjectMatch('nsf-active', 'f2'));
    await page.waitForFunction(() => !globalThis.DATA.state.fundedProjects.find((p) => p.id === 'nsf-active').faculty.some((l) => l.facultyId === 'f2'));
    assert.match(dialogs[0], /^Tag this source association as a wrong faculty match\?\n\nCy Park will no longer be linked to this NSF awards \(fixture\) award/);
    assert.equal(dialogs[1], 'Optional note about why this association is wrong:');
    assert.equal((await page.evaluate(() => globalThis.DATA.state.rejectedFundedProjectMatches || [])).length, 1);
  });

  await t.test('an empty title is refused in the page', async () => {
    await page.click('#fundList .fundCard:nth-child(1) [data-fund-action="edit"]');
    await page.fill('#fp_title', '  ');
    dialogs.length = 0;
    await page.click('[data-fund-save]');
    await h.waitFor(() => dialogs.length > 0);
    assert.deepEqual(dialogs, ['Project title is required.']);
    assert.ok(await page.$('#modal.show .fundEditor'));
    await page.evaluate(() => closeModal());
  });

  await t.test('a Source URL that is not an absolute http(s) address is refused', async () => {
    await page.click('#fundList .fundCard:nth-child(1) [data-fund-action="edit"]');
    await page.waitForSelector('#modal.show .fundEditor');
    const refused = [
      ['not a url', 'must be an absolute http(s) URL'],
      ['javascript:alert(1)', 'must be an absolute http(s) URL'],
      ['ftp://files.nsf.gov/award', 'must use http or https'],
    ];
    for (const [url, reason] of refused) {
      await page.fill('#fp_sourceUrl', url);
      dialogs.length = 0;
      await page.click('[data-fund-save]');
      await h.waitFor(() => dialogs.length > 0);
      assert.equal(dialogs.length, 1);
      assert.equal(dialogs[0], 'Could not save the project: Official source URL ' + reason);
      assert.ok(await page.$('#modal.show .fundEditor'), 'the editor stays open');
    }
    assert.equal((await stateProject(page, 'nsf-active')).sourceUrl, 'https://www.nsf.gov/awardsearch/2400001');
    await page.evaluate(() => closeModal());
  });

  await t.test('a delete leaves a tombstone', async () => {
    dialogs.length = 0;
    await page.click('#fundList .fundCard:nth-child(2) [data-fund-action="delete"]');
    await page.waitForFunction(() => !globalThis.DATA.state.fundedProjects.some((p) => p.id === 'nih-inactive'));
    assert.match(dialogs[0], /^Delete funded-project record "Wearable gait sensing"\?\n\nIf this came from an official source/);
    const keys = await page.evaluate(() => globalThis.DATA.state.deletedFundedProjectKeys || []);
    assert.equal(keys.length, 1);
    assert.ok(!(await cardTitles(page)).includes('Wearable gait sensing'));
  });

  await t.test('the workbook view is switched to and back', async () => {
    await page.click('#fundingViewSPA');
    await h.eventually(() => page.getAttribute('#fundingViewSPA', 'aria-pressed'), 'true');
    assert.ok(await page.isHidden('#fundingSponsorPanel'));
    await page.click('#fundingViewSponsor');
    assert.ok(await page.isVisible('#fundList'));
  });

  assert.deepEqual(errors, []);
});

// Ada Lovelace of the home college: the fake NIH service holds one project
// of hers, the fake NSF service none.
function adaState() {
  return { version: '2.2.86', faculty: [{ id: 'ada', name: 'Ada Lovelace', collegeId: 'qru-eng', enabled: true }] };
}

// The program serving the state against the fake world, its page open on
// the Funded Projects tab once the roster has loaded.
async function openRosterFundedTab(t, state) {
  const { program, browser } = await startWorldSession(t, { state });
  const page = await browser.newPage();
  await page.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
  const { errors, dialogs } = h.watchPage(page);
  await page.goto(program.url + '/');
  await page.waitForFunction(() => globalThis.DATA.state?.faculty?.length > 0);
  await page.click('button[data-tab="funded-projects"]');
  return { page, errors, dialogs };
}

// Clicks "Update NSF / NIH" and waits until the program has finished the job
// it started and the page has drawn the state after it. Two refreshes can end
// within one second, so the refresh time alone cannot tell them apart.
async function updateSponsors(page) {
  const started = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/refresh-funded-projects');
  await page.click('#refreshFundedBtn');
  assert.equal((await (await started).json()).started, true);
  await page.waitForFunction(async () => {
    const reply = await (await fetch('/api/state', { cache: 'no-store' })).json();
    return !reply.progress?.running && reply.state.fundedProjectRefreshStatus === 'COMPLETE';
  }, null, { timeout: 60000, polling: 200 });
  await page.evaluate(() => load());
}

test('"Update NSF / NIH" against the fake services; a deleted record stays deleted', { skip }, async (t) => {
  const { page, errors, dialogs } = await openRosterFundedTab(t, adaState());

  await updateSponsors(page);
  await page.waitForSelector('#fundList .fundCard');
  assert.deepEqual(await cardTitles(page), ['Analytical engines for sequence data']);
  const nihCard = '#fundSources [data-source-id="nih-reporter"]';
  await h.eventuallyMatches(() => page.textContent(nihCard), /OK.*1 records · 1 active/s);
  await h.eventuallyMatches(() => page.textContent('#fundSources [data-source-id="nsf-awards"]'), /0 records/);
  await h.eventuallyMatches(() => page.textContent('#fundRefreshNote'), /^Last NSF\/NIH update: /);

  await page.click('#fundList .fundCard:nth-child(1) [data-fund-action="delete"]');
  await page.waitForFunction(() => globalThis.DATA.state.fundedProjects.length === 0);
  assert.equal((await page.evaluate(() => globalThis.DATA.state.deletedFundedProjectKeys || [])).length, 1);

  await updateSponsors(page);
  await h.eventually(() => page.evaluate(() => globalThis.DATA.state.fundedProjects.map((p) => p.title)), []);
  await h.eventuallyMatches(() => page.textContent(nihCard), /0 records/);
  await h.eventuallyMatches(() => page.textContent('#fundList'), /No NSF\/NIH funded projects match these filters/);
  assert.equal(dialogs.length, 1, dialogs.join('\n'));
  assert.deepEqual(errors, []);
});

// A refresh that left NIH RePORTER failed: the sources panel offers the retry
// of the failed sources, and running it shows the retried card's result.
test('"Retry failed sources" reruns the failed award source', { skip }, async (t) => {
  const failedAt = new Date(Date.now() - 3600 * 1000).toISOString();
  const state = {
    ...adaState(),
    fundedProjectSources: [
      { id: 'nsf-awards', name: 'NSF Award Search', status: 'OK', message: 'Loaded', lastChecked: failedAt, lastSuccess: failedAt },
      { id: 'nih-reporter', name: 'NIH RePORTER', status: 'WARNING', message: '0 verified NIH faculty+institution records · NIH RePORTER answered without results or meta',
        lastChecked: failedAt, needsRetry: true, consecutiveFailures: 1 },
    ],
    lastFundedProjectRefresh: failedAt,
    fundedProjectRefreshStatus: 'PARTIAL',
    fundedProjectRefreshFailedSources: ['nih-reporter'],
  };
  const { page, errors, dialogs } = await openRosterFundedTab(t, state);

  const retry = '#fundSources [data-fund-action="retry"]';
  await page.waitForSelector(retry);
  assert.equal((await page.textContent(retry)).trim(), 'Retry failed sources');
  assert.match(await page.textContent('#fundSources .fundRetry'), /Failed in the last refresh: NIH RePORTER/);
  await h.saveScreenshot(page.locator('#fundSources'), 'funded-retry-offered');

  const started = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/retry-failed-funded-sources');
  await page.click(retry);
  assert.equal((await (await started).json()).started, true);
  await page.waitForFunction(async () => {
    const reply = await (await fetch('/api/state', { cache: 'no-store' })).json();
    return !reply.progress?.running && reply.state.fundedProjectRefreshStatus === 'COMPLETE';
  }, null, { timeout: 60000, polling: 200 });
  await page.evaluate(() => load());
  const nihCard = '#fundSources [data-source-id="nih-reporter"]';
  await h.eventuallyMatches(() => page.textContent(nihCard), /OK.*1 records · 1 active/s);
  assert.equal(await page.$(retry), null, 'nothing left to retry');
  await h.saveScreenshot(page.locator('#fundSources'), 'funded-retry-done');
  assert.deepEqual(dialogs, []);
  assert.deepEqual(errors, []);
});
