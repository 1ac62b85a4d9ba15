'use strict';
// The Funded Projects tab's workbook view in Chromium against the built
// program: the empty panels, the staged import (refused as text, refused
// with a validation list, accepted), the comparison defaults, the department
// trend's hidden lines and the ledger search's requests.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const { PYTHON } = h;
const hasOpenpyxl = h.pythonHas('openpyxl');
const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = (missing && `no ${missing}`) || (!hasOpenpyxl && 'no python3-openpyxl');

// Writes a workbook: three annual tabs of eight units in six hierarchies
// (valid), or one tab whose rows break the date and accounting rules.
const WORKBOOK_SCRIPT = String.raw`
import sys, openpyxl
out, kind = sys.argv[1], sys.argv[2]
header = ["Cost Center Hierarchy", "CC ID", "Cost Center Name", "QRU_ID", "Workday_ID", "Investigator", "Investigator Type",
          "Email", "Sponsor Type", "Sponsor Name", "Prime Sponsor", "CFDA", "Award Name", "Proposal ID", "GG Record", "Task",
          "Award ID", "Grant ID", "Credit", "Internal", "New", "Continuing", "Cumulative", "Month", "Budget_Date"]
units = [("College of Engineering", "CC00175", "Computer Science", 900), ("College of Engineering", "CC00177", "Mechanical Engineering", 800),
         ("College of Engineering", "CC00172", "Chemical Engineering", 700), ("College of Arts and Sciences", "CC10001", "Physics", 600),
         ("College of Business", "CC20001", "Finance", 500), ("Health Sciences Center", "CC30001", "Nursing", 400),
         ("College of Agriculture", "CC40001", "Agronomy", 300), ("Research Institutes", "CC50001", "Energy Institute", 100)]
sponsors = ["National Science Foundation", "National Institutes of Health", "Department of Energy"]
def row(fy, unit, k, date, new, cont, total):
    h, cc, name, base = unit
    return [h, cc, name, "Q%d" % k, "W%d" % k, "Stone, Ada" if cc == "CC00175" else "Park, Cy %s" % cc, "PI",
            "astone@qru.edu" if cc == "CC00175" else "", "Federal", sponsors[k % 3], "", "", "%s study %d" % (["Alpha", "Beta", "Gamma"][k % 3], k),
            "P-%d" % k, "", "", "AWD-%s-%d" % (cc, k), "GR-%d" % k, 100, "", new, cont, total, "September", date]
wb = openpyxl.Workbook()
wb.remove(wb.active)
if kind == "valid":
    for fy, label in [(2025, "2025"), (2026, "2026"), (2027, "2027 YTD")]:
        ws = wb.create_sheet(label)
        ws.append(header)
        for u, unit in enumerate(units):
            for k in range(3):
                amount = unit[3] * (fy - 2023) + k
                ws.append(row(fy, unit, u * 10 + k, "%d-09-15" % (fy - 1), amount, 100, amount + 100))
else:
    ws = wb.create_sheet("2025")
    ws.append(header)
    ws.append(row(2025, units[0], 1, "2030-01-01", 10, 10, 20))
    ws.append(row(2025, units[1], 2, "2024-09-15", 10, 10, 99))
wb.save(out)
`;

function writeWorkbook(dir, name, kind) {
  const file = path.join(dir, name);
  execFileSync(PYTHON, ['-c', WORKBOOK_SCRIPT, file, kind]);
  return file;
}

const link = (facultyId, facultyName) => ({ facultyId, facultyName, role: 'PI', confidence: 90, matchBasis: 'Roster' });

