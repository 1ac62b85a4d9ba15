'use strict';
// Signals, Sources & Coverage and How Matching Works in Chromium against the
// built program: search and the case-sensitive filters, the signal tag editor
// and priority, the two settings (a refused scheduler change included), the
// source cards, the coverage audit and the guide's live figures.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;
const NOW = new Date().toISOString();

function fixtureState() {
  return {
    version: '2.2.86',
    scoringModel: 'Custom Fit v9',
    backgroundEnabled: true,
    opportunities: [{ id: 'o1', title: 'Open call', sponsor: 'NIH', status: 'Open', rolling: true, firstSeen: NOW, lastSeen: NOW }],
    news: [
      { id: 'n-dcl', title: 'Dear Colleague Letter on sensing', source: 'Agency wire', category: 'NSF Dear Colleague Letter',
        url: 'https://example.org/dcl', publishedDate: '2026-01-02', summary: 'a'.repeat(430) + 'b'.repeat(570), signalStrength: 70,
        tags: ["Women's health"], facultyMatches: [{ name: 'Ada Stone', score: 71 }] },
      { id: 'n-lower', title: 'Lower-case mention', source: 'nsf news digest', category: 'news about nsf', url: 'https://example.org/low',
        summary: 'Robotics budget notes.', signalStrength: 69 },
      { id: 'n-qru', title: 'Campus lab opens', source: 'QRU Engineering News', category: 'University news', url: 'https://example.org/qru',
        summary: 'A new lab.', signalStrength: 40, priority: true },
      { id: 'n-forecast', title: 'Forecast: ocean sensors', source: 'Grants.gov forecast', category: 'Forecasted opportunity',
        url: 'javascript:alert(1)', summary: 'Forecast.', signalStrength: 90, forecasted: true },
    ],
    sources: [
      { id: 'src-retry', name: 'Retry Source', class: 'Federal', url: 'https://example.org/a', method: 'JSON API', status: 'ERROR',
        message: 'Timed out', needsRetry: true, lastChecked: '2026-01-03T04:05:06Z', lastSuccess: '2026-01-01T01:02:03Z' },
      { id: 'src-new', name: 'Never Run Source', class: 'Foundation', url: 'https://example.org/b', method: 'HTML page' },
    ],
    nsfCoverage: { canonicalNsf: 412, robotsSitemaps: 3, strategy: 'Sitemaps first' },
    lastOpportunityRefresh: NOW,
    lastNewsRefresh: NOW,
  };
}

// A crontab that refuses everything, first on the program's PATH.
function refusingCrontabPath() {
  const dir = h.tempDir('orvanta-crontab-');
  const file = path.join(dir, 'crontab');
  fs.writeFileSync(file, '#!/bin/sh\necho "crontab: not allowed for this user" >&2\nexit 1\n');
  fs.chmodSync(file, 0o755);
  return dir + path.delimiter + process.env.PATH;
}

const cardTitles = (page) => page.$$eval('#newsgrid .newsCard h3', (hs) => hs.map((x) => x.textContent));

