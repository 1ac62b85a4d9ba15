'use strict';
// Every control of the page that saves, in Chromium against the built
// program: with the program stopped (every request refused) or refusing the
// save, the page says so where the user looks, the control shows what is
// stored and no script error escapes; with the program back, the same
// control stores what was given, read back from the API and from state.json.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { programPath, startProgram } = require('./program.js');

const skip = !fs.existsSync(programPath) && `no ${programPath}`;

const NOW = new Date().toISOString();
const topic = (name, sourceKey) => ({ name, source: 'OpenAlex', sourceKey, weight: 1 });

function fixtureState() {
  const opportunity = (id, score) => ({
    id, title: 'Call ' + id, sponsor: 'National Science Foundation', status: 'Open', url: 'https://example.org/' + id,
    nextActionDate: h.isoInDays(30), matchScore: score, firstSeen: NOW, lastSeen: NOW,
    matches: [{ facultyId: 'p1', name: 'Ana Diaz', collegeId: 'sci', departmentId: 'phys', score }],
  });
  return {
    version: '2.2.86',
    institutions: [{ id: 'gulf', name: 'Gulf Tech', enabled: true }],
    colleges: [{ id: 'sci', institutionId: 'gulf', name: 'Science', enabled: true }],
    departments: [{ id: 'phys', collegeId: 'sci', name: 'Physics', enabled: true }],
    faculty: [{
      id: 'p1', collegeId: 'sci', departmentId: 'phys', name: 'Ana Diaz', enabled: true,
      expertise: { status: 'PARTIAL', source: 'OpenAlex', topics: [topic('Lasers', 'openalex:t9'), topic('Optics', 'openalex:t10')] },
    }],
    opportunities: [opportunity('o1', 72), opportunity('o2', 58)],
    lastOpportunityRefresh: NOW,
    opportunityRefreshStatus: 'COMPLETE',
    lastExpertiseRefresh: NOW,
    strongMatchThreshold: 60,
    fundedProjects: [{ id: 'm1', title: 'Kept award', sponsor: 'NSF', status: 'Active', manual: true,
      faculty: [{ facultyId: 'p1', facultyName: 'Ana Diaz', role: 'PI', confidence: 100, matchBasis: 'User verified' }] }],
  };
}