function fixtureState() {
  const dept = (id, name) => ({ id, collegeId: 'eng', name, enabled: true });
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true }],
    departments: [dept('qru-eng-che', 'Chemical Engineering'), dept('qru-eng-cse', 'Computer Science and Engineering'),
      dept('qru-eng-mie', 'Department of Mechanical and Industrial Engineering')],
    faculty: [
      { id: 'f1', name: 'Ada Stone', email: 'astone@qru.edu', collegeId: 'eng', departmentId: 'qru-eng-cse', enabled: true },
      { id: 'f2', name: 'Bo Reyes', collegeId: 'eng', departmentId: 'qru-eng-mie', enabled: true },
    ],
    fundedProjects: [
      { id: 'nsf-1', title: 'Learning to route', sponsor: 'NSF', source: 'NSF awards (fixture)', institutionId: 'qru', awardNumber: '2400001',
        awardAmount: 300000, startDate: '2024-09-01', endDate: '2099-01-01', status: 'Active', faculty: [link('f1', 'Ada Stone')] },
      { id: 'nsf-2', title: 'Gears that think', sponsor: 'NSF', source: 'NSF awards (fixture)', institutionId: 'qru', awardNumber: '2400002',
        awardAmount: 200000, startDate: '2025-09-01', endDate: '2099-01-01', status: 'Active', faculty: [link('f2', 'Bo Reyes')] },
    ],
    lastFundedProjectRefresh: new Date().toISOString(),
    fundedProjectRefreshStatus: 'COMPLETE',
  };
}

async function openWorkbookView(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
  const { errors, dialogs } = h.watchPage(page);
  const searches = [];
  page.on('request', (r) => r.url().includes('/api/qru-spa-search') && searches.push(new URL(r.url()).searchParams));
  await page.goto(url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.fundedProjects || []).length > 0);
  await page.click('button[data-tab="funded-projects"]');
  await page.click('#fundingViewSPA');
  await page.waitForSelector('#spaView .spaImport');
  return { page, errors, dialogs, searches };
}

async function chooseAndImport(page, file) {
  await page.setInputFiles('#spaFile', file);
  await page.click('#spaImportBtn');
}

const text = (page, selector) => page.textContent(selector);
const pickerChecked = (page) => page.$$eval('#spaCmpPicker input:checked', (xs) => xs.map((x) => x.closest('label').querySelector('b').textContent));

