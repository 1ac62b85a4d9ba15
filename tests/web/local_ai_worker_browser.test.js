'use strict';
// The embedding worker in Chromium: the program's own installer fetches a
// tiny model, a small vocabulary and the real runtime files (checked against
// their pinned digests) from a fake hub and CDN, and the worker served at
// /local-ai/worker.js embeds texts with them.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { hostPath, startLocalAIHost } = require('./local_ai_host.js');

const VOCAB = ['[PAD]', '[UNK]', '[CLS]', '[SEP]', 'cafe', 'a', 'b', 'orvanta', '##s', '.'];

// Runs in the page: a worker with the page side of the message protocol.
function startWorkerInPage() {
  const worker = new Worker('/local-ai/worker.js');
  const pending = new Map();
  let counter = 0;
  worker.onmessage = (event) => {
    const resolve = pending.get(event.data.id);
    pending.delete(event.data.id);
    if (resolve) resolve(event.data);
  };
  window.aiRequest = (message) =>
    new Promise((resolve) => {
      const id = 'ai' + ++counter;
      pending.set(id, resolve);
      worker.postMessage({ ...message, id, base: '' });
    });
}

function showInPage(lines) {
  const pre = document.createElement('pre');
  pre.id = 'workerResults';
  pre.textContent = lines.join('\n');
  document.body.appendChild(pre);
}

const lengthOf = (v) => Math.hypot(...v);

test('the worker embeds texts in Chromium', { skip: !fs.existsSync(hostPath) && `no ${hostPath}` }, async () => {
  const server = await startLocalAIHost({ vocab: VOCAB });
  const browser = await h.launchBrowser();
  try {
    const prepared = await fetch(server.url + '/api/local-ai/prepare', { method: 'POST' });
    assert.equal(prepared.status, 200);
    const status = await h.waitFor(
      async () => {
        const s = await (await fetch(server.url + '/api/local-ai/status')).json();
        // While files are being written the readiness reason shows as the
        // error; once the installer has finished there must be none.
        if (!s.installing) assert.equal(s.error, undefined, JSON.stringify(s));
        return s.ready && !s.installing && s;
      },
      { what: 'the local AI files to be installed' }
    );
    assert.equal(status.phase, 'ready');

    const page = await browser.newPage();
    await page.goto(server.url + '/');

    // Without its vocabulary the worker cannot load.
    const installedVocab = path.join(status.dataDir, 'vocab.txt');
    fs.renameSync(installedVocab, installedVocab + '.away');
    await page.evaluate(startWorkerInPage);
    const missing = await page.evaluate(() => window.aiRequest({ type: 'init' }));
    assert.deepEqual(missing, {
      type: 'error',
      id: 'ai1',
      error: 'Built-in AI vocabulary is unavailable',
    });
    fs.renameSync(installedVocab + '.away', installedVocab);

    const ready = await page.evaluate(() => window.aiRequest({ type: 'init' }));
    assert.deepEqual(ready, { type: 'ready', id: 'ai2', dim: 384 });

    const texts = ['Café', 'a_b', 'x'.repeat(101), ''];
    const result = await page.evaluate((t) => window.aiRequest({ type: 'embed', texts: t }), texts);
    assert.equal(result.type, 'result', JSON.stringify(result).slice(0, 300));
    assert.equal(result.vectors.length, 4);
    for (const v of result.vectors) {
      assert.equal(v.length, 384);
      assert.ok(Math.abs(lengthOf(v) - 1) < 1e-5, `length ${lengthOf(v)}`);
    }
    assert.notDeepEqual(result.vectors[0], result.vectors[1]);

    const empty = await page.evaluate(() => window.aiRequest({ type: 'embed', texts: [] }));
    assert.deepEqual(empty.vectors, []);
    const reset = await page.evaluate(() => window.aiRequest({ type: 'reset' }));
    assert.equal(reset.type, 'reset');
    const again = await page.evaluate(() => window.aiRequest({ type: 'embed', texts: ['Café'] }));
    assert.deepEqual(again.vectors, [result.vectors[0]]);

    await page.evaluate(showInPage, [
      `init: ${ready.type}, dim ${ready.dim}`,
      ...texts.map((t, i) => `embed ${JSON.stringify(t.length > 20 ? t.slice(0, 8) + '…' : t)}: ` +
        `${result.vectors[i].length}-d, |v| = ${lengthOf(result.vectors[i]).toFixed(6)}`),
      `embed []: ${JSON.stringify(empty.vectors)}`,
      `after reset: ${again.type}`,
    ]);
    await h.saveScreenshot(page, 'local-ai-worker');
  } finally {
    await browser.close();
    server.stop();
  }
});
