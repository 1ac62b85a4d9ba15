'use strict';
// An Idea Match run end to end in Chromium: the local AI host (the program's
// routes, its installer fed a tiny model from a fake hub and the real runtime
// files from a fake CDN) serves the page and the fixture state; the page
// embeds every open opportunity in the worker, posts the neural scores and
// shows the ranked cards. A second run reuses the cached vectors, and an
// opportunity added afterwards is embedded alone. The host has no Internet
// check, so the page counts as offline throughout.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { fixtureState, tabScreenshot, words } = require('./idea_fixture.js');
const { hostPath, startLocalAIHost } = require('./local_ai_host.js');

const VOCAB = ['[PAD]', '[UNK]', '[CLS]', '[SEP]', 'quantum', 'sensing', 'secure', 'communication', 'research', '.'];
const skip = (!fs.existsSync(hostPath) && `no ${hostPath}`) ||
  (!fs.existsSync(path.join(__dirname, 'node_modules', 'onnxruntime-web')) && 'no onnxruntime-web');

async function startHost(t) {
  const host = await startLocalAIHost({ vocab: VOCAB, state: fixtureState() });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    host.stop();
  });
  return { url: host.url, browser };
}

async function installFiles(url) {
  const prepared = await fetch(url + '/api/local-ai/prepare', { method: 'POST' });
  assert.equal(prepared.status, 200);
  await h.waitFor(async () => {
    const s = await (await fetch(url + '/api/local-ai/status')).json();
    return s.ready && !s.installing;
  }, { what: 'the local AI files to be installed' });
}

// Records every embedding request's texts and every progress step of a run.
function recordEngine() {
  globalThis.EMBEDDED = [];
  globalThis.PROGRESS = [];
  const request = globalThis.localAIWorkerRequest;
  globalThis.localAIWorkerRequest = (type, fields = {}) => {
    if (type === 'embed') EMBEDDED.push(fields.texts.slice());
    return request(type, fields);
  };
  const progress = globalThis.setIdeaMatchProgress;
  globalThis.setIdeaMatchProgress = (...args) => {
    progress(...args);
    PROGRESS.push([IDEA_MATCH_PROGRESS.stage, IDEA_MATCH_PROGRESS.percent]);
  };
}

// Runs the match and waits for its end; gives the embedded texts, the
// progress steps and the posted request.
async function runMatch(page) {
  let posted = null;
  await page.route('**/api/idea-match', (route) => {
    posted = route.request().postDataJSON();
    route.continue();
  });
  await page.evaluate(() => {
    EMBEDDED.length = 0;
    PROGRESS.length = 0;
  });
  await page.click('#ideaRunBtn');
  await page.waitForFunction(() => !IDEA_MATCH_RUNNING && (IDEA_MATCH_RESPONSE || IDEA_MATCH_FAILURE), null, { timeout: 60000 });
  await page.unroute('**/api/idea-match');
  const failure = await page.evaluate(() => IDEA_MATCH_FAILURE && IDEA_MATCH_FAILURE.message);
  assert.equal(failure, null);
  const { embedded, progress } = await page.evaluate(() => ({ embedded: EMBEDDED, progress: PROGRESS }));
  return { embedded, progress, posted };
}

// How many embedded texts begin with each title.
function titleCounts(embedded, titles) {
  const texts = embedded.flat();
  return Object.fromEntries(titles.map((title) => [title, texts.filter((x) => x.startsWith(title)).length]));
}