test('Signals, Sources and How Matching Works against the program', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState(), env: { PATH: refusingCrontabPath() } });
  const { page, errors, dialogs } = await h.openLocalPage(browser, { viewport: { width: 1280, height: 900 } });
  const posts = [];
  page.on('request', (r) => {
    if (r.method() === 'POST') posts.push({ path: new URL(r.url()).pathname, body: r.postData() });
  });
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.news || []).length > 0);
  await page.click('button[data-tab="news"]');
  await page.waitForSelector('#newsgrid .newsCard');

  await t.test('search, the case-sensitive filters and the cards', async () => {
    await h.eventually(() => page.textContent('#newsSearchCount'), '4 signals');
    await page.fill('#newsSearch', '   ');
    await page.waitForTimeout(300);
    await h.eventually(() => page.textContent('#newsSearchCount'), '4 signals');
    await page.fill('#newsSearch', 'robotics');
    await page.waitForFunction(() => document.getElementById('newsSearchCount').textContent === '1 matching signals');
    // Every word counts, in any order, across the signal's texts.
    await page.fill('#newsSearch', 'sensors FORECAST');
    await page.waitForFunction(() => document.querySelector('#newsgrid .newsCard h3')?.textContent === 'Forecast: ocean sensors');
    assert.deepEqual(await cardTitles(page), ['Forecast: ocean sensors']);
    await page.fill('#newsSearch', 'sensors robotics');
    await page.waitForFunction(() => document.getElementById('newsSearchCount').textContent === '0 matching signals');
    await page.click('#newsSearchClear');
    for (const [filter, titles] of [
      ['NSF', ['Dear Colleague Letter on sensing']],
      ['QRU', ['Campus lab opens']],
      ['funding', ['Dear Colleague Letter on sensing', 'Forecast: ocean sensors']],
      ['priority', ['Campus lab opens']],
      ['Forecasted opportunity', ['Forecast: ocean sensors']],
    ]) {
      await page.selectOption('#newsFilter', filter);
      assert.deepEqual(await cardTitles(page), titles, filter);
    }
    await page.selectOption('#newsFilter', '');
    await h.eventually(() => page.textContent('#newsgrid .newsCard:first-child .newsSummary'), 'a'.repeat(430));
    await h.eventually(() => page.$$eval('#newsgrid a.sourceLink', (as) => as.length), 3, { what: 'no link for a javascript: URL' });
    await h.saveScreenshot(page, 'signals');
  });

  await t.test('the tag editor takes only the suggestion, then saves', async () => {
    await page.click('#newsgrid [data-news-action="tags"][data-id="n-lower"]');
    await page.fill('#newsTagEditorInput', 'typed');
    await page.click('[data-tag-suggestion="Women\'s health"]');
    await h.eventually(() => page.inputValue('#newsTagEditorInput'), '');
    await h.eventually(() => page.textContent('#newsTagEditorChips'), "# Women's health×");
    posts.length = 0;
    await page.click('[data-tag-action="save"]');
    await page.waitForFunction(() => (DATA.state.news.find((n) => n.id === 'n-lower').tags || []).length === 1);
    assert.deepEqual(JSON.parse(posts.find((p) => p.path === '/api/news-meta').body), { id: 'n-lower', addTags: ["Women's health"], removeTags: [] });
    await page.click('#newsgrid [data-news-action="priority"][data-id="n-lower"]');
    await page.waitForFunction(() => DATA.state.news.find((n) => n.id === 'n-lower').priority === true);
    await h.eventuallyMatches(() => page.textContent('#newsgrid'), /★ Priority/);
  });

  await t.test('Sources & Coverage: settings, audit and source cards', async () => {
    await page.evaluate(() => goTab('sources'));
    await page.waitForSelector('#sourceGrid .sourceCard');
    await h.eventuallyMatches(() => page.textContent('#localData'), /^Data folder: .+State: state\.json/);
    await h.eventually(() => page.$$eval('#coverage .metric', (m) => m.length), 11);
    await h.eventuallyMatches(() => page.textContent('#coverage'), /412Canonical NSF3robots\.txt sitemaps0Sitemap files read/);
    await h.eventuallyMatches(() => page.textContent('#coverageNote'), /^Coverage strategy: Sitemaps first\s*The canonical NSF count/);
    const retry = await page.textContent('#sourceGrid .sourceCard:has-text("Retry Source")');
    assert.match(retry, /ERROR · Federal · Failed last refresh/);
    assert.match(retry, /Last checked 2026-01-03 04:05:06 · Last success 2026-01-01 01:02:03/);
    const fresh = await page.textContent('#sourceGrid .sourceCard:has-text("Never Run Source")');
    assert.match(fresh, /NOT RUN · Foundation/);
    assert.match(fresh, /Not checked yet/);
    assert.doesNotMatch(fresh, /Last checked|Failed last refresh/);

    await h.eventually(() => page.textContent('#schedulerBtn'), 'Disable 4-hour background updates');
    await h.eventually(() => page.textContent('#schedulerText'), 'Windows Task Scheduler refresh is enabled.');
    dialogs.length = 0;
    await page.click('#schedulerBtn');
    await h.waitFor(() => dialogs.length > 0, { what: 'the refusal alert' });
    assert.ok(dialogs[0].trim().length > 0);
    await page.waitForTimeout(300);
    await h.eventually(() => page.textContent('#schedulerBtn'), 'Disable 4-hour background updates');

    await h.eventually(() => page.isChecked('#stopWithBrowser'), false);
    await page.check('#stopWithBrowser');
    await page.waitForFunction(() => DATA.state.stopWithBrowser === true);
    await page.reload();
    await page.waitForFunction(() => (globalThis.DATA.state?.news || []).length > 0);
    await page.evaluate(() => goTab('sources'));
    await h.eventually(() => page.isChecked('#stopWithBrowser'), true);
    await h.saveScreenshot(page, 'sources-coverage');
    await page.uncheck('#stopWithBrowser');
    await page.waitForFunction(() => DATA.state.stopWithBrowser !== true);
  });

  await t.test('How Matching Works shows the stored model and the live band', async () => {
    await page.evaluate(() => goTab('matching-guide'));
    await h.eventually(() => page.textContent('#guideModel'), 'Custom Fit v9');
    await h.eventually(() => page.textContent('#guideStrongBand'), '≥60');
    await h.eventually(() => page.$$eval('#guideStats .stat', (s) => s.length), 5);
    await h.eventuallyMatches(() => page.textContent('#guideStats'), /1Current canonical opportunities/);
    await h.saveScreenshot(page, 'matching-guide');
  });

  assert.deepEqual(errors, []);
});
