'use strict';
// The job box against a real job: the program refreshes from the fake world,
// whose NSF site holds its robots file, so the job stays running while the
// page shows it and the user cancels it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));

// Stands in for the progress poll until the page's state loader arrives:
// reads the server's progress record into DATA and redraws the job box. Gives
// the record and the stage the box shows for it, read in the same task: the
// page's own poll draws the job's next stage soon after.
async function pollOnce(page) {
  return page.evaluate(async () => {
    const { progress } = await (await fetch('/api/progress')).json();
    globalThis.DATA = { progress };
    renderProgress();
    return { progress, stage: byId('pStage').textContent };
  });
}

test('the job box follows a refresh and cancels it', { skip: missing && `no ${missing}` }, async (t) => {
  const { program, browser } = await startWorldSession(t, { holds: [['NSF_WEB', '/robots.txt']] });
  const page = await browser.newPage();
  await page.goto(program.url + '/');

  const started = await fetch(program.url + '/api/refresh', { method: 'POST' });
  assert.equal(started.status, 200);
  const running = await h.waitFor(async () => {
    const polled = await pollOnce(page);
    return polled.progress.running && polled.progress.canCancel && polled;
  }, { what: 'a running, cancellable job' });
  assert.equal(running.stage, running.progress.stage || 'Refreshing');
  await h.eventually(() => page.isVisible('#progress'), true);
  await h.eventually(() => page.getAttribute('#brandMark', 'class'), 'mark radarMark busy');
  await h.saveScreenshot(page, 'page-world-refresh-running');

  // The click shows "Cancelling…" at once; the page's own poll may already
  // have replaced it by a later stage, since a cancelled refresh still fuses
  // and saves, so the stage is read in the same task as the click.
  const afterClick = await page.evaluate(() => {
    byId('pCancel').click();
    const button = byId('pCancel');
    return { stage: byId('pStage').textContent, button: button.textContent, disabled: button.disabled };
  });
  assert.deepEqual(afterClick, { stage: 'Cancelling…', button: 'Cancelling…', disabled: true });
  // The held robots request waits up to a minute; the cancelled job ends
  // without it.
  await h.waitFor(async () => !(await pollOnce(page)).progress.running, { timeoutMs: 70000, what: 'the job to end' });
  await h.eventually(() => page.isVisible('#progress'), false);
  await h.eventually(() => page.getAttribute('#brandMark', 'class'), 'mark radarMark idle');
});
