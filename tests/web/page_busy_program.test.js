'use strict';
// A busy program (503 with Retry-After, as it answers when its memory for
// requests is full) in Chromium against the built program: the page says it
// is busy, keeps what it read last (and never draws an empty data folder it
// has not read), asks again when the program said and shows the state once
// it comes. The browser sees the 503 replies by request interception.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { programPath, startProgram } = require('./program.js');

const skip = !fs.existsSync(programPath) && `no ${programPath}`;

const NOW = new Date().toISOString();
const BUSY_BODY = 'server busy: too much request data in memory, try again shortly\n';
const RETRY_AFTER_S = 2;
const NOT_READ = /Opportunity refresh needed|Run Refresh Opportunities to populate|No institutions configured/;

function fixtureState() {
  return {
    version: '2.2.86',
    institutions: [{ id: 'gulf', name: 'Gulf Tech', enabled: true }],
    colleges: [{ id: 'sci', institutionId: 'gulf', name: 'Science', enabled: true }],
    departments: [{ id: 'phys', collegeId: 'sci', name: 'Physics', enabled: true }],
    faculty: [{ id: 'p1', collegeId: 'sci', departmentId: 'phys', name: 'Ana Diaz', enabled: true }],
    opportunities: [{
      id: 'o1', title: 'Open call', sponsor: 'National Science Foundation', status: 'Open', url: 'https://example.org/o1',
      nextActionDate: h.isoInDays(20), matchScore: 70, firstSeen: NOW, lastSeen: NOW,
    }],
    lastOpportunityRefresh: NOW,
    opportunityRefreshStatus: 'COMPLETE',
    strongMatchThreshold: 60,
  };
}

// Answers the next `times` requests of path with 503 Retry-After, the rest
// as the program does; gives the times of every request and of the last 503.
async function busyFor(page, path, times) {
  const seen = { asked: [], lastBusyAt: 0 };
  let left = times;
  await page.route('**' + path, async (route) => {
    seen.asked.push(Date.now());
    if (left <= 0) return route.fallback();
    left--;
    seen.lastBusyAt = Date.now();
    return route.fulfill({ status: 503, headers: { 'Retry-After': String(RETRY_AFTER_S) }, contentType: 'text/plain', body: BUSY_BODY });
  });
  return seen;
}

// A busy program is asked again only when it said: the request after the
// last busy answer waited Retry-After (a timer never fires early; a little
// slack for the clocks).
function assertWaitedAfterLastBusy(asked, busyAnswers) {
  assert.ok(asked.length > busyAnswers, `${asked.length} requests`);
  const wait = asked[busyAnswers] - asked[busyAnswers - 1];
  assert.ok(wait >= RETRY_AFTER_S * 1000 - 150, `waited ${wait} ms`);
}

// Whether the state appeared within Retry-After plus a few seconds of the
// last busy answer.
const FEW_SECONDS_MS = 8000;

async function openSession(t) {
  const program = await startProgram({ state: fixtureState() });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  return { program, browser, ...(await h.openLocalPage(browser)) };
}

const visibleText = (page) => page.evaluate(() => document.body.innerText);

test('a page opened while the program is busy waits for its data', { skip }, async (t) => {
  const { program, page, errors } = await openSession(t);
  const seen = await busyFor(page, '/api/state', 3);
  await page.goto(program.url + '/');

  await t.test('it says the program is busy, not that the data folder is empty', async () => {
    await h.eventually(() => page.textContent('#stateUnreadNotice'),
      `ORVANTA is busy and could not send its data just now. The page asks again in ${RETRY_AFTER_S} s.`);
    assert.equal(await page.isVisible('#stateUnreadNotice'), true);
    assert.equal(await page.isVisible('#dashboard'), false);
    assert.doesNotMatch(await visibleText(page), NOT_READ);
    assert.equal(await page.textContent('#navReadinessLabel'), 'Match readiness');
    assert.equal(await page.isDisabled('#performMatchingBtn'), true);
    await h.saveScreenshot(page, 'busy-program-at-open', { fullPage: false });
    // Another tab shows nothing it has not read either.
    await page.click('button[data-tab="opportunities"]');
    assert.doesNotMatch(await visibleText(page), NOT_READ);
    await page.click('button[data-tab="dashboard"]');
  });

  await t.test('it asks again after Retry-After and shows the state when it comes', async () => {
    await page.waitForFunction(() => (globalThis.DATA.state?.opportunities || []).length === 1, null, { timeout: 60000 });
    const shownAt = Date.now();
    assert.ok(shownAt - seen.lastBusyAt <= RETRY_AFTER_S * 1000 + FEW_SECONDS_MS, `${shownAt - seen.lastBusyAt} ms`);
    assertWaitedAfterLastBusy(seen.asked, 3);
    await h.eventually(() => page.isVisible('#dashboard'), true);
    assert.equal(await page.isVisible('#stateUnreadNotice'), false);
    assert.equal(await page.isVisible('#readStatusBanner'), false);
    await h.eventuallyMatches(() => page.innerText('#dashboard'), /Open call/);
    await h.saveScreenshot(page, 'busy-program-read', { fullPage: false });
  });

  assert.deepEqual(errors, []);
});

