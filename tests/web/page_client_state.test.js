'use strict';
// The page's client state in Chromium against the built program: following a
// job that runs when the page opens, connectivity and the offline guards,
// readiness and the Perform Matching dialog, the threshold save, and the close
// beacon. Requests are observed from the browser's side.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startProgram, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const OFFLINE_TEXT =
  'ORVANTA is offline. This action requires an internet connection. Matching and saved local data remain available offline.';

// Every /api/ request of the page: { at, method, path, body }.
function recordRequests(page) {
  const log = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (url.pathname.startsWith('/api/')) {
      log.push({ at: Date.now(), method: r.method(), path: url.pathname, body: r.postData(), type: r.headers()['content-type'] });
    }
  });
  log.of = (path) => log.filter((r) => r.path === path);
  return log;
}

// The OpenAlex key form of the Faculty tab, with a key typed in.
async function addKeyForm(page) {
  await page.click('button[data-tab="people"]');
  await page.fill('#openAlexKey', 'test-key');
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  const requests = recordRequests(page);
  await page.goto(url + '/');
  return { page, requests, errors };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a job running at page open is followed to its end', { skip: missing && `no ${missing}` }, async (t) => {
  const { program, browser } = await startWorldSession(t, { holds: [['NSF_WEB', '/robots.txt']] });
  assert.equal((await fetch(program.url + '/api/refresh', { method: 'POST' })).status, 200);
  await h.waitFor(async () => (await (await fetch(program.url + '/api/progress')).json()).progress.running, {
    what: 'the refresh to run',
  });

  // The time the job box first shows, seen by the page itself (watched from
  // the start: the state the head asks for may be drawn before the document
  // is parsed to its end).
  await browser.context.addInitScript(() => {
    new MutationObserver(() => {
      const box = document.getElementById('progress');
      if (box && box.classList.contains('show') && !globalThis.boxShownAt) globalThis.boxShownAt = Date.now();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
  });
  const { page, requests, errors } = await openPage(browser, program.url);

  await t.test('the job box shows after the first load; the poll starts with the recovery', async () => {
    await h.waitFor(() => requests.of('/api/progress').length > 0, { what: 'the first poll tick' });
    const firstState = requests.of('/api/state')[0].at;
    const firstPoll = requests.of('/api/progress')[0].at;
    const shownAt = await page.evaluate(() => globalThis.boxShownAt);
    assert.ok(shownAt && shownAt <= firstPoll, 'the job box shows before the poll');
    assert.ok(firstPoll - firstState >= 150, `poll ${firstPoll - firstState} ms after the first load`);
    // The recovery's heartbeat, load and connectivity check come first; how
    // long they take depends on the machine's load, but the poll never waits
    // for the minute of the idle reload.
    assert.ok(firstPoll - firstState < 30000, `poll ${firstPoll - firstState} ms after the first load`);
    await h.eventually(() => page.isVisible('#progress'), true);
    await h.saveScreenshot(page, 'page-state-job-followed');
  });

  await t.test('the first tick that sees the end stops the poll and reloads once', async () => {
    await h.waitFor(() => requests.of('/api/progress').length >= 2, { what: 'a second tick while running' });
    await fetch(program.url + '/api/cancel-work', { method: 'POST' });
    await h.waitFor(() => page.evaluate(() => POLL_TIMER === null), { timeoutMs: 70000, what: 'the poll to stop' });
    const reloads = () => {
      const lastTick = requests.of('/api/progress').at(-1).at;
      return requests.of('/api/state').filter((r) => r.at >= lastTick);
    };
    await h.waitFor(() => reloads().length > 0, { what: 'the reload after the ending tick' });
    // A second reload would have followed by now.
    await sleep(1500);
    assert.equal(reloads().length, 1, 'one reload after the ending tick');
    await h.eventually(() => page.isVisible('#progress'), false);
    await h.eventually(() => page.evaluate(() => DATA.progress.running), false);
  });

  await t.test('unknown connectivity: the action checks first, then goes ahead', async () => {
    await addKeyForm(page);
    // A dialog may still be open when the session closes the page.
    page.on('dialog', (d) => d.accept().catch(() => {}));
    // The page's own 12-second check or a reload can make connectivity known
    // again at any moment: the unknown state is set, read and acted on in one
    // task, so the click is sure to meet it.
    const from = Date.now();
    const shown = await page.evaluate(() => {
      DATA.connectivityKnown = false;
      DATA.online = false;
      renderConnectivity();
      const text = document.getElementById('connectivityText').textContent;
      document.getElementById('saveOpenAlexKeyBtn').click();
      return text;
    });
    assert.equal(shown, 'Checking…');
    await h.waitFor(() => requests.of('/api/openalex-key').some((r) => r.at >= from), { what: 'the key save' });
    const after = requests.filter((r) => r.at >= from).map((r) => r.path);
    assert.ok(after.indexOf('/api/connectivity') >= 0, 'a check ran');
    assert.ok(after.indexOf('/api/connectivity') < after.indexOf('/api/openalex-key'), after.join(' '));
    await h.eventually(() => page.textContent('#connectivityText'), 'Online');
  });

  await t.test('no page error', () => assert.deepEqual(errors, []));
});

// The lights Green, matching pending, and a failed source on each side.
function greenPendingState(state) {
  const soon = new Date(Date.now() + 30 * 86400000).toISOString().slice(0, 10);
  return Object.assign(state, {
    lastOpportunityRefresh: '2026-12-01T10:00:00Z',
    lastExpertiseRefresh: '2026-12-02T11:30:00Z',
    lastFundedProjectRefresh: '2026-12-03T08:05:00Z',
    opportunities: [{ id: 'o1', title: 'Open call', nextActionDate: soon }, { id: 'o2', title: 'Old', historical: true }],
    opportunityRefreshStatus: 'PARTIAL',
    opportunityRefreshFailedSources: [(state.sources[0] || {}).id || 'grants', 'unknown-source'],
    expertiseRefreshStatus: 'PARTIAL',
    expertiseRefreshFailedTasks: ['Ann Lee · OpenAlex timeout', 'ann lee · Crossref 500', 'Crossref'],
    matchingPending: true,
    matchingPendingReason: 'Funding ledger changed',
    lastScoringRun: '2026-11-30T09:00:00Z',
  });
}

test('offline guards, readiness, Perform Matching, threshold and beacon', { skip: missing && `no ${missing}` }, async (t) => {
  // Every outside service, the connectivity probes included, is a closed port.
  const program = await startProgram();
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  // A guard that fails must not reach the Internet.
  const outside = [];
  await browser.context.route('https://example.org/**', (route) => {
    outside.push(route.request().url());
    return route.abort();
  });
  const { page, requests, errors } = await openPage(browser, program.url);
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    d.accept().catch(() => {}); // the page may close first
  });

  await t.test('offline: banner, dimmed but clickable buttons, refused actions and links', async () => {
    await page.waitForFunction(() => byId('connectivityText').textContent === 'Offline');
    await h.eventually(() => page.isVisible('#offlineBanner'), true);
    await h.eventually(() => page.getAttribute('#connectivityPill', 'class'), 'pill offline');
    await addKeyForm(page);
    const mark = await page.$eval('#saveOpenAlexKeyBtn', (b) => [b.className, b.getAttribute('aria-disabled'), b.title, b.disabled]);
    assert.deepEqual(mark, ['btn offlineBlocked', 'true', 'Offline · requires an internet connection', false]);
    // aria-disabled makes playwright wait; a person can still click it.
    await page.click('#saveOpenAlexKeyBtn', { force: true });
    await h.eventually(() => page.textContent('#offlineBanner'), OFFLINE_TEXT);
    await page.evaluate(() => byId('dashboard').append(el('a', { id: 'away', href: 'https://example.org/call' }, 'Sponsor page')));
    await page.evaluate(() => byId('away').click());
    const refused = await page.evaluate(async () => {
      byId('dashboard').append(el('div', { id: 'keyMessage' }));
      return [await ensureOnlineUI('keyMessage'), byId('keyMessage').textContent, byId('keyMessage').className];
    });
    assert.deepEqual(refused, [false, OFFLINE_TEXT, 'show']);
    await h.saveScreenshot(page, 'page-state-offline');
    // Exports come from the program itself and work offline.
    const download = page.waitForEvent('download');
    await page.evaluate(() => exportExcel('news'));
    assert.match((await download).url(), /\/api\/export-xlsx\?tab=news/);
    await sleep(300);
    assert.deepEqual(requests.of('/api/openalex-key'), []);
    assert.deepEqual(outside, []);
    assert.equal(browser.context.pages().length, 1);
    // Back online, the marks go. The page's own 12-second check finds the
    // program offline again, so the marks are read in the task that draws them.
    const cleared = await page.evaluate(() => {
      DATA.online = true;
      renderConnectivity();
      const b = byId('saveOpenAlexKeyBtn');
      return [b.className, b.getAttribute('aria-disabled'), b.hasAttribute('title')];
    });
    assert.deepEqual(cleared, ['btn', 'false', false]);
    await page.evaluate(() => checkConnectivityNow());
  });

  await t.test('a failed load keeps the previous copy', async () => {
    await page.route('**/api/state', (route) => route.fulfill({ status: 500, body: 'disk gone' }));
    const kept = await page.evaluate(async () => {
      const before = DATA;
      await load();
      return DATA === before;
    });
    await page.unroute('**/api/state');
    assert.equal(kept, true);
  });

  await t.test('the lights Red: exports of the gated tabs closed, Perform Matching locked', async () => {
    const red = await page.evaluate(() => [
      coreExportReady('opportunities'), coreExportReady('news'), byId('performMatchingBtn').disabled,
      byId('navReadinessLabel').textContent, byId('navOppBadge').textContent,
    ]);
    assert.deepEqual(red, [false, true, true, 'Red', 'Red']);
  });

  await h.changeStateReplies(page, greenPendingState);
  await page.route('**/api/perform-matching', (route) => route.fulfill({ json: { started: false } }));

  await t.test('Green and pending: the readiness popover', async () => {
    await page.evaluate(() => load());
    await h.eventually(() => page.textContent('#performMatchingBtn'), 'Perform Matching · READY');
    await h.eventually(() => page.isDisabled('#performMatchingBtn'), false);
    await h.eventually(() => page.textContent('#navReadinessLabel'), 'Ready to Match');
    await h.eventually(() => page.getAttribute('#navOppBadge', 'title'), 'Usable opportunity data; 2 source(s) failed in the last refresh');
    await h.eventually(() => page.evaluate(() => coreExportReady('opportunities')), true);
    await page.click('#navReadinessBtn');
    const text = await page.textContent('#navReadinessPopover');
    for (const want of [
      'Ready to update matching',
      '1 open/current targets · 2 source(s) failed in the last refresh · last refreshed Dec 1,',
      'Scholarly evidence Dec 2, ',
      ' · 1 author verification failed · 1 scholarly provider failed',
      'unknown-source failed in the last refresh',
      'Faculty scholarly evidence: 3 provider check(s) failed',
      'Pending change: Funding ledger changed',
      'Next best action: Perform Matching',
    ]) {
      assert.ok(text.includes(want), want);
    }
    await h.saveScreenshot(page, 'page-state-readiness-popover');
  });

  await t.test('the Perform Matching dialog stays open when nothing starts', async () => {
    await page.click('#navReadinessPopover .readinessNext [data-readiness-action]');
    await h.eventually(() => page.isVisible('#navReadinessPopover'), false);
    await page.waitForSelector('#modal.show');
    await h.eventuallyMatches(() => page.textContent('#modalContent'), /Why matching is due: Funding ledger changed/);
    await h.saveScreenshot(page, 'page-state-perform-matching');
    dialogs.length = 0;
    await page.click('#performMatchingNowBtn');
    await h.waitFor(() => dialogs.length > 0, { what: 'the alert' });
    assert.match(dialogs[0], /^Matching could not start\. It only runs when/);
    await h.eventually(() => page.isVisible('#modal'), true);
    await page.route('**/api/perform-matching', (route) => route.fulfill({ status: 409, body: 'Another job is running' }));
    await page.click('#performMatchingNowBtn');
    await h.waitFor(() => dialogs.length > 1, { what: 'the second alert' });
    assert.equal(dialogs[1], 'Matching did not start: Another job is running');
    await h.eventually(() => page.isVisible('#modal'), true);
    await page.click('#performMatchingLaterBtn');
    await h.eventually(() => page.isVisible('#modal'), false);
  });

  await t.test('the threshold clamps and saves once per pause, at once on release', async () => {
    await page.unroute('**/api/state');
    await page.evaluate(() => load());
    await h.eventually(() => page.evaluate(() => STRONG_MATCH_THRESHOLD), 60);
    await page.evaluate(() => byId('dashboard').append(el('span', { id: 'strongMatchValue' })));
    const from = Date.now();
    await page.evaluate(() => [30, 55, 95].forEach((v) => setStrongMatchThreshold(v, true)));
    await h.eventually(() => page.textContent('#strongMatchValue'), '≥80');
    // The save goes out 300 ms after the last step; a second one would follow as soon.
    await h.waitFor(() => requests.of('/api/match-threshold').length > 0, { what: 'the threshold save' });
    await sleep(700);
    assert.deepEqual(requests.of('/api/match-threshold').map((r) => JSON.parse(r.body)), [{ value: 80 }]);
    assert.ok(requests.of('/api/match-threshold')[0].at - from >= 250);
    const saved = page.waitForResponse((r) => r.url().endsWith('/api/match-threshold'));
    await page.evaluate(() => setStrongMatchThreshold(46.6, false));
    assert.equal((await saved).status(), 200);
    assert.deepEqual(JSON.parse(requests.of('/api/match-threshold')[1].body), { value: 47 });
    await page.evaluate(() => {
      STRONG_MATCH_THRESHOLD = 0;
      return load();
    });
    await h.eventually(() => page.evaluate(() => STRONG_MATCH_THRESHOLD), 47);
  });

  await t.test('hiding the page: a "closing" beacon only with stopWithBrowser on', async () => {
    const hide = () => page.evaluate(() => dispatchEvent(new PageTransitionEvent('pagehide')));
    const setStop = async (enabled) => {
      const reply = await fetch(program.url + '/api/stop-with-browser', { method: 'POST', body: JSON.stringify({ enabled }) });
      assert.equal(reply.status, 200);
      await page.evaluate(() => load());
    };
    await setStop(false);
    await hide();
    await sleep(500);
    assert.deepEqual(requests.of('/api/browser-closing'), []);
    await setStop(true);
    await hide();
    await h.waitFor(() => requests.of('/api/browser-closing').length > 0, { what: 'the beacon' });
    await sleep(300);
    const beacons = requests.of('/api/browser-closing');
    assert.equal(beacons.length, 1);
    assert.equal(beacons[0].body, 'closing');
    assert.match(beacons[0].type, /^text\/plain/);
    await setStop(false);
  });

  await t.test('no page error', () => assert.deepEqual(errors, []));
});