test('the Funded Projects workbook view against the program', { skip }, async (t) => {
  const work = h.tempDir('orvanta-spa-');
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors, searches } = await openWorkbookView(browser, program.url);

  await t.test('before any import every panel shows its empty text and the search asks nothing', async () => {
    assert.match(await text(page, '#spaCoverage'), /^No SPA data loaded\s*Import a workbook to establish the fiscal-year range\.$/);
    assert.match(await text(page, '#spaMeta'), /^No QRU SPA workbook imported\./);
    assert.equal(await text(page, '#spaFiscalViz'), 'Import a validated SPA workbook to see fiscal-year activity.');
    assert.equal(await text(page, '#spaSponsorViz'), 'Import a validated SPA workbook to see sponsor mix.');
    assert.equal(await text(page, '#spaAllUnitsRows'), 'Import a QRU SPA workbook to populate all departments and units.');
    assert.equal(await text(page, '#spaSearchRows'), 'Import a QRU SPA workbook to search the credited ledger.');
    assert.equal(await text(page, '#spaCmpTrend'), 'Select entities to see their fiscal-year trend.');
    assert.match(await text(page, '#spaMatching'), /^0\s*SPA award\/project records in matching\s*0\s*Faculty linked to SPA history/);
    // The sponsor-side records still fill the home-college graph, Computer Science first.
    await h.eventually(() => page.inputValue('#fundTrendDept'), 'qru-eng-cse');
    assert.match(await text(page, '#fundTrendNote'), /^Computer Science and Engineering · SPA uses/);
    await page.fill('#spaSearchQ', 'alpha');
    await page.waitForTimeout(300);
    assert.equal(searches.length, 0);
    await page.fill('#spaSearchQ', '');
    await h.eventually(() => page.getAttribute('#spaDownload', 'href'), program.url + '/api/qru-spa-workbook');
    await h.saveScreenshot(page, 'funded-spa-empty');
  });

  await t.test('a plain-text refusal is the single validation detail', async () => {
    await chooseAndImport(page, writeText(work, 'notes.txt', 'not a workbook'));
    await page.waitForSelector('#spaImportError:not([hidden])');
    assert.equal(await text(page, '#spaImportStage'), 'Import rejected');
    assert.equal(await text(page, '#spaImportPct'), 'Failed');
    assert.equal(await text(page, '#spaImportError'), 'Validation details• Only .xlsx Excel files are supported');
    await h.eventually(() => page.getAttribute('#spaImportSteps [data-step="upload"]', 'data-state'), 'done');
    await h.eventually(() => page.getAttribute('#spaImportSteps [data-step="structure"]', 'data-state'), 'error');
    // Choosing another file clears the box.
    await page.setInputFiles('#spaFile', writeText(work, 'other.txt', 'x'));
    assert.ok(await page.isHidden('#spaImportError'));
    assert.equal(await text(page, '#spaImportStage'), 'Workbook selected');
    assert.match(await text(page, '#spaFileLine'), /^other\.txt · 0\.00 MB$/);
  });

  await t.test('a network failure fails at the upload step', async () => {
    await page.route('**/api/import-qru-spa-xlsx', (route) => route.abort('connectionreset'));
    await chooseAndImport(page, writeWorkbook(work, 'lost.xlsx', 'invalid'));
    await page.waitForSelector('#spaImportError:not([hidden])');
    await h.eventually(() => page.getAttribute('#spaImportSteps [data-step="upload"]', 'data-state'), 'error');
    assert.equal(await text(page, '#spaImportError'), 'Validation details• Error: Network/local service error while loading the workbook.');
    await page.unroute('**/api/import-qru-spa-xlsx');
  });

  await t.test('Import and the file chooser wait while the page’s import runs', async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let posts = 0;
    await page.route('**/api/import-qru-spa-xlsx', async (route) => {
      posts++;
      await held;
      await route.continue();
    });
    await chooseAndImport(page, writeWorkbook(work, 'slow.xlsx', 'invalid'));
    await h.waitFor(() => posts === 1, { what: 'the upload' });
    assert.ok(await page.isDisabled('#spaImportBtn'));
    assert.ok(await page.isDisabled('#spaFile'));
    await page.evaluate(() => importSPAWorkbook());
    release();
    await page.waitForSelector('#spaImportError:not([hidden])');
    await h.eventually(() => page.isEnabled('#spaImportBtn'), true);
    assert.ok(await page.isEnabled('#spaFile'));
    assert.equal(posts, 1);
    await page.unroute('**/api/import-qru-spa-xlsx');
  });

  await t.test('a busy program, a file too large and a storage failure are told plainly, the checks unmarked', async () => {
    const unchanged = '• Nothing was imported; the retained SPA data are unchanged.';
    const running = 'Wait for the SPA workbook import under way to finish before importing another';
    const cases = [
      { status: 409, body: running + '\n', stage: 'ORVANTA is busy', status_: running,
        box: 'Not imported• ' + running + unchanged, steps: ['error', 'none', 'none', 'none', 'none'] },
      { status: 503, body: 'server busy: too much request data in memory, try again shortly\n', stage: 'ORVANTA is busy',
        status_: 'ORVANTA is busy receiving other uploads. Try again in a few seconds.',
        box: 'Not imported• ORVANTA is busy receiving other uploads. Try again in a few seconds.' + unchanged,
        steps: ['error', 'none', 'none', 'none', 'none'] },
      { status: 413, body: 'request body too large\n', stage: 'Workbook too large',
        status_: 'The workbook is larger than ORVANTA accepts (25 MB at most).',
        box: 'Not imported• The workbook is larger than ORVANTA accepts (25 MB at most).' + unchanged,
        steps: ['error', 'none', 'none', 'none', 'none'] },
      { status: 500, body: 'SPA data was not imported: save state: disk full\n', stage: 'Import failed',
        status_: 'ORVANTA could not store the workbook: SPA data was not imported: save state: disk full',
        box: 'Storage failure• ORVANTA could not store the workbook: SPA data was not imported: save state: disk full' + unchanged,
        steps: ['done', 'done', 'done', 'done', 'error'] },
    ];
    for (const c of cases) {
      await page.route('**/api/import-qru-spa-xlsx', (route) => route.fulfill({ status: c.status, contentType: 'text/plain', body: c.body }));
      await chooseAndImport(page, writeWorkbook(work, 'refused-' + c.status + '.xlsx', 'valid'));
      await page.waitForSelector('#spaImportError:not([hidden])');
      assert.equal(await text(page, '#spaImportStage'), c.stage, c.status);
      assert.equal(await text(page, '#spaImportStatus'), c.status_, c.status);
      assert.equal(await text(page, '#spaImportError'), c.box, c.status);
      await h.eventually(() => page.$$eval('#spaImportSteps li', (ls) => ls.map((l) => l.dataset.state)), c.steps);
      if (c.status === 409) await h.saveScreenshot(page.locator('.spaImport'), 'funded-spa-import-busy');
      await page.unroute('**/api/import-qru-spa-xlsx');
    }
    assert.match(await text(page, '#spaCoverage'), /^No SPA data loaded/);
  });

  await t.test('an invalid workbook shows its validation list and keeps the empty dashboard', async () => {
    await chooseAndImport(page, writeWorkbook(work, 'broken.xlsx', 'invalid'));
    await page.waitForSelector('#spaImportError:not([hidden])');
    const lines = await page.$$eval('#spaImportError div', (ds) => ds.map((d) => d.textContent));
    assert.ok(lines.length >= 2, lines.join('\n'));
    assert.ok(lines.every((l) => l.startsWith('• ')));
    assert.ok(lines.some((l) => /Budget_Date "2030-01-01" outside FY2025/.test(l)), lines.join('\n'));
    assert.equal(await text(page, '#spaImportStatus'), 'The workbook did not pass SPA validation.');
    assert.match(await text(page, '#spaCoverage'), /^No SPA data loaded/);
    await h.saveScreenshot(page.locator('.spaImport'), 'funded-spa-import-failure');
  });

  await t.test('a valid workbook walks the five steps to "SPA data loaded"', async () => {
    await page.click('#fundingViewSponsor');
    await page.evaluate(() => {
      globalThis.SPA_STAGES = [];
      new MutationObserver(() => SPA_STAGES.push(document.getElementById('spaImportStage').textContent))
        .observe(document.getElementById('spaImportStage'), { childList: true, characterData: true, subtree: true });
    });
    await page.setInputFiles('#spaFile', writeWorkbook(work, 'QRU SPA.xlsx', 'valid'));
    await page.evaluate(() => importSPAWorkbook());
    await page.waitForFunction(() => DATA.state.spaWorkbook?.imported && document.getElementById('spaImportStage').textContent === 'SPA data loaded');
    const stages = await page.evaluate(() => SPA_STAGES);
    for (const stage of ['Receiving workbook', 'Validating workbook', 'SPA data loaded']) assert.ok(stages.includes(stage), stages.join(' / '));
    await h.eventually(() => page.$$eval('#spaImportSteps li', (ls) => ls.map((l) => l.dataset.state)), ['done', 'done', 'done', 'done', 'done']);
    assert.equal(await text(page, '#spaImportPct'), '100%');
    await h.eventually(() => page.inputValue('#spaFile'), '');
    await h.eventually(() => page.getAttribute('#fundingViewSPA', 'aria-pressed'), 'true');
    assert.ok(await page.isHidden('#fundingSponsorPanel'));
    assert.match(await text(page, '#spaCoverage'), /^FY2025–FY2027 YTD\s*3 validated fiscal-year tabs · latest 2027 YTD/);
    assert.match(await text(page, '#spaStats'), /^72\s*Validated credit rows/);
    assert.match(await text(page, '#spaStats'), /8\s*SPA departments \/ units/);
    assert.match(await text(page, '#spaMeta'), /^VALIDATED · QRU SPA\.xlsx · FY2025–FY2027 YTD · imported \d{4}-\d\d-\d\d \d\d:\d\d:\d\d · SHA-256 [0-9a-f]{16}…/);
    await h.eventually(() => page.$$eval('#spaFiscalViz .spaVizRow', (rs) => rs.length), 3);
    assert.match(await text(page, '#spaReconcile'), /^Cross-source identity check: \d+ roster-linked SPA project\(s\) have no sponsor-side counterpart · 2 sponsor-side record\(s\) have no matched SPA project · 0 SPA project\(s\) represented in both views\. Dollars are never added across sources\.$/);
    assert.match(await text(page, '#spaDeptRows tr:last-child'), /^All QRU Engineering/);
  });

  await t.test('each comparison mode starts with its five largest entities; a cleared selection stays cleared', async () => {
    assert.deepEqual(await pickerChecked(page), ['College of Engineering', 'College of Arts and Sciences', 'College of Business',
      'Health Sciences Center', 'College of Agriculture']);
    assert.equal(await text(page, '#spaCmpTotalsTitle'), 'Selected college / major-unit totals');
    await page.click('[data-spa-action="mode"][data-mode="department"]');
    assert.deepEqual(await pickerChecked(page), ['Computer Science', 'Mechanical Engineering', 'Chemical Engineering', 'Physics', 'Finance']);
    await page.click('[data-spa-action="preset"][data-preset="clear"]');
    assert.deepEqual(await pickerChecked(page), []);
    assert.equal(await text(page, '#spaCmpTotals'), 'Select at least one department / unit to compare.');
    await page.evaluate(() => load());
    await page.click('[data-spa-action="mode"][data-mode="college"]');
    await page.click('[data-spa-action="mode"][data-mode="department"]');
    assert.deepEqual(await pickerChecked(page), []);
    await page.click('#spaCmpPicker label:has-text("Finance") input');
    await page.click('#spaCmpPicker label:has-text("Agronomy") input');
    // The totals follow the chosen year; the trend keeps every year.
    await page.selectOption('#spaCmpFY', '2025');
    assert.equal(await text(page, '#spaCmpTotalsSub'), 'Credited cumulative dollars · FY2025');
    const tips = await page.$$eval('#spaCmpTotals rect', (rs) => rs.map((r) => [r.dataset.tipLabel, Number(r.dataset.tipAmount)]));
    assert.deepEqual(tips, [['Finance', 3 * 1000 + 3 + 300], ['Agronomy', 3 * 600 + 3 + 300]]);
    assert.deepEqual(await page.$$eval('#spaCmpTrend .axisText', (ts) => ts.map((x) => x.textContent).filter((x) => x.startsWith('FY'))),
      ['FY2025', 'FY2026', 'FY2027']);
    await page.click('[data-spa-action="mode"][data-mode="college"]');
  });

  await t.test('a department trend with every line hidden keeps its legend', async () => {
    // The program lists the home college's departments; every one is in the legend.
    const legend = () => page.locator('#fundDeptTrend .legendButton');
    const names = await legend().allTextContents();
    for (const name of ['Chemical Eng.', 'Computer Science and Eng.', 'Mechanical & Industrial Eng.']) assert.ok(names.includes(name), names.join(', '));
    for (let i = 0; i < names.length; i++) await legend().nth(i).click();
    assert.match(await text(page, '#fundDeptTrend'), /^All department lines are hidden\. Click a department in the legend to show it again\./);
    await h.eventually(() => page.locator('#fundDeptTrend .legendButton.dimmed').count(), names.length);
    await legend().nth(names.indexOf('Computer Science and Eng.')).click();
    await h.eventually(() => page.locator('#fundDeptTrend polyline').count(), 1);
    for (let i = 0; i < names.length; i++) if (names[i] !== 'Computer Science and Eng.') await legend().nth(i).click();
  });

  await t.test('the ledger search: one request per pause, the latest reply wins, a far offset moves back', async () => {
    await page.waitForFunction(() => /matching credit rows$/.test(document.getElementById('spaSearchCount').textContent));
    assert.equal(await text(page, '#spaSearchCount'), '72 matching credit rows');
    assert.match(await text(page, '#spaSearchRows tr:first-child'), /^2027 YTD/);
    assert.match(await text(page, '#spaSearchRows'), /Ada Stone/);
    searches.length = 0;
    // Five keystrokes, none of them slower than the pause.
    await h.typeInOneTask(page, '#spaSearchQ', 'gamma');
    await page.waitForFunction(() => document.getElementById('spaSearchCount').textContent === '24 matching credit rows');
    await page.waitForTimeout(200);
    assert.deepEqual(searches.map((s) => s.get('q')), ['gamma']);

    // A slow reply for "alpha" must not overwrite the later "beta": alpha's
    // reply is held until beta's rows are shown, then let through.
    const query = (request) => new URL(request.url()).searchParams.get('q');
    let releaseAlpha;
    const alphaHeld = new Promise((resolve) => (releaseAlpha = resolve));
    let alphaAsked = false;
    await page.route('**/api/qru-spa-search?**', async (route) => {
      if (query(route.request()) === 'alpha') {
        alphaAsked = true;
        await alphaHeld;
      }
      await route.continue().catch(() => {});
    });
    const alphaSettled = new Promise((resolve) => {
      const settled = (request) => query(request) === 'alpha' && resolve();
      page.on('requestfinished', settled);
      page.on('requestfailed', settled);
    });
    const awardsShown = () =>
      page.$$eval('#spaSearchRows tr td:nth-child(4) div:first-child', (ds) => ds.map((d) => d.textContent));
    const allBeta = (awards) => awards.length > 0 && awards.every((a) => a.startsWith('Beta study'));
    await page.fill('#spaSearchQ', 'alpha');
    await h.waitFor(() => alphaAsked, { what: 'the search for alpha' });
    await page.fill('#spaSearchQ', 'beta');
    await h.waitFor(async () => allBeta(await awardsShown()), { what: "beta's rows" });
    releaseAlpha();
    await alphaSettled;
    // Whatever alpha's late reply would do, it has had the time to do it.
    await page.waitForTimeout(500);
    const awards = await awardsShown();
    assert.ok(allBeta(awards), awards.join(', '));
    await page.unroute('**/api/qru-spa-search?**');

    await page.selectOption('#spaSearchLimit', '50');
    await page.click('#spaSearchClear');
    await page.waitForFunction(() => document.getElementById('spaSearchCount').textContent === '72 matching credit rows');
    await page.click('#spaSearchPager button:has-text("Next")');
    await page.waitForFunction(() => /^51–72 of 72/.test(document.querySelector('#spaSearchPager span').textContent));
    await page.evaluate(() => {
      SPA_SEARCH_OFFSET = 500;
      runSPASearch();
    });
    await page.waitForFunction(() => /^23–72 of 72/.test(document.querySelector('#spaSearchPager span').textContent));
    await h.eventually(() => page.evaluate(() => SPA_SEARCH_OFFSET), 22);
    assert.ok(await page.isDisabled('#spaSearchPager button:has-text("Next")'));

    await page.route('**/api/qru-spa-search?**', (route) => route.fulfill({ status: 500, body: 'index unavailable' }));
    await page.fill('#spaSearchQ', 'delta');
    await page.waitForFunction(() => document.getElementById('spaSearchCount').textContent === 'Search failed');
    assert.equal(await text(page, '#spaSearchRows'), 'Search failed: index unavailable');
    await page.unroute('**/api/qru-spa-search?**');
    await page.click('#spaSearchClear');
    await page.waitForFunction(() => document.getElementById('spaSearchCount').textContent === '72 matching credit rows');
  });

  await t.test('screenshots of the workbook view in both themes', async () => {
    await page.evaluate(() => window.scrollTo(0, 0));
    await h.saveScreenshot(page, 'funded-spa-light');
    await page.evaluate(() => applyTheme('dark', false));
    await h.saveScreenshot(page, 'funded-spa-dark');
    await page.evaluate(() => applyTheme('light', false));
  });

  assert.deepEqual(errors, []);
});

function writeText(dir, name, body) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, body);
  return file;
}