test('Idea Match runs with the in-browser engine', { skip }, async (t) => {
  const { url, browser } = await startHost(t);
  await installFiles(url);
  const { page, errors } = await h.openLocalPage(browser);
  await page.goto(url + '/');
  await page.waitForFunction(() => DATA.state && DATA.localAI && DATA.localAI.ready);
  await page.click('#navIdeaMatchTab');
  await page.evaluate(recordEngine);
  const state = fixtureState();
  const titles = state.opportunities.map((o) => o.title);
  const openIds = ['o-open-1', 'o-open-2'];

  await t.test('offline with the files installed the run button is enabled', async () => {
    await h.eventually(() => page.evaluate(() => orvantaOnline()), false);
    await page.fill('#ideaAbstract', words(12) + ' quantum sensing frontiers for secure communication testbeds.');
    await h.eventually(() => page.$eval('#ideaRunBtn', (b) => b.disabled), false);
  });

  await t.test('a first run embeds every open opportunity and ranks them', async () => {
    const { embedded, posted } = await runMatch(page);
    assert.deepEqual(titleCounts(embedded, titles), { 'Quantum Sensing Frontiers': 2, 'Secure Communication Testbeds': 2, 'Past Quantum Call': 0 });
    assert.deepEqual(Object.keys(posted.localAiScores).sort(), openIds);
    assert.deepEqual(Object.keys(posted.localAiSignals).sort(), openIds);
    assert.equal(posted.localAiEmbedded, 2);
    const fits = await page.$$eval('#ideaResults .ideaCard .ideaFit b', (bs) => bs.map((b) => parseInt(b.textContent, 10)));
    assert.ok(fits.length >= 1 && fits.length <= 2, String(fits));
    assert.deepEqual(fits, fits.slice().sort((a, b) => b - a));
    await h.eventually(() => page.locator('#ideaResults .ideaCard').first().locator('.ideaDim').count(), 8);
    await h.eventuallyMatches(() => page.textContent('#ideaResultsSummary'), /VERIFIED multi-view neural AI · 2 opportunities/);
    await h.eventually(() => page.textContent('#localAIHeaderText'), 'AI ready');
    await tabScreenshot(page, 'idea-match-engine-results');
  });

  await t.test('a second run reuses the cached vectors', async () => {
    await page.fill('#ideaAbstract', words(13) + ' quantum sensing frontiers for secure communication testbeds.');
    const { embedded, progress } = await runMatch(page);
    assert.equal(embedded.length, 1, JSON.stringify(embedded).slice(0, 300));
    assert.equal(embedded[0].length, 3);
    const vectorStep = progress.filter(([stage]) => stage === 'Local neural AI · Opportunity vectors').map(([, p]) => p);
    assert.ok(vectorStep.length > 0);
    assert.deepEqual([...new Set(vectorStep)], [20]);
    const sent = progress.findIndex(([stage]) => stage === 'Catalog analysis · Starting');
    assert.equal(progress[sent][1], 66);
    assert.ok(progress.slice(0, sent).every(([, p]) => p <= 20), JSON.stringify(progress));
  });

  await t.test('an opportunity added afterwards is embedded alone', async () => {
    // Every state reply carries the new call, so a reload during the run keeps it.
    const withNewCall = async (route) => {
      try {
        const response = await h.fetchWhole(route);
        const json = await response.json();
        json.state.opportunities.push({ id: 'o-new', title: 'Brand New Quantum Call', sponsor: 'NSF', rolling: true, status: 'Posted' });
        await route.fulfill({ response, json });
      } catch {
        // The page was closing: nobody waits for this reply.
      }
    };
    await page.route('**/api/state', withNewCall);
    await page.evaluate(() => load());
    await page.waitForFunction(() => DATA.state.opportunities.some((o) => o.id === 'o-new'));
    await page.fill('#ideaAbstract', words(14) + ' quantum sensing frontiers for secure communication testbeds.');
    // The program does not know the new call: it ignores its score.
    const { embedded } = await runMatch(page);
    await page.unroute('**/api/state', withNewCall);
    assert.deepEqual(titleCounts(embedded, [...titles, 'Brand New Quantum Call']),
      { 'Quantum Sensing Frontiers': 0, 'Secure Communication Testbeds': 0, 'Past Quantum Call': 0, 'Brand New Quantum Call': 2 });
  });

  assert.deepEqual(errors, []);
});