// A crontab first on the program's PATH that keeps its table in a file.
function recordingCrontab() {
  const dir = h.tempDir('orvanta-crontab-');
  const table = path.join(dir, 'table');
  const file = path.join(dir, 'crontab');
  // An empty crontab makes "crontab -l" fail, as the real one does.
  fs.writeFileSync(file, `#!/bin/sh\nif [ "$1" = "-l" ]; then [ -f '${table}' ] && exec cat '${table}'; exit 1; fi\ncat > '${table}'\n`);
  fs.chmodSync(file, 0o755);
  return { table, PATH: dir + path.delimiter + process.env.PATH, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

const UNREACHABLE = 'ORVANTA could not be reached (Failed to fetch). Check that the program is still running, then try again.';
const DISK_FULL = 'save state: write state.json: No space left on device';

// How the program is away: stopped (every request of the page refused), or
// refusing the one save (routed by the control's path) with a storage error.
const AWAY = [
  ['stopped', '**/api/**', (route) => route.abort('connectionrefused'), UNREACHABLE],
  ['refusing', null, (route) => route.fulfill({ status: 500, contentType: 'text/plain', body: DISK_FULL + '\n' }), DISK_FULL + '\n'],
];

test('every saving control says when the program did not store it', { skip }, async (t) => {
  const crontab = recordingCrontab();
  const program = await startProgram({ state: fixtureState(), env: { PATH: crontab.PATH } });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
    crontab.remove();
  });
  const page = await browser.newPage();
  page.setDefaultTimeout(90000);
  await page.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  // Alerts are kept; confirms are accepted; prompts take the next queued
  // answer (null cancels) and their offered text is kept.
  const alerts = [];
  const answers = [];
  const offered = [];
  page.on('dialog', (d) => {
    if (d.type() === 'alert') alerts.push(d.message());
    if (d.type() === 'prompt') offered.push(d.defaultValue());
    const answer = d.type() === 'prompt' ? answers.shift() : undefined;
    (answer === null ? d.dismiss() : d.accept(answer)).catch(() => {}); // the page may close first
  });
  await page.goto(program.url + '/');
  await page.waitForFunction(() => Boolean(facMap.p1));

  const stored = async () => (await (await fetch(program.url + '/api/state', { cache: 'no-store' })).json()).state;
  const onDisk = () => JSON.parse(fs.readFileSync(path.join(program.dataDir, 'state.json'), 'utf8'));
  // The state read may show an edit whose save is still under way; its reply
  // says it is on disk.
  const savedBy = (route) => page.waitForResponse((r) => r.url().endsWith(route) && r.request().method() === 'POST');
  // Runs act with the program away as mode says; savePath is the control's route.
  async function whileAway([, everything, answer], savePath, act) {
    const pattern = everything || '**' + savePath;
    await page.route(pattern, answer);
    try {
      alerts.length = 0;
      await act();
    } finally {
      await page.unroute(pattern);
    }
  }
  const alerted = async (what) => {
    await h.waitFor(() => alerts.length > 0, { what });
    return alerts.at(-1);
  };
  // The slider let go at value, as the browser tells the page.
  const releaseSlider = (value) => page.$eval('#strongMatchSlider', (slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    slider.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);

  await t.test('the strong-match threshold goes back to the stored value and says why beside the slider', async () => {
    await page.evaluate(() => goTab('dashboard'));
    const slider = '#strongMatchSlider';
    for (const mode of AWAY) {
      await whileAway(mode, '/api/match-threshold', async () => {
        await releaseSlider(65);
        await h.eventually(() => page.textContent('#strongMatchMessage'),
          'The threshold ≥65 was not saved: ' + (mode[3] === UNREACHABLE ? UNREACHABLE : DISK_FULL + '.') + ' It stays at ≥60.',
          { what: mode[0] });
        assert.equal(await page.inputValue(slider), '60');
        assert.equal(await page.textContent('#strongMatchValue'), '≥60');
        assert.equal(await page.textContent('#dashStrongThresholdLabel'), '≥60');
        assert.equal(await page.evaluate(() => STRONG_MATCH_THRESHOLD), 60);
        if (mode[0] === 'stopped') await h.saveScreenshot(page, 'saving-threshold-not-saved', { fullPage: false });
      });
      assert.equal((await stored()).strongMatchThreshold, 60);
    }
    const thresholdSaved = savedBy('/api/match-threshold');
    await releaseSlider(63);
    assert.equal((await thresholdSaved).status(), 200);
    assert.equal(onDisk().strongMatchThreshold, 63);
    await h.eventually(() => page.textContent('#strongMatchMessage'), '');
    await h.eventually(async () => (await stored()).strongMatchThreshold, 63);
    assert.equal(await page.inputValue(slider), '63');
    // What the page holds is the stored value: a reload keeps it.
    await page.evaluate(() => load());
    assert.equal(await page.evaluate(() => STRONG_MATCH_THRESHOLD), 63);
  });

  await t.test('the stop-with-browser switch goes back to the stored setting', async () => {
    await page.evaluate(() => goTab('sources'));
    for (const mode of AWAY) {
      await whileAway(mode, '/api/stop-with-browser', async () => {
        await page.click('#stopWithBrowser');
        assert.equal(await alerted('the refusal'), 'Could not save the setting to stop ORVANTA with the browser: ' + mode[3]);
        await h.eventually(() => page.isChecked('#stopWithBrowser'), false, { what: mode[0] });
      });
      assert.notEqual((await stored()).stopWithBrowser, true);
    }
    const switchSaved = savedBy('/api/stop-with-browser');
    await page.click('#stopWithBrowser');
    assert.equal((await switchSaved).status(), 200);
    assert.equal(onDisk().stopWithBrowser, true);
    await h.eventually(async () => (await stored()).stopWithBrowser, true);
    await h.eventually(() => page.evaluate(() => DATA.state.stopWithBrowser), true);
    assert.equal(await page.isChecked('#stopWithBrowser'), true);
  });

  await t.test('background updates say why beside the button, which shows the stored setting', async () => {
    for (const mode of AWAY) {
      await whileAway(mode, '/api/scheduler', async () => {
        await page.click('#schedulerBtn');
        const why = 'Background updates were not changed: ' + (mode[3] === UNREACHABLE ? UNREACHABLE : DISK_FULL + '.');
        assert.equal(await alerted('the refusal'), why);
        await h.eventually(() => page.textContent('#schedulerText'), why, { what: mode[0] });
        assert.equal(await page.textContent('#schedulerBtn'), 'Enable 4-hour background updates');
        if (mode[0] === 'stopped') {
          await page.locator('#schedulerBtn').scrollIntoViewIfNeeded();
          await h.saveScreenshot(page, 'saving-scheduler-not-saved', { fullPage: false });
        }
      });
      assert.notEqual((await stored()).backgroundEnabled, true);
      assert.ok(!fs.existsSync(crontab.table));
    }
    alerts.length = 0;
    await page.click('#schedulerBtn');
    await h.eventually(() => page.textContent('#schedulerBtn'), 'Disable 4-hour background updates');
    assert.equal(await page.textContent('#schedulerText'), 'Windows Task Scheduler refresh is enabled.');
    assert.equal((await stored()).backgroundEnabled, true);
    assert.equal(onDisk().backgroundEnabled, true);
    assert.match(fs.readFileSync(crontab.table, 'utf8'), /^0 \*\/4 \* \* \* '.+\/orvanta' --update-only /);
    assert.deepEqual(alerts, []);
  });

  await t.test('expertise categories: a failed rename keeps what was typed; delete and restore keep the stored window', async () => {
    const storedTopics = async () => (await stored()).faculty[0].expertise.topics.map((x) => [x.name, x.sourceKey, Boolean(x.deleted)]);
    const before = await storedTopics();
    const bubbles = () => page.$$eval('#modal .topicBubble', (bs) => bs.map((b) => [b.querySelector('.topicName').textContent, b.classList.contains('deleted')]));
    const control = (action, key, within = '#modal') => `${within} [data-person-action="topic-${action}"][data-topic-key="${key}"]`;
    await page.evaluate(() => openFaculty('p1'));
    await page.waitForSelector(control('edit', 'openalex:t9'));
    const shown = await bubbles();
    for (const mode of AWAY) {
      await whileAway(mode, '/api/expertise-topic', async () => {
        answers.push('Laser physics');
        offered.length = 0;
        await page.click(control('edit', 'openalex:t9'));
        assert.equal(await alerted('the rename refusal'), 'Category update failed: ' +
          (mode[3] === UNREACHABLE ? UNREACHABLE : DISK_FULL + '.') + ' The name you typed is kept: choose ✎ Edit category again to retry.');
        // The first attempt offers the stored name; a retry what was typed.
        assert.deepEqual(offered, [mode[0] === 'stopped' ? 'Lasers' : 'Laser physics']);
        assert.deepEqual(await bubbles(), shown);

        alerts.length = 0;
        await page.click(control('delete', 'openalex:t10'));
        assert.equal(await alerted('the delete refusal'), 'Category delete failed: ' + mode[3]);
        assert.deepEqual(await bubbles(), shown);
        if (mode[0] === 'stopped') await h.saveScreenshot(page, 'saving-topic-not-saved', { fullPage: false });
      });
      assert.deepEqual(await storedTopics(), before);
    }
    // With the program back, the retry offers what was typed and stores it.
    answers.push('Laser physics');
    offered.length = 0;
    await page.click(control('edit', 'openalex:t9'));
    await page.waitForSelector('#modal [data-topic-key="openalex:t9"][data-topic-name="Laser physics"]');
    assert.deepEqual(offered, ['Laser physics']);
    await page.click(control('delete', 'openalex:t10'));
    await page.waitForSelector(control('restore', 'openalex:t10', '#modal .deletedTopics'));
    const renamedAndDeleted = [['Laser physics', 'openalex:t9', false], ['Optics', 'openalex:t10', true]];
    assert.deepEqual(await storedTopics(), renamedAndDeleted);
    assert.deepEqual(onDisk().faculty[0].expertise.topics.map((x) => [x.name, x.sourceKey, Boolean(x.deleted)]), renamedAndDeleted);
    // A stored rename offers the stored name again.
    answers.push(null);
    offered.length = 0;
    await page.click(control('edit', 'openalex:t9'));
    await h.waitFor(() => offered.length > 0, { what: 'the prompt' });
    assert.deepEqual(offered, ['Laser physics']);

    for (const mode of AWAY) {
      await whileAway(mode, '/api/expertise-topic', async () => {
        await page.click(control('restore', 'openalex:t10'));
        assert.equal(await alerted('the restore refusal'), 'Category restore failed: ' + mode[3]);
        assert.ok(await page.isVisible(control('restore', 'openalex:t10', '#modal .deletedTopics')));
      });
      assert.deepEqual(await storedTopics(), renamedAndDeleted);
    }
    await page.click(control('restore', 'openalex:t10'));
    await page.waitForFunction(() => !document.querySelector('#modal .deletedTopics'));
    assert.deepEqual(await storedTopics(), [['Laser physics', 'openalex:t9', false], ['Optics', 'openalex:t10', false]]);
    await page.evaluate(() => closeModal());
  });

  await t.test('a refresh or a cancel that did not reach the program says so', async () => {
    await page.evaluate(() => closeModal());
    // The page counts as online, so the refresh goes out.
    await whileAway(AWAY[0], '/api/refresh', async () => {
      await page.evaluate(() => {
        DATA.online = true;
        DATA.connectivityKnown = true;
        return refreshAll();
      });
      assert.equal(await alerted('the refresh failure'), 'Could not start the opportunity refresh: ' + UNREACHABLE);
    });
    // A job the page follows; its cancel does not reach the program.
    await page.route('**/api/progress', (route) => route.fulfill({
      json: { progress: { running: true, canCancel: true, stage: 'Refreshing sources', detail: 'Grants.gov', percent: 40 } },
    }));
    await page.evaluate(() => pollProgress());
    await h.eventually(() => page.isVisible('#pCancel'), true);
    await whileAway(AWAY[0], '/api/cancel-work', async () => {
      await page.click('#pCancel');
      assert.equal(await alerted('the cancel failure'), 'Could not cancel the job: ' + UNREACHABLE);
      await h.eventually(() => page.evaluate(() => [byId('pCancel').textContent, byId('pCancel').disabled, byId('pStage').textContent]),
        ['Cancel', false, 'Refreshing sources']);
    });
    await page.unroute('**/api/progress');
    await h.eventually(() => page.isVisible('#progress'), false);
  });

  await t.test('a job start or a delete that did not reach the program, or was refused without a reason, says so', async () => {
    await page.evaluate(() => closeModal());
    // [what, the control's route, how the page starts it (counting as
    // online, so that the start goes out), the alert's opening]
    const controls = [
      ['Update NSF / NIH', '/api/refresh-funded-projects', () => {
        Object.assign(DATA, { online: true, connectivityKnown: true });
        return refreshFundedProjects();
      }, 'The funded-project update did not start: '],
      ['Update NSF', '/api/refresh-funded-project-source', () => {
        Object.assign(DATA, { online: true, connectivityKnown: true });
        return refreshFundedProjectSource('nsf-awards');
      }, 'The funded-project update did not start: '],
      ['Perform Matching', '/api/perform-matching', () => performMatchingNow(), 'Matching did not start: '],
      ['Delete award', '/api/funded-project*', () => deleteFundedProject('m1'), 'The award was not deleted: '],
    ];
    const silent = ['refusing without a reason', null, (route) => route.fulfill({ status: 500, body: '' }), 'ORVANTA answered 500 without a reason.'];
    for (const [what, savePath, start, opening] of controls) {
      for (const mode of [AWAY[0], silent]) {
        await whileAway(mode, savePath, async () => {
          await page.evaluate(start);
          assert.equal(await alerted(what + ' ' + mode[0]), opening + mode[3]);
        });
      }
    }
    // The scholarly scan says it in its dialog, which stays open.
    for (const mode of [AWAY[0], silent]) {
      await whileAway(mode, '/api/refresh-expertise', async () => {
        await page.evaluate(() => {
          openBulkExpertiseScan();
          Object.assign(DATA, { online: true, connectivityKnown: true });
          return runBulkExpertise('crossref');
        });
        await h.eventually(() => page.textContent('#bulkExpertiseMessage'), 'Scholarly scan could not start: ' + mode[3],
          { what: 'scan ' + mode[0] });
        if (mode === silent) await h.saveScreenshot(page, 'saving-scan-refused-without-reason', { fullPage: false });
      });
    }
    await page.evaluate(() => closeModal());
    assert.deepEqual(alerts, []);
    assert.equal((await stored()).fundedProjects[0].id, 'm1', 'the award is still there');
    assert.equal(await page.evaluate(() => DATA.progress?.running || false), false);
  });

  await t.test('Exit that did not reach the program says so; with the program back it saves and ends', async () => {
    for (const mode of AWAY) {
      await whileAway(mode, '/api/shutdown', async () => {
        await page.click('#exitBtn');
        assert.equal(await alerted('the exit refusal'), 'Could not exit Orvanta: ' + mode[3]);
        assert.ok(await page.isVisible('#exitBtn'), 'the page stays as it was');
      });
    }
    await page.click('#exitBtn');
    await page.waitForSelector('text=Orvanta has stopped.');
    const ended = await Promise.race([program.exited, new Promise((r) => setTimeout(() => r(null), 60000))]);
    assert.deepEqual(ended, { code: 0, signal: null });
    assert.equal(onDisk().strongMatchThreshold, 63);
  });

  await t.test('no script error escaped', () => assert.deepEqual(errors, []));
});
