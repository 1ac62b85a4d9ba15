'use strict';
// "Retry failed sources" in Chromium against the built program: after a
// refresh that left one funder's page failed, the Sources tab and the
// readiness panel offer the retry; running it shows the retried row's
// result, which, when the source fails again, still counts and names the
// prior records it keeps.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startFakeWorld, startProgram } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;
const NOW = new Date().toISOString();
const EARLIER = '2026-01-03T04:05:06Z';
// The funder's site does not answer: nothing listens on the discard port.
const UNREACHABLE = 'http://127.0.0.1:9';

const BUILT_IN_ROWS = [
  ['nsf-full', 'NSF Full Funding Catalog'], ['grantsgov', 'Grants.gov'], ['qru-eng-news', 'QRU Engineering News'],
  ['darpa', 'DARPA Opportunities'], ['onr', 'Office of Naval Research'], ['arpae', 'ARPA-E eXCHANGE'],
  ['doe-science', 'DOE Office of Science'], ['nasa', 'NASA NSPIRES'], ['iarpa', 'IARPA R&D Opportunities'],
  ['simons', 'Simons Foundation'], ['sloan', 'Alfred P. Sloan Foundation'], ['schmidt', 'Schmidt Sciences'],
  ['moore', 'Gordon and Betty Moore Foundation'], ['rwfj', 'Robert Wood Johnson Foundation'], ['knight', 'Knight Foundation'],
  ['amazon', 'Amazon Research Awards'], ['microsoft', 'Microsoft Research'], ['google', 'Google Research'],
  ['meta', 'Meta Research'], ['nvidia', 'NVIDIA Academic Grant Program'], ['belvarnia-bor', 'Belvarnia Board of Regents'],
];

function darpaCall(id, title) {
  return {
    id, title, sponsor: 'DARPA', agency: 'DARPA', status: 'Open', fullDeadline: '2099-09-01', priority: true, tags: ['hypersonics'],
    firstSeen: EARLIER, lastSeen: EARLIER,
    sourceRefs: [{ source: 'DARPA Opportunities', url: UNREACHABLE + '/work-with-us/opportunities/' + id }],
  };
}

// The state a refresh leaves when every source answered but DARPA's page.
function failedRefreshState() {
  const sources = BUILT_IN_ROWS.map(([id, name]) => ({
    id, name, class: 'Federal R&D', url: 'https://example.org/' + id, method: 'Official page', status: 'OK',
    message: 'Parsed current calls', count: 1, lastChecked: NOW, lastSuccess: NOW,
  }));
  Object.assign(sources.find((s) => s.id === 'darpa'), {
    url: UNREACHABLE + '/work-with-us/opportunities', status: 'ERROR', message: 'Timed out', count: 2,
    lastChecked: EARLIER, lastSuccess: EARLIER, needsRetry: true, consecutiveFailures: 1,
  });
  return {
    version: '2.2.86',
    opportunities: [darpaCall('darpa-1', 'Hypersonic materials'), darpaCall('darpa-2', 'Quantum sensing')],
    sources,
    lastOpportunityRefresh: NOW,
    opportunityRefreshStatus: 'PARTIAL',
    opportunityRefreshMessage: 'Partial refresh: 1 source(s) failed or returned incomplete results; last verified records were preserved where available',
    opportunityRefreshFailedSources: ['darpa'],
  };
}

test('Retry failed sources is offered after a partial refresh and shows the retried row', { skip }, async (t) => {
  const world = await startFakeWorld();
  const program = await startProgram({ services: { ...world.services, DARPA: UNREACHABLE }, state: failedRefreshState() });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
    world.stop();
  });
  const { page, errors, dialogs } = await h.openLocalPage(browser, { viewport: { width: 1280, height: 900 } });
  const posts = [];
  page.on('request', (r) => {
    if (r.method() === 'POST') posts.push(new URL(r.url()).pathname);
  });
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.opportunityRefreshFailedSources || []).length === 1);

  await t.test('the readiness panel offers the retry beside the failed source', async () => {
    await page.click('#navReadinessBtn');
    await h.eventuallyMatches(() => page.textContent('#navReadinessPopover'), /Opportunities: DARPA Opportunities failed in the last refresh/);
    assert.equal(await page.isVisible('#navReadinessPopover button[data-readiness-action="retry-opportunity-sources"]'), true);
    await h.saveScreenshot(page, 'source-retry-readiness', { fullPage: false });
    await page.click('#navReadinessBtn');
  });

  await t.test('the Sources tab offers it and shows the retried row after the job', async () => {
    await page.evaluate(() => goTab('sources'));
    await h.eventuallyMatches(() => page.textContent('#sourceRetry'), /^1 source\(s\) failed in the last opportunity refresh Retry failed sources$/);
    await page.click('#sourceRetry button[data-source-action="retry"]');
    await page.waitForFunction(() => {
      const darpa = (DATA.state.sources || []).find((s) => s.id === 'darpa');
      return darpa && darpa.message !== 'Timed out' && !DATA.progress.running;
    });
    assert.ok(posts.includes('/api/retry-failed-opportunity-sources'));
    await h.eventuallyMatches(() => page.textContent('#sourceRetry'), /^Last retry: Retry completed with warnings/);
    const result = await page.textContent('#sourceRetry');
    assert.match(result, /DARPA Opportunities: ERROR · 2 record\(s\) · .*preserved 2 prior record\(s\)/);
    assert.match(result, /1 source\(s\) failed in the last opportunity refresh/, 'still failed, still offered');
    const card = await page.textContent('#sourceGrid .sourceCard:has-text("DARPA Opportunities")');
    assert.match(card, /ERROR · Federal R&D · Failed last refresh/);
    assert.match(card, /preserved 2 prior record\(s\)/);
    assert.doesNotMatch(card, /Last checked 2026-01-03/);
    const kept = await page.evaluate(() => DATA.state.opportunities.filter((o) => o.priority && !o.historical).map((o) => o.id).sort());
    assert.deepEqual(kept, ['darpa-1', 'darpa-2']);
    await h.saveScreenshot(page, 'source-retry-result');
  });

  assert.deepEqual(dialogs, []);
  assert.deepEqual(errors, []);
});
