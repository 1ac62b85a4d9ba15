'use strict';
// The page side of the built-in AI in Chromium: preparing the files through
// the program (its installer fetches a tiny model and the real runtime files
// from a fake hub and CDN), the live test, the status box and header pill, a
// slow download, and the opportunity vectors with their IndexedDB cache.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { hostPath, startLocalAIHost } = require('./local_ai_host.js');
const { programPath, startProgram } = require('./program.js');

const skip = !fs.existsSync(hostPath) && `no ${hostPath}`;

// The host and a browser, both stopped when the test ends.
async function startHost(t, options = {}) {
  const server = await startLocalAIHost(options);
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    server.stop();
  });
  return { server, browser };
}

// Counts the messages the page posts to workers, by type.
function countWorkerMessages() {
  window.workerMessages = [];
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    window.workerMessages.push({ type: message && message.type, texts: (message && message.texts) || [] });
    return post.call(this, message, ...rest);
  };
}

// Shows the Idea Match section (its own tab logic is not needed to see the
// status box) once the page has drawn the box.
async function showAISection(page) {
  await page.waitForFunction(() => document.getElementById('localAIStatus'));
  await page.evaluate(() => {
    for (const s of document.querySelectorAll('section.tab')) s.classList.toggle('active', s.id === 'idea-match');
  });
}

// Opens the page, with the browser clock under the test's control when asked.
async function openPage(browser, url, { clock = false } = {}) {
  const opened = await h.openLocalPage(browser);
  await opened.page.addInitScript(countWorkerMessages);
  if (clock) await opened.page.clock.install();
  await opened.page.goto(url + '/');
  await showAISection(opened.page);
  return opened;
}

const pillText = (page) => page.textContent('#localAIHeaderText');
const boxText = (page) => page.textContent('#localAIStatus');

test('"Prepare and test" installs the files and the live test passes', { skip }, async (t) => {
  const { server, browser } = await startHost(t);
  const { page, errors } = await openPage(browser, server.url);
  assert.equal(await pillText(page), 'AI setup');
  assert.match(await boxText(page), /Built-in AI needs one-time setup · ~37 MB/);

  await page.click('#localAIStatus [data-local-ai-action="prepare"]');
  await page.waitForFunction(() => document.getElementById('localAIHeaderText').textContent === 'AI ready', null, {
    timeout: 60000,
  });
  assert.match(await boxText(page), /Built-in AI verified working · .* · 384-d neural inference passed · local\/private/);
  await h.eventually(() => page.getAttribute('#localAIHeaderPill', 'class'), 'pill online');
  await h.saveScreenshot(page, 'local-ai-ready');

  // A reload finds the files installed and tests them on its own.
  await page.reload();
  await showAISection(page);
  await page.waitForFunction(() => document.getElementById('localAIHeaderText').textContent === 'AI ready', null, {
    timeout: 30000,
  });
  const messages = await page.evaluate(() => window.workerMessages.map((m) => m.type));
  assert.deepEqual(messages, ['init', 'embed']);
  assert.deepEqual(errors, []);
});