test('the state is fetched once at open and kept while it is unchanged', { skip: missing && `no ${missing}` }, async (t) => {
  const program = await startProgram();
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  const { page, requests, errors } = await openPage(browser, program.url);
  const states = [];
  page.on('response', async (r) => {
    if (new URL(r.url()).pathname !== '/api/state') return;
    states.push({ status: r.status(), tag: r.headers().etag, asked: r.request().headers()['if-none-match'] });
  });
  // The first probe finds the program offline: a change of the state reply.
  await page.waitForFunction(() => byId('connectivityText').textContent === 'Offline');
  await sleep(800);
  assert.equal(requests.of('/api/state').length, 1, 'one state request at open');
  await page.evaluate(() => idleReload());

  await t.test('an idle reload names its copy and keeps it on 304', async () => {
    await page.evaluate(() => {
      globalThis.keptState = DATA;
      globalThis.drawn = 0;
      const draw = renderAll;
      renderAll = () => {
        globalThis.drawn++;
        draw();
      };
    });
    await page.evaluate(() => idleReload());
    const last = states.at(-1);
    assert.equal(last.status, 304);
    assert.equal(last.asked, states.at(-2).tag);
    await h.eventually(() => page.evaluate(() => [DATA === globalThis.keptState, globalThis.drawn]), [true, 0]);
  });

  await t.test('a change gets the new state and tag', async () => {
    const reply = await fetch(program.url + '/api/match-threshold', { method: 'POST', body: JSON.stringify({ value: 52 }) });
    assert.equal(reply.status, 200);
    await page.evaluate(() => idleReload());
    const last = states.at(-1);
    assert.equal(last.status, 200);
    assert.notEqual(last.tag, last.asked);
    await h.eventually(() => page.evaluate(() => [DATA === globalThis.keptState, clientState().strongMatchThreshold]), [false, 52]);
    await h.saveScreenshot(page, 'page-state-reloaded');
  });

  await t.test('no page error', () => assert.deepEqual(errors, []));
});
