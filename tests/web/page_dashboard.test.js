'use strict';
// The Dashboard in Chromium against the built program and the fake world:
// the tiles with and without an opportunity refresh, the threshold slider and
// department coverage, the paged deadline window, countdown clocks, the
// priority list and the source health cards.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const { isoInDays } = h;

const NOW = new Date().toISOString();
const match = (facultyId, departmentId, score) => ({ facultyId, name: facultyId, collegeId: 'eng', departmentId, score });

// Eleven due in 0..20 days (one pinned, due in 3), five rolling, one at fit 75
// in 100 days, one closed and pinned; sixteen priorities; threshold 70.
function fixtureState() {
  const due = Array.from({ length: 11 }, (_, i) => ({
    id: 'due-' + i, title: 'Due call ' + String(i).padStart(2, '0'), sponsor: i % 2 ? 'NOAA' : 'National Science Foundation',
    status: 'Open', url: 'https://example.org/' + i, nextActionDate: isoInDays(2 * i), fullDeadline: isoInDays(2 * i),
    awardCeiling: i === 0 ? 2000000 : 100000, matchScore: 70, priority: true, firstSeen: NOW, lastSeen: NOW,
    matches: [match('f1', 'me', 70), ...(i === 0 ? [match('f2', 'bio', 69), match('f2', 'bio', 40)] : [])],
    teams: i === 0 ? [{ rank: 1, score: 74, mode: 'Novel bridge', facultyIds: ['f1', 'f2'], facultyNames: ['Ada Stone', 'Bo Reyes'], departments: ['Mechanical Engineering', 'Biology'] }] : [],
  }));
  due[1].nextActionDate = isoInDays(3);
  due[1].fullDeadline = isoInDays(3);
  due[1].countdownPinned = true;
  const rolling = Array.from({ length: 5 }, (_, i) => ({
    id: 'roll-' + i, title: 'Rolling call ' + i, sponsor: 'Robert Foundation', status: 'Open', rolling: true,
    matchScore: 50, priority: true, firstSeen: NOW, lastSeen: NOW,
  }));
  return {
    version: '2.2.86',
    strongMatchThreshold: 70,
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true }],
    departments: [
      { id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true },
      { id: 'bio', collegeId: 'eng', name: 'Biology', enabled: true },
    ],
    faculty: [
      { id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', enabled: true },
      { id: 'f2', name: 'Bo Reyes', collegeId: 'eng', departmentId: 'bio', enabled: true },
    ],
    opportunities: [
      ...due, ...rolling,
      { id: 'fit75', title: 'Exactly high fit', sponsor: 'NIH', status: 'Open', fullDeadline: isoInDays(100), nextActionDate: isoInDays(100),
        matchScore: 75, matches: [match('f1', 'me', 75)], firstSeen: NOW, lastSeen: NOW },
      { id: 'gone', title: 'Past only', sponsor: 'NIH', status: 'Open', nextActionDate: isoInDays(-3), countdownPinned: true, firstSeen: NOW, lastSeen: NOW },
    ],
    sources: ['OK', 'WARNING', 'ERROR', '', 'NOT RUN', 'LIVE', 'UP TO DATE'].map((status, i) => ({ id: 's' + i, name: 'Source ' + i, status })),
    news: [{ id: 'n1', title: 'Agency plans a new robotics call', source: 'Agency news', publishedDate: '2026-01-05', signalStrength: 82, forecasted: true }],
    lastOpportunityRefresh: NOW,
    lastExpertiseRefresh: NOW,
    lastFundedProjectRefresh: NOW,
    lastNewsRefresh: NOW,
    lastScoringRun: NOW,
  };
}

const tiles = (page) => page.$$eval('#dashStats .stat', (ts) => ts.map((t) => [t.querySelector('span').textContent, t.querySelector('b').textContent]));