test('the status box and pill follow the state table; the first matching row wins', { skip }, async (t) => {
  const { server, browser } = await startHost(t);
  const { page, errors } = await openPage(browser, server.url);
  // [status, verified, verifying, test error, vectors done/total] -> pill class, pill text, box text
  const rows = [
    [{ installing: true, ready: true, assetPercent: 40, currentAsset: 'vocab.txt', assetIndex: 2, assetCount: 5,
       bytesDone: 0, bytesTotal: 10485760, phase: 'downloading' }, true, false, '', [0, 0],
     'working', 'Downloading built-in AI — 40%', 'Downloading built-in AI — 40%vocab.txt · file 2/5 · 0 MB / 10.0 MB'],
    [{ ready: true }, true, false, 'stale', [3, 8], 'online', 'AI ready',
     'Built-in AI verified working · ORVANTA MiniLM-L6-v2 INT8 · 384-d neural inference passed · local/privateTest again' +
       'Preparing multi-view opportunity vectors · 3 / 8 · 38% · cached vectors are reused'],
    [{ ready: true }, false, true, '', [0, 0], 'working', 'AI testing',
     'Built-in AI files ready · running a live neural test in the background worker…Creating and validating a 384-dimensional test embedding'],
    [{ ready: true }, false, false, 'boom', [0, 0], 'offline', 'AI error', 'Built-in AI inference failed. boomRetry testRepair AI'],
    [{ ready: true }, false, false, '', [0, 0], 'working', 'AI installed',
     'Built-in AI files installed · neural inference has not been verified in this browser session.Test AI now'],
    [{ error: 'model checksum verification failed' }, false, false, 'x', [0, 0], 'offline', 'AI setup error',
     'Built-in AI not ready. model checksum verification failedRepair AI'],
    [{ downloadMB: 40 }, false, false, '', [0, 0], 'working', 'AI setup', 'Built-in AI needs one-time setup · ~40 MBPrepare and test'],
  ];
  for (const [status, verified, verifying, error, [done, total], pillClass, pill, box] of rows) {
    const shown = await page.evaluate(
      ([status, verified, verifying, error, done, total]) => {
        DATA.localAI = status;
        LOCAL_AI_VERIFIED = verified;
        LOCAL_AI_VERIFYING = verifying && new Promise(() => {});
        LOCAL_AI_VERIFY_ERROR = error;
        LOCAL_AI_VECTOR_DONE = done;
        LOCAL_AI_VECTOR_TOTAL = total;
        renderLocalAIStatus();
        const pill = document.getElementById('localAIHeaderPill');
        return [pill.className, pill.textContent, document.getElementById('localAIStatus').textContent];
      },
      [status, verified, verifying, error, done, total]
    );
    assert.deepEqual(shown, ['pill ' + pillClass, pill, box]);
  }
  assert.deepEqual(errors, []);
});

test('a download longer than 480 polls and 4 minutes of the page clock still ends ready', { skip }, async (t) => {
  const { server, browser } = await startHost(t, { holdRuntime: true });
  const { page, errors } = await openPage(browser, server.url, { clock: true });
  let polls = 0;
  page.on('request', (r) => {
    if (r.url().endsWith('/api/local-ai/status')) polls++;
  });
  // Polls every 5 ms so that the 480 polls of the old limit pass soon. A run
  // in progress (stood in for here) shows the download.
  await page.evaluate(() => {
    LOCAL_AI_POLL_MS = 5;
    IDEA_MATCH_RUNNING = true;
    window.runProgress = [];
    setIdeaMatchProgress = (...args) => window.runProgress.push(args);
  });
  await page.click('#localAIStatus [data-local-ai-action="prepare"]');
  // The file before the held one shows its checksum phase meanwhile; the hold
  // lasts until the test releases it, so the pill, the box and the run's
  // progress are read while it holds.
  await page.waitForFunction(() => /verifying checksum/.test(document.getElementById('localAIStatus').textContent));
  await page.clock.fastForward('05:00');
  const held = await page.evaluate(() => ({
    pill: document.getElementById('localAIHeaderText').textContent,
    box: document.getElementById('localAIStatus').textContent,
    run: window.runProgress.at(-1),
  }));
  assert.match(held.pill, /^Downloading built-in AI — \d+%$/);
  assert.match(held.box, /^Downloading built-in AI — (\d+)%\S+ · file \d\/\d · [\d.]+ MB \/ [\d.]+ MB · verifying checksum$/);
  const [stage, detail, percent] = held.run;
  const shown = Number(/(\d+)%/.exec(held.pill)[1]);
  assert.deepEqual([stage, percent], ['AI setup · Downloading', 2 + Math.round(0.12 * shown)]);
  assert.match(detail, / · verifying checksum$/);
  // Past the old limit of 480 polls the page polls at its own pace again, so
  // that neither the screenshot nor the live test is starved; then the
  // download ends and the page follows.
  await h.waitFor(() => polls > 480, { timeoutMs: 120000, what: '481 polls of the local AI status' });
  await page.evaluate(() => {
    LOCAL_AI_POLL_MS = 500;
  });
  await h.saveScreenshot(page, 'local-ai-installing');
  server.release();
  await page.waitForFunction(() => document.getElementById('localAIHeaderText').textContent === 'AI ready', null, {
    timeout: 180000,
  });
  assert.deepEqual(errors, []);
});

test('preparation gives up after the installation budget plus a minute', { skip }, async (t) => {
  const { server, browser } = await startHost(t, { holdRuntime: true });
  const { page } = await openPage(browser, server.url, { clock: true });
  await page.evaluate(() => {
    window.preparation = prepareLocalAI().then(
      () => 'ready',
      (err) => err.message
    );
  });
  await page.waitForFunction(() => localAIState().installing);
  await page.clock.fastForward('13:01');
  await h.eventually(() => page.evaluate(() => window.preparation), 'Built-in AI preparation did not complete');
});

