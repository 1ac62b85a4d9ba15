'use strict';
// The page shell in Chromium against the built program: routes, navigation,
// menus, themes, the safe builder, the job box and Exit. Screenshots of the
// shell in both themes go to the build tree for a person to look at.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { programPath, startProgram } = require('./program.js');

const TABS = ['dashboard', 'opportunities', 'people', 'funded-projects', 'news', 'sources', 'matching-guide'];
const MORE_TABS = ['sources', 'matching-guide'];

test('the page shell', { skip: !fs.existsSync(programPath) && `no ${programPath}` }, async (t) => {
  const program = await startProgram();
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  const page = await browser.newPage();
  const consoleErrors = [];
  // Site icons of the source cards point at the closed service port; a
  // failed icon is hidden by the page and is no error of the page.
  const failedIcon = (m) => m.text().startsWith('Failed to load resource') && /\/favicon\.ico$/.test(m.location().url || '');
  page.on('console', (m) => m.type() === 'error' && !failedIcon(m) && consoleErrors.push(m.text()));
  page.on('pageerror', (err) => consoleErrors.push(String(err)));

  await t.test('routes', async () => {
    const reply = await fetch(program.url + '/');
    assert.equal(reply.status, 200);
    assert.equal(reply.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.match(await reply.text(), /<title>Orvanta<\/title>/);
    // The page is only read: another method is told what it may do.
    const posted = await fetch(program.url + '/', { method: 'POST' });
    assert.equal(posted.status, 405);
    assert.equal(posted.headers.get('allow'), 'GET, HEAD, OPTIONS');
    for (const path of ['/index.html', '/api/nope']) {
      const reply = await fetch(program.url + path);
      assert.equal(reply.status, 404, path);
      assert.equal((await reply.text()).trimEnd(), '404 page not found');
    }
    const icon = await fetch(program.url + '/favicon.ico?v=2.2.86');
    assert.equal(icon.headers.get('content-type'), 'image/png');
    const bytes = Buffer.from(await icon.arrayBuffer());
    assert.deepEqual([...bytes.subarray(1, 4)], [...Buffer.from('PNG')]);
  });

  await t.test('navigation shows each section and marks More', async () => {
    await page.goto(program.url + '/');
    await page.waitForFunction(() => document.querySelector('#themeMenuLabel').textContent === 'Light');
    await h.eventually(() => page.locator('section.tab.active').getAttribute('id'), 'dashboard');
    for (const tab of TABS) {
      if (MORE_TABS.includes(tab)) await page.click('#navMoreBtn');
      await page.click(`nav.nav [data-tab="${tab}"]`);
      await h.eventually(() => page.$$eval('section.tab.active', (s) => s.map((x) => x.id)), [tab]);
      await h.eventually(() => page.isVisible(`section#${tab}`), true, { what: tab });
      const moreActive = await page.$eval('#navMoreBtn', (b) => b.classList.contains('hasActive'));
      assert.equal(moreActive, MORE_TABS.includes(tab), tab);
    }
    // The locked Idea Match button does nothing.
    await page.evaluate(() => goTab('idea-match'));
    await h.eventually(() => page.evaluate(() => activeTabID()), 'matching-guide');
    await page.evaluate(() => goTab('dashboard'));
  });

  await t.test('menus: More keeps the theme menu open, an outside click closes both', async () => {
    await page.click('#themeMenuBtn');
    await page.click('#navMoreBtn');
    const open = () => page.$$eval('.menu.show', (m) => m.map((x) => x.id).sort());
    assert.deepEqual(await open(), ['navMoreMenu', 'themeMenu']);
    await page.mouse.click(40, 760);
    assert.deepEqual(await open(), []);
  });

  await t.test('theme: Dark is stored and restored; an unknown value starts light', async () => {
    await h.saveScreenshot(page, 'page-shell-light');
    await page.click('#themeMenuBtn');
    await page.click('[data-theme-choice="dark"]');
    await h.eventually(() => page.evaluate(() => localStorage.getItem('orvanta-theme')), 'dark');
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await h.eventually(() => page.textContent('#themeMenuLabel'), 'Dark');
    await h.saveScreenshot(page, 'page-shell-dark');
    await page.evaluate(() => localStorage.setItem('orvanta-theme', 'Dark'));
    await page.reload();
    await h.eventually(() => page.evaluate(() => document.documentElement.dataset.theme), 'light');
    await h.eventually(() => page.evaluate(() => localStorage.getItem('orvanta-theme')), 'Dark');
  });

  await t.test('the builder renders a script URL as text and guards outside links', async () => {
    const out = await page.evaluate(() => {
      const bad = el('a', { href: 'javascript:alert(1)', class: 'x' }, "it's <b>");
      const good = el('a', { href: 'https://example.org/a?b=1' }, 'ok');
      const box = el('div', { data: { id: 'a"b' } }, bad, good);
      let refused = '';
      try {
        el('div', { onclick: 'x()' });
      } catch (err) {
        refused = err.message;
      }
      return {
        html: box.outerHTML,
        badTag: bad.tagName,
        goodTarget: good.getAttribute('target'),
        goodRel: good.getAttribute('rel'),
        refused,
      };
    });
    assert.equal(out.badTag, 'SPAN');
    assert.doesNotMatch(out.html, /javascript:/);
    assert.match(out.html, /it's &lt;b&gt;/);
    assert.equal(out.goodTarget, '_blank');
    assert.equal(out.goodRel, 'noopener noreferrer');
    assert.match(out.refused, /inline handler refused/);
  });

  await t.test('job box from a progress record', async () => {
    const box = await page.evaluate(() => {
      globalThis.DATA = { progress: { running: true, stage: 'Cancelling NSF', percent: 0, canCancel: false } };
      renderProgress();
      const read = () => ({
        shown: byId('progress').classList.contains('show'),
        bar: byId('pBar').style.width,
        cancel: byId('pCancel').textContent,
        disabled: byId('pCancel').disabled,
        busy: byId('brandMark').classList.contains('busy'),
        bodyRunning: document.body.classList.contains('progressRunning'),
      });
      const running = read();
      DATA.progress = { running: false };
      renderProgress();
      return { running, ended: read() };
    });
    assert.deepEqual(box.running, { shown: true, bar: '2%', cancel: 'Cancelling…', disabled: true, busy: true, bodyRunning: true });
    assert.deepEqual(box.ended, { shown: false, bar: '2%', cancel: 'Cancel', disabled: false, busy: false, bodyRunning: false });
  });

  await t.test('job box: stall hint after 7 s and Cancel', async () => {
    // The page's own loads and poll stay unanswered, so only this record
    // draws the box.
    const progress = { running: true, stage: 'NSF awards', detail: 'Querying', percent: 40, canCancel: true };
    const held = () => {};
    await page.route('**/api/state', held);
    await page.route('**/api/progress', held);
    await page.clock.install();
    await page.reload();
    await page.evaluate((p) => {
      globalThis.DATA = { state: {}, progress: p };
      renderProgress();
    }, progress);
    await h.eventuallyMatches(() => page.textContent('#pActivity'), /^Working · elapsed \d+s$/);
    await page.clock.runFor(8000);
    assert.match(
      await page.textContent('#pActivity'),
      /^Still working on this step · elapsed \d+s · NSF requests, award reconciliation/
    );
    await h.saveScreenshot(page, 'page-shell-job-box');
    await page.click('#pCancel');
    await h.eventually(() => page.textContent('#pCancel'), 'Cancelling…');
    await h.eventually(() => page.textContent('#pStage'), 'Cancelling…');
    await h.eventually(() => page.textContent('#pDetail'), 'Stopping the active NSF task and keeping results already completed');
    await h.eventually(() => page.isDisabled('#pCancel'), true);
    await page.evaluate(() => {
      DATA.progress = { running: false };
      renderProgress();
    });
    await h.eventually(() => page.isVisible('#progress'), false);
    await page.unrouteAll({ behavior: 'ignoreErrors' });
  });

  await t.test('no console error at load', () => {
    assert.deepEqual(consoleErrors, []);
  });

  await t.test('Exit whose save fails says so and the page stays', async () => {
    const refusal = 'ORVANTA could not save its data and keeps running: save state: write state.json: No space left on device\n';
    await page.route('**/api/shutdown', (route) => route.fulfill({ status: 500, contentType: 'text/plain', body: refusal }));
    const dialogs = [];
    const answer = (d) => {
      dialogs.push(d.message());
      d.accept();
    };
    page.on('dialog', answer);
    await page.click('#exitBtn');
    await h.eventually(() => dialogs.length, 2);
    page.off('dialog', answer);
    assert.equal(dialogs[1], 'Could not exit Orvanta: ' + refusal);
    assert.ok(await page.isVisible('#exitBtn'), 'the page stays as it was');
    await page.unroute('**/api/shutdown');
  });

  await t.test('Exit replaces the body, the program ends and the page stops asking it', async () => {
    // A job is being followed when the user leaves.
    await page.route('**/api/progress', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: '{"progress":{"running":true,"stage":"Refreshing"}}' }));
    await page.evaluate(() => pollProgress());
    await page.waitForRequest((r) => r.url().endsWith('/api/progress'));
    page.once('dialog', (d) => d.accept());
    await page.click('#exitBtn');
    await page.waitForSelector('text=Orvanta has stopped.');
    await h.saveScreenshot(page, 'page-shell-stopped');
    const ended = await Promise.race([program.exited, new Promise((r) => setTimeout(() => r(null), 60000))]);
    assert.ok(ended, 'the program did not end after Exit');
    // Neither the timers (heartbeat, connectivity, idle reload, the poll)
    // nor a return to the page ask the ended program anything.
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.evaluate(() => {
      for (const type of ['focus', 'pageshow', 'online']) window.dispatchEvent(new Event(type));
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.clock.runFor(61000);
    assert.deepEqual(asked, []);
    await page.unrouteAll({ behavior: 'ignoreErrors' });
  });
});