test('the Dashboard against the program', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors } = await h.openLocalPage(browser, { viewport: { width: 1280, height: 900 } });
  // The page's posts, but for those of its own timers and events: the
  // heartbeat (on a timer and on focus) and the built-in AI preparing itself
  // when a reload finds the program online.
  const requests = [];
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname;
    const own = path === '/api/heartbeat' || path.startsWith('/api/local-ai/');
    if (r.method() === 'POST' && !own) requests.push({ path, body: r.postData() });
  });
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.opportunities || []).length > 0);
  await page.waitForFunction(() => document.querySelectorAll('#dashStats .stat').length === 8);

  await t.test('tiles, buckets and health cards', async () => {
    const shown = await tiles(page);
    assert.deepEqual(shown.slice(0, 7), [
      ['Open opportunities', '17'], ['Total known opportunity funding', '$3M'], ['High fit ≥75', '1'],
      ['Due ≤5 days', '3'], ['Due ≤10 days', '6'], ['Due ≤30 days', '11'], ['Due ≤1 year', '12'],
    ]);
    // The program adds the fake world's roster to the fixture's two people.
    assert.match(shown[7][1], /^[1-9]\d*$/);
    await h.eventuallyMatches(() => page.textContent('#dashValueNote'), /Amount known for 11 of 17 opportunities\.$/);
    assert.equal(await page.textContent('#dashDeadline .small'),
      'Rolling / anytime: 5 · NSF opportunities: 6 · Forecasted signals: 1');
    // LIVE and UP TO DATE fall in none of the four cards. The program adds
    // the sources it knows, never run, to the fixture's seven.
    const cards = await page.$$eval('#dashHealth .healthCard b', (bs) => bs.map((b) => Number(b.textContent)));
    const sources = await page.evaluate(() => DATA.state.sources.length);
    assert.deepEqual(cards.slice(0, 3), [1, 1, 1]);
    assert.equal(cards[3], sources - 5);
    await h.eventuallyMatches(() => page.textContent('#dashTeams'), /Novel bridge 74.*Mechanical Engineering \+ Biology/);
    await h.eventuallyMatches(() => page.textContent('#dashSignals'), /Signal 82/);
    // The $1M+ opportunity due today leads the list to act on.
    await h.eventuallyMatches(() => page.textContent('#dashOpps .dashCard:first-child'), /Fit 74\$1M\+Due call 00/);
  });

  await t.test('the threshold moves department coverage with only the save sent', async () => {
    await h.eventually(() => page.textContent('#strongMatchValue'), '≥70');
    await h.eventually(() => page.textContent('#dashStrongThresholdLabel'), '≥70');
    await h.eventuallyMatches(() => page.textContent('#dashDept'), /Biology/, { not: true });
    await h.eventuallyMatches(() => page.textContent('#dashDept'), /Mechanical Eng\.12/);
    requests.length = 0;
    await page.focus('#strongMatchSlider');
    await page.keyboard.press('ArrowLeft');
    await h.eventually(() => page.textContent('#strongMatchValue'), '≥69');
    await h.eventuallyMatches(() => page.textContent('#dashDept'), /Biology1/);
    // The save goes out 300 ms after the step at the latest; a second one
    // would follow as soon.
    await h.waitFor(() => requests.length > 0, { what: 'the threshold save' });
    await page.waitForTimeout(600);
    assert.deepEqual(requests, [{ path: '/api/match-threshold', body: '{"value":69}' }]);
  });

  await t.test('the deadline window pages and a window change returns to page 1', async () => {
    const summary = () => page.textContent('#dashDeadlineWindowSummary');
    assert.equal(await summary(), '11 dated opportunities due in the next 30 days · showing 1–5');
    await h.eventually(() => page.isDisabled('#dashDeadlinePager button:has-text("Previous")'), true);
    await h.eventuallyMatches(() => page.textContent('#dashDeadlineList .deadlineRow:first-child'), /Due todayDue call 00/);
    await h.saveScreenshot(page, 'dashboard-light');
    await page.click('#dashDeadlinePager button:has-text("Next 5")');
    await page.click('#dashDeadlinePager button:has-text("Next 5")');
    assert.equal(await summary(), '11 dated opportunities due in the next 30 days · showing 11–11');
    await h.eventually(() => page.isDisabled('#dashDeadlinePager button:has-text("Next 5")'), true);
    await h.eventually(() => page.textContent('#dashDeadlinePager span'), '11–11 of 11');
    await page.click('.deadlineTab[data-days="10"]');
    assert.equal(await summary(), '6 dated opportunities due in the next 10 days · showing 1–5');
    await h.eventually(() => page.getAttribute('.deadlineTab[data-days="10"]', 'aria-pressed'), 'true');
    await page.click('#dashDeadlineCollapseBtn');
    await h.eventually(() => page.textContent('#dashDeadlineCollapseBtn'), 'Show');
    await h.eventually(() => page.isVisible('#dashDeadlinePanelBody'), false);
    await page.click('#dashDeadlineCollapseBtn');
  });

  await t.test('countdown clocks and the priority list', async () => {
    await h.eventually(() => page.textContent('#dashCountdownSummary'), '2 selected');
    const clocks = await page.$$eval('#dashCountdownList [data-countdown-date]', (cs) => cs.map((c) => [c.textContent, c.className]));
    assert.equal(clocks[0][1], 'countdownClock overdue');
    assert.equal(clocks[0][0], 'Deadline passed');
    assert.match(clocks[1][0], /^3d \d\dh \d\dm$|^2d \d\dh \d\dm$/);
    assert.equal(clocks[1][1], 'countdownClock hot');
    await h.eventually(() => page.$$eval('#dashPriority .priorityRow', (r) => r.length), 15);
    assert.match(await page.textContent('#dashPriority'),
      /Showing 15 of 16 priority opportunities\. Use View all priority for the complete list\./);
    await page.click('[data-dash-action="priority"]');
    await h.eventually(() => page.inputValue('#priorityFilter'), 'priority');
    await page.click('button[data-tab="dashboard"]');
  });

  await t.test('without an opportunity refresh the dashboard asks once for one', async () => {
    await page.evaluate(() => {
      DATA.state.lastOpportunityRefresh = '';
      DATA.state.opportunityRefreshStatus = '';
      renderDashboard();
    });
    const shown = await tiles(page);
    for (const [label, value] of shown.slice(0, 7)) assert.equal(value, '—', label);
    assert.equal(shown[7][0], 'Enabled faculty');
    assert.match(shown[7][1], /^[1-9]\d*$/);
    // The panels that would each ask for the refresh wait hidden.
    assert.equal(await page.isVisible('#dashDeadlineList'), false);
    assert.equal(await page.isVisible('#dashSignals'), false);
    // The refresh is asked for once, one click away.
    await h.eventuallyMatches(() => page.textContent('#dashValueNote'), /^Opportunity refresh needed · Run Refresh Opportunities to populate\.Refresh Opportunities$/);
    await page.evaluate(() => window.scrollTo(0, 0));
    await h.saveScreenshot(page, 'dashboard-refresh-needed-light');
    await page.evaluate(() => applyTheme('dark', false));
    await h.saveScreenshot(page, 'dashboard-refresh-needed-dark');
    await page.evaluate(() => applyTheme('light', false));
    await page.route('**/api/refresh', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"started":true}' }));
    const polled = page.waitForRequest((r) => r.url().endsWith('/api/progress'));
    await page.click('#dashValueNote [data-dash-action="refresh"]');
    await polled;
    assert.ok(requests.some((r) => r.path === '/api/refresh'));
    await page.unroute('**/api/refresh');
    await page.evaluate(() => load());
  });

  await t.test('dark theme screenshot', async () => {
    await page.evaluate(() => {
      document.documentElement.setAttribute('data-theme', 'dark');
      window.scrollTo(0, 0);
    });
    await h.saveScreenshot(page, 'dashboard-dark');
  });

  assert.deepEqual(errors, []);
});