test('a failed live test offers "Repair AI", which installs the files again', { skip }, async (t) => {
  const { server, browser } = await startHost(t);
  const { page, errors } = await openPage(browser, server.url);
  const dataDir = await page.evaluate(() => prepareLocalAI().then((s) => verifyLocalAIInference().then(() => s.dataDir)));
  fs.rmSync(path.join(dataDir, 'vocab.txt'));

  await page.click('#localAIStatus [data-local-ai-action="test"]');
  await page.waitForFunction(() => document.getElementById('localAIHeaderText').textContent === 'AI error');
  assert.match(await boxText(page), /^Built-in AI inference failed\. Built-in AI vocabulary is unavailableRetry testRepair AI$/);
  await h.eventually(() => page.getAttribute('#localAIHeaderPill', 'class'), 'pill offline');
  await h.saveScreenshot(page, 'local-ai-error');

  await page.click('#localAIStatus [data-local-ai-action="repair"]');
  await page.waitForFunction(() => document.getElementById('localAIHeaderText').textContent === 'AI ready', null, {
    timeout: 60000,
  });
  assert.ok(fs.existsSync(path.join(dataDir, 'vocab.txt')));
  assert.deepEqual(errors, []);
});

// A click whose request the program refuses, or that reaches nothing, is
// answered as every other control's is, and the status box keeps the reason.
test('"Prepare and test" and "Repair AI" say when the program refuses or cannot be reached', { skip }, async (t) => {
  const { server, browser } = await startHost(t);
  const { page, errors, dialogs } = await openPage(browser, server.url);
  await page.route('**/api/local-ai/prepare', (route) =>
    route.fulfill({ status: 503, contentType: 'text/plain', body: 'ORVANTA is offline\n' }));
  await page.click('#localAIStatus [data-local-ai-action="prepare"]');
  await h.waitFor(() => dialogs.length > 0, { what: 'the refusal' });
  assert.deepEqual(dialogs, ['Could not prepare the built-in AI: ORVANTA is offline']);
  await h.eventually(() => boxText(page), 'Built-in AI not ready. ORVANTA is offlineRepair AI');

  await page.route('**/api/local-ai/update', (route) => route.abort());
  await page.click('#localAIStatus [data-local-ai-action="repair"]');
  await h.waitFor(() => dialogs.length > 1, { what: 'the failure to reach the program' });
  assert.match(dialogs[1], /^Could not repair the built-in AI: ORVANTA could not be reached \(.+\)\. Check that the program is still running, then try again\.$/);
  await h.eventuallyMatches(() => boxText(page), /^Built-in AI not ready\. ORVANTA could not be reached/);
  assert.deepEqual(errors, []);
});

function opportunity(n, extra = {}) {
  return {
    id: 'opp-' + n,
    title: 'Secure voice fraud models ' + n,
    sponsor: 'NSF',
    number: 'NSF 26-' + n,
    opportunityType: 'Grant',
    synopsis: 'Data models for secure voice. '.repeat(n),
    ...extra,
  };
}