test('an open page keeps what it read while the program is busy', { skip }, async (t) => {
  const { program, page, errors } = await openSession(t);
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.opportunities || []).length === 1);
  const dashboardBefore = await page.innerText('#dashboard');

  await t.test('the idle reload after an edit elsewhere: busy, the last state kept, then the edit', async () => {
    // Another tab marks the opportunity a priority.
    const edit = await fetch(program.url + '/api/opportunity-meta', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ id: 'o1', priority: true }),
    });
    assert.equal(edit.status, 200);
    const seen = await busyFor(page, '/api/state', 3);
    await page.evaluate(() => idleReload());
    await h.eventually(() => page.textContent('#readStatusBanner'),
      `ORVANTA is busy and could not send its data just now. The page shows what it read last and asks again in ${RETRY_AFTER_S} s.`);
    assert.equal(await page.isVisible('#readStatusBanner'), true);
    assert.equal(await page.evaluate(() => DATA.state.opportunities[0].priority === true), false);
    assert.equal(await page.innerText('#dashboard'), dashboardBefore);
    for (const theme of ['light', 'dark']) {
      await page.evaluate((theme) => applyTheme(theme, false), theme);
      await h.saveScreenshot(page, 'busy-program-open-page-' + theme, { fullPage: false });
    }
    await page.waitForFunction(() => DATA.state.opportunities[0].priority === true, null, { timeout: 60000 });
    assert.ok(Date.now() - seen.lastBusyAt <= RETRY_AFTER_S * 1000 + FEW_SECONDS_MS);
    assertWaitedAfterLastBusy(seen.asked, 3);
    await h.eventually(() => page.isVisible('#readStatusBanner'), false);
    await page.unroute('**/api/state');
  });

  await t.test("a busy progress poll says so and waits as asked", async () => {
    // A job the page follows; the program is busy for three polls, then the
    // job has ended.
    let polls = 0;
    const asked = [];
    await page.route('**/api/progress', (route) => {
      asked.push(Date.now());
      polls++;
      if (polls === 1) return route.fulfill({ json: { progress: { running: true, canCancel: true, stage: 'Refreshing sources', percent: 30 } } });
      if (polls <= 4) {
        return route.fulfill({ status: 503, headers: { 'Retry-After': String(RETRY_AFTER_S) }, contentType: 'text/plain', body: BUSY_BODY });
      }
      return route.fallback();
    });
    await page.evaluate(() => pollProgress());
    await h.eventually(() => page.textContent('#readStatusBanner'),
      `ORVANTA is busy and could not send the job's progress just now. The page shows what it read last and asks again in ${RETRY_AFTER_S} s.`);
    assert.equal(await page.textContent('#pStage'), 'Refreshing sources');
    await h.eventually(() => page.isVisible('#progress'), false, { timeoutMs: 60000 });
    await h.eventually(() => page.isVisible('#readStatusBanner'), false);
    // Polls go every 500 ms; one at least waited as the program asked.
    const waits = asked.slice(1).map((at, i) => at - asked[i]);
    assert.ok(waits.some((ms) => ms >= RETRY_AFTER_S * 1000 - 150), waits.join(', '));
    await page.unroute('**/api/progress');
  });

  assert.deepEqual(errors, []);
});