test('opportunity vectors are embedded two per request and then read from the cache', { skip }, async (t) => {
  const { server, browser } = await startHost(t);
  const { page, errors } = await openPage(browser, server.url);
  await page.evaluate(() => prepareLocalAI().then(() => verifyLocalAIInference()));
  const opps = [1, 2, 3, 4, 5].map((n) => opportunity(n));

  const embedRequests = () => page.evaluate(() => window.workerMessages.filter((m) => m.type === 'embed'));
  const vectorsOf = (list) =>
    page.evaluate(async (list) => {
      window.workerMessages = [];
      const progress = [];
      const vectors = await localAIGetOpportunityVectors(list, (done, total) => progress.push([done, total]));
      return { progress, vectors: Object.fromEntries(vectors) };
    }, list);

  // The cache writes are not awaited by the page. A read of the store starts
  // only once the writes begun before it have ended, so after this one they
  // are stored.
  const cacheWritten = () => page.evaluate(() => localAIGetCache(['after the writes']));

  const cold = await vectorsOf(opps);
  assert.deepEqual(cold.progress, [[2, 5], [4, 5], [5, 5]]);
  assert.deepEqual((await embedRequests()).map((m) => m.texts.length), [4, 4, 2]);
  for (const o of opps) {
    assert.equal(cold.vectors[o.id].full.length, 384);
    assert.equal(cold.vectors[o.id].identity.length, 384);
  }

  await cacheWritten();
  const warm = await vectorsOf(opps);
  assert.deepEqual(warm.progress, []);
  assert.deepEqual(await embedRequests(), []);
  assert.deepEqual(warm.vectors, cold.vectors);

  // A new opportunity is embedded alone, also after a reload.
  const more = [...opps, opportunity(6)];
  const added = await vectorsOf(more);
  assert.deepEqual(added.progress, [[6, 6]]);
  const sent = await embedRequests();
  assert.equal(sent.length, 1);
  assert.match(sent[0].texts[0], /Secure voice fraud models 6/);
  await cacheWritten();
  await page.reload();
  await showAISection(page);
  // The reloaded page tests the installed files by itself first.
  await page.waitForFunction(() => document.getElementById('localAIHeaderText').textContent === 'AI ready');
  assert.deepEqual((await vectorsOf(more)).progress, []);
  assert.deepEqual(await embedRequests(), []);

  // The scores cover the open opportunities only; the idea's three views go in one request.
  const result = await page.evaluate(async (list) => {
    DATA.state = { ...(DATA.state || {}), opportunities: list };
    window.workerMessages = [];
    const progress = [];
    const r = await localAIScoresForIdea(
      'We develop secure voice fraud detection models. Workshops reach the public.',
      (done, total) => progress.push([done, total])
    );
    return { ...r, progress, boxText: document.getElementById('localAIStatus').textContent };
  }, [...more, opportunity(7, { status: 'Closed' })]);
  assert.deepEqual(Object.keys(result.scores).sort(), more.map((o) => o.id).sort());
  for (const id of Object.keys(result.scores)) {
    const s = result.signals[id];
    assert.ok(Number.isInteger(result.scores[id]) && result.scores[id] >= 0 && result.scores[id] <= 100);
    const blend = Math.floor((22 * s.global + 55 * s.core + 23 * s.identity + 50) / 100);
    assert.equal(result.scores[id], blend, JSON.stringify(s));
  }
  assert.deepEqual(result.progress, [[0, 6]]);
  assert.deepEqual((await embedRequests()).map((m) => m.texts.length), [3]);
  assert.deepEqual(errors, []);
});

// The program's model hub is a closed port, so its installation fails; the
// page counts as online.
test('a failed automatic install is tried once and shows its error steadily', { skip: !fs.existsSync(programPath) && `no ${programPath}` }, async (t) => {
  const program = await startProgram();
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  const { page } = await h.openLocalPage(browser);
  const online = async (route) => {
    const reply = await h.fetchWhole(route);
    const body = await reply.json();
    Object.assign(body, { online: true, known: true, connectivityKnown: true });
    await route.fulfill({ response: reply, json: body });
  };
  await page.route('**/api/state', online);
  await page.route('**/api/connectivity', online);
  const prepares = [];
  page.on('request', (r) => /\/api\/local-ai\/(prepare|update)$/.test(r.url()) && prepares.push(r.url()));
  const pills = [];
  await page.exposeFunction('notePill', (text) => pills.push(text));
  await page.goto(program.url + '/');
  await page.evaluate(() => new MutationObserver(() => notePill(byId('localAIHeaderText').textContent))
    .observe(byId('localAIHeaderText'), { childList: true, characterData: true, subtree: true }));
  await page.waitForFunction(() => byId('localAIHeaderText').textContent === 'AI setup error', null, { timeout: 30000 });
  // Every load that follows leaves it alone.
  for (let i = 0; i < 3; i++) {
    await page.evaluate(() => load());
    await page.waitForTimeout(400);
  }
  assert.equal(prepares.length, 1);
  assert.equal(await pillText(page), 'AI setup error');
  assert.ok(!pills.slice(pills.indexOf('AI setup error')).some((p) => p !== 'AI setup error'), pills.join(' → '));
  await showAISection(page);
  assert.match(await boxText(page), /^Built-in AI not ready\. .+Repair AI$/);
  await h.saveScreenshot(page, 'local-ai-install-failed');
  // The user's repair is tried at once.
  await page.click('#localAIStatus [data-local-ai-action="repair"]');
  await h.waitFor(() => prepares.length === 2, { what: 'the repair request' });
});
