'use strict';
// The Idea Match & Discovery tab in Chromium against the built program and
// the fake world: readiness and the run button's rules, the deterministic
// ranking shown with its one-line note while the built-in AI has no files or
// when the user chooses it, a canned reply of 1,000 results paged and dropped
// when the inputs change, and the Funded Project Discovery view with and
// without an index.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const indexWriterPath = path.join(h.buildDir, 'tests', 'discovery_index_writer');
const missing = [programPath, fakeWorldPath, indexWriterPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const { fixtureState, tabScreenshot, words } = require('./idea_fixture.js');

// A reply of n ranked results in the server's form.
function cannedReply(n) {
  const bands = ['Excellent fit', 'Strong fit', 'Possible fit', 'Exploratory'];
  const results = Array.from({ length: n }, (_, i) => ({
    opportunityId: 'o-' + i, title: 'Ranked opportunity ' + (i + 1), sponsor: 'NSF', number: 'NSF 26-' + i, deadline: '2027-01-15',
    url: i % 2 ? 'javascript:alert(1)' : 'https://www.nsf.gov/funding/' + i,
    overallFit: 95 - (i % 90), ideaFit: 60, currentSolicitationFit: 61, band: bands[i % 4],
    aiEmbeddingFit: 77, aiCoreSemanticFit: 71, aiProgramIdentityFit: 64, aiJudgeFit: 80,
    programMemoryFit: i === 0 ? 55 : 0, programMemoryBonus: i === 0 ? 4 : 0,
    dimensions: { objectives: 70, programIntent: 69, problem: 44, domain: 45, mechanism: 80, methods: 50, outcomes: 30, retrieval: 90 },
    analysisConfidence: 72, evidenceQuality: 66, why: ['Shared quantum sensing aims'], concerns: ['Check the eligibility'],
    positioning: ['Lead with the testbed'], matchedConcepts: ['quantum sensing'],
    evidenceMap: [{ dimension: 'Methods', alignment: 61, ideaExcerpt: 'entangled probes', opportunityText: 'novel sensing methods' },
      { dimension: 'Empty', alignment: 0, ideaExcerpt: 'x', opportunityText: 'y' }],
    programMemoryEvidence: i === 0 ? [{ title: 'Quantum award', similarity: 58, linkScore: 70, program: 'Quantum Leap', url: 'https://www.nsf.gov/award/1' }] : [],
    components: {},
  }));
  return {
    mode: 'idea-only', abstractWords: 20, openOpportunities: n, deepAnalyzed: n, results, strongMatches: 3, suppressedWeak: 0,
    catalogAssessment: 'Several direct matches exist.', awardMemoryStatus: 'NSF Award Memory searched 40 awards.', aiAssisted: true,
    aiEngine: 'builtin-neural', aiEmbedded: n, method: 'test', generatedAt: new Date().toISOString(),
  };
}

// The engine's page functions replaced by stand-ins that report the files
// ready and score every open opportunity, so the run reaches the
// (intercepted) request with neural scores.
async function stubLocalAI(page) {
  await page.evaluate(() => {
    const status = globalThis.localAIState;
    globalThis.localAIState = () => ({ ...status(), ready: true, installing: false });
    globalThis.prepareLocalAI = async () => ({ ready: true });
    globalThis.ensureLocalAIRuntime = async () => true;
    globalThis.verifyLocalAIInference = async () => true;
    globalThis.localAIScoresForIdea = async (_abstract, onProgress) => {
      const open = DATA.state.opportunities.filter((o) => !opportunityIsClosed(o));
      const scores = {}, signals = {};
      open.forEach((o, i) => {
        scores[o.id] = 50;
        signals[o.id] = { global: 50, core: 50, identity: 50 };
        onProgress(i + 1, open.length);
      });
      return { scores, signals };
    };
  });
}

// The built-in AI's automatic preparation is held, so the files stay absent
// (not installing, no error) for the whole test.
async function openTab(browser, url) {
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  await page.route('**/api/local-ai/prepare', () => {});
  await page.goto(url + '/');
  await page.waitForFunction(() => DATA.state && DATA.connectivityKnown && DATA.online);
  await page.waitForFunction(() => !document.getElementById('navIdeaMatchTab').disabled);
  await page.click('#navIdeaMatchTab');
  await page.waitForSelector('#ideaMatcherView:not([hidden])');
  return { page, errors, dialogs };
}

// Runs the match against the program and gives the request it posted.
async function runAgainstProgram(page) {
  let posted = null;
  await page.route('**/api/idea-match', (route) => {
    posted = route.request().postDataJSON();
    route.continue();
  });
  await page.click('#ideaRunBtn');
  await page.waitForFunction(() => !IDEA_MATCH_RUNNING && (IDEA_MATCH_RESPONSE || IDEA_MATCH_FAILURE), null, { timeout: 60000 });
  await page.unroute('**/api/idea-match');
  assert.equal(await page.evaluate(() => IDEA_MATCH_FAILURE && IDEA_MATCH_FAILURE.message), null);
  return posted;
}

const runEnabled = (page) => page.$eval('#ideaRunBtn', (b) => !b.disabled);
const text = (page, sel) => page.$eval(sel, (n) => n.textContent);

test('Idea Matcher readiness, controls and paged results', { skip }, async (t) => {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors } = await openTab(browser, program.url);

  await t.test('the open set and the nav title', async () => {
    assert.match(await text(page, '#ideaMatchReadiness'), /2 open opportunities available/);
    await h.eventually(() => page.$eval('#navIdeaMatchTab', (b) => b.title), 'Idea Matcher is ready');
    await h.eventually(() => page.$eval('#ideaViewHistoryBtn', (b) => b.disabled), true);
  });

  await t.test('14 words keep the button disabled, 15 enable it', async () => {
    await page.fill('#ideaAbstract', words(14));
    assert.equal(await runEnabled(page), false);
    assert.equal(await text(page, '#ideaRunStatus'), 'Paste at least 15 words describing the research idea.');
    assert.equal(await text(page, '#ideaAbstractWords'), '14 words');
    await page.fill('#ideaAbstract', words(15));
    assert.equal(await runEnabled(page), true);
    assert.match(await text(page, '#ideaRunStatus'),
      /^Built-in AI has not been prepared yet\. Idea Match shows the deterministic ranking until Prepare and test has passed\. NSF historical/);
  });

  await t.test('the button and the program count the same words; an unreadable idea is refused beside the field', async () => {
    await page.uncheck('#ideaUseNSFMemory');
    const post = (abstract) => page.evaluate(async (a) => {
      const res = await fetch('/api/idea-match', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ abstract: a, useAI: false, aiEngine: 'deterministic' }) });
      return { status: res.status, text: (await res.text()).trim() };
    }, abstract);
    // Words of the open calls, some apart by no-break and ideographic spaces.
    const sixteen = 'quantum sensing\u00a0frontiers secure communication\u3000testbeds quantum sensing ' +
      'frontiers secure communication testbeds quantum sensing frontiers secure';
    const fourteen = sixteen.split(/ |\u00a0|\u3000/).slice(0, 14).join(' ');
    await page.fill('#ideaAbstract', fourteen);
    assert.equal(await text(page, '#ideaAbstractWords'), '14 words');
    assert.equal(await runEnabled(page), false);
    assert.deepEqual(await post(fourteen), { status: 409, text: 'paste a research abstract or idea of at least 15 words' });
    await page.fill('#ideaAbstract', sixteen);
    assert.equal(await text(page, '#ideaAbstractWords'), '16 words');
    assert.equal(await runEnabled(page), true);
    const posted = await runAgainstProgram(page);
    assert.equal(posted.abstract, sixteen);
    assert.equal(await page.evaluate(() => IDEA_MATCH_RESPONSE.abstractWords), 16);

    const unreadable = 'the and for with from that this are into their will funding program proposal research ' +
      'university national science engineering project';
    await page.fill('#ideaAbstract', unreadable);
    assert.equal(await runEnabled(page), true);
    await page.click('#ideaRunBtn');
    await page.waitForFunction(() => !IDEA_MATCH_RUNNING && IDEA_ABSTRACT_REFUSAL, null, { timeout: 60000 });
    const refusal = await text(page, '#ideaAbstractRefusal');
    assert.match(refusal, /^The idea has too few words Idea Match can read: 0 distinct words, where at least 5 and at least a quarter are needed .*paste a few sentences in English that describe the research problem, methods and intended outcomes\.$/);
    assert.equal(await page.$eval('#ideaAbstractRefusal', (n) => n.hidden), false);
    assert.equal(await page.$eval('#ideaAbstract', (n) => n.getAttribute('aria-invalid')), 'true');
    // Beside the field, not in the results: no failure card, no Repair AI.
    assert.match(await text(page, '#ideaResults'), /No Idea Match has been run yet\./);
    await tabScreenshot(page, 'idea-match-unreadable-idea');
    await page.type('#ideaAbstract', ' lasers');
    await h.eventually(() => page.$eval('#ideaAbstractRefusal', (n) => n.hidden), true);
    assert.equal(await page.$eval('#ideaAbstract', (n) => n.getAttribute('aria-invalid')), null);
  });

  await t.test('the idea box holds 20,000 characters counted as the program counts them', async () => {
    // Mathematical letters copied from a PDF take two UTF-16 units each, which
    // a maxlength counts; the program counts characters (code points).
    const english = 'Quantum sensing frontiers for secure communication testbeds: quantum sensing and ' +
      'secure communication testbeds at the frontiers of quantum sensing.';
    const idea = (n) => {
      const chars = [...english, ...' \u{1D431}\u{1D432}\u{1D433}'.repeat(n)].slice(0, n);
      chars[n - 1] = '\u{1D431}';
      return chars.join('');
    };
    const codePoints = () => page.$eval('#ideaAbstract', (box) => [...box.value].length);
    // What the box says beside it about a cut insertion; empty when hidden.
    const cutNote = () => page.$eval('#ideaAbstractCut', (n) => (n.hidden ? '' : n.textContent));
    const cut = (n) => 'This box holds at most 20,000 characters: ' + n +
      ' of what you pasted or typed ' + (n === 'the last character' ? 'was' : 'were') + ' left out. Only the text in the box is used.';
    await page.fill('#ideaAbstract', idea(20000));
    assert.equal(await codePoints(), 20000);
    assert.equal(await cutNote(), '');
    assert.ok(await page.$eval('#ideaAbstract', (box) => box.value.length > 30000));
    await page.press('#ideaAbstract', 'End');
    await page.keyboard.type('z');
    assert.equal(await codePoints(), 20000);
    assert.equal(await cutNote(), cut('the last character'));
    const posted = await runAgainstProgram(page);
    assert.equal([...posted.abstract].length, 20000);
    await page.fill('#ideaAbstract', idea(20001));
    assert.equal(await codePoints(), 20000);
    assert.equal(await cutNote(), cut('the last character'));
    // A paste from the clipboard over the whole text.
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: program.url });
    await page.evaluate((text) => navigator.clipboard.writeText(text), idea(25000));
    await page.focus('#ideaAbstract');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+V');
    await h.eventually(cutNote, cut('the last 5,000 characters'));
    assert.equal(await codePoints(), 20000);
    await tabScreenshot(page, 'idea-match-paste-cut');
    // An edit that cuts nothing takes the note away.
    await page.keyboard.press('Backspace');
    assert.equal(await cutNote(), '');
    // One character more is the program's refusal, which says how many fit.
    const tooLong = await page.evaluate(async (a) => {
      const res = await fetch('/api/idea-match', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ abstract: a, useAI: false, aiEngine: 'deterministic' }) });
      return { status: res.status, text: (await res.text()).trim() };
    }, idea(20001));
    assert.deepEqual(tooLong, { status: 409, text: 'abstract is too long; keep the idea to at most 20,000 characters' });
  });

  await t.test('without AI files the deterministic ranking is shown with its one line', async () => {
    await page.fill('#ideaAbstract', 'Quantum sensing networks for secure communication research: we will build entangled sensor ' +
      'testbeds, measure their noise and study secure links between quantum sensing nodes.');
    await page.uncheck('#ideaUseNSFMemory');
    const posted = await runAgainstProgram(page);
    assert.equal(posted.useAI, false);
    assert.equal(posted.aiEngine, 'deterministic');
    assert.equal(posted.localAiScores, undefined);
    await h.eventually(() => page.locator('#ideaResults .ideaCard').count(), 2);
    assert.equal(await text(page, '#ideaResults .ideaRankingNote'),
      'Ranking: deterministic, because the built-in AI is not installed. Use Prepare and test in the built-in AI box, then run again to add the neural ranking.');
    assert.equal(await text(page, '#ideaRunStatus'), 'Completed with the deterministic ranking · full ranked catalog available in 25/50/100-result pages.');
    assert.doesNotMatch(await text(page, '#ideaResultsSummary'), /neural/);
    const titles = await page.$$eval('#ideaResults .ideaCard h3', (hs) => hs.map((x) => x.textContent));
    assert.deepEqual(titles, ['#1 Secure Communication Testbeds', '#2 Quantum Sensing Frontiers']);
    await tabScreenshot(page, 'idea-match-deterministic');
  });

  await t.test('the deterministic ranking chosen explicitly', async () => {
    await page.selectOption('#ideaRanking', 'deterministic');
    // The choice is an input of the reply: the shown one goes.
    await h.eventually(() => page.locator('#ideaResults .ideaCard').count(), 0);
    assert.match(await text(page, '#ideaRunStatus'), /^Idea Match will show the deterministic ranking, as chosen under Ranking\./);
    const posted = await runAgainstProgram(page);
    assert.equal(posted.useAI, false);
    assert.equal(await text(page, '#ideaResults .ideaRankingNote'),
      'Ranking: deterministic, as chosen. Choose “Built-in neural AI + deterministic analysis” under Ranking to add the neural ranking.');
    await page.selectOption('#ideaRanking', 'builtin');
    await page.check('#ideaUseNSFMemory');
    await page.fill('#ideaAbstract', words(15));
  });

  await t.test('grounding needs a validated person with evidence', async () => {
    await page.check('#ideaUseProfile');
    await page.waitForSelector('#modal.show');
    assert.match(await text(page, '#modalContent'), /Faculty validation required for Idea Match/);
    await page.click('#modalContent [data-idea-notice="close"]');
    assert.equal(await runEnabled(page), false);
    assert.equal(await text(page, '#ideaRunStatus'), 'Select a validated faculty member to use researcher-grounded matching.');
    // The program's own roster is listed too; the fixture's people are checked.
    const ours = new Set(['', 'f-fresh', 'f-old', 'f-none', 'f-off']);
    const options = (await page.$$eval('#ideaFaculty option', (os) => os.map((o) => [o.value, o.textContent, o.disabled])))
      .filter(([value]) => ours.has(value));
    assert.deepEqual(options, [
      ['', 'Select faculty member…', false],
      ['f-fresh', 'Ada Stone · Electrical Engineering · QRU', false],
      ['f-old', 'Bo Reyes · Electrical Engineering · QRU · validation required', true],
      ['f-none', 'Cy Park · Electrical Engineering · QRU · validation required', true],
    ]);
    // Even chosen by script, a person validated 31 days ago keeps the run closed.
    await page.evaluate(() => {
      const s = document.getElementById('ideaFaculty');
      s.querySelector('[value="f-old"]').disabled = false;
      s.value = 'f-old';
      s.dispatchEvent(new Event('change'));
    });
    assert.equal(await runEnabled(page), false);
    assert.match(await text(page, '#ideaRunStatus'), /^Faculty validation is required/);
    await page.selectOption('#ideaFaculty', 'f-fresh');
    assert.equal(await runEnabled(page), true);
    assert.equal(await text(page, '#ideaProfileDetail'),
      'Ada Stone · Electrical Engineering · 81/100 evidence confidence · 2 stored publication(s) · 0 active topic(s)');
    await page.uncheck('#ideaUseProfile');
    await h.eventually(() => page.$eval('#ideaFaculty', (s) => s.disabled), true);
  });

  await t.test('a canned reply of 1,000 results: pages, page size and invalidation', async () => {
    let posted = null;
    await page.route('**/api/idea-match', async (route) => {
      posted = route.request().postDataJSON();
      // What a user sees while the program ranks the catalogue, also once a
      // progress poll has brought the earlier run's finished progress.
      await page.waitForSelector('#ideaResults .ideaProgressCard');
      await page.waitForResponse((r) => r.url().endsWith('/api/progress'));
      assert.match(await text(page, '#ideaResults .ideaProgressCard'), /^Catalog analysis · Starting66%/);
      await tabScreenshot(page, 'idea-match-running');
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(cannedReply(1000)) });
    });
    await stubLocalAI(page);
    await page.selectOption('#ideaMaxResults', '100');
    await page.click('#ideaRunBtn');
    await page.waitForSelector('#ideaResults .ideaCard');
    assert.deepEqual(Object.keys(posted.localAiScores).sort(), ['o-open-1', 'o-open-2']);
    assert.equal(posted.localAiEmbedded, 2);
    assert.equal(posted.maxResults, 1000);
    assert.equal(posted.aiEngine, 'builtin');
    assert.match(posted.localAiModel, / v1\.0 · multi-view 384-d inference$/);
    assert.match(await text(page, '#ideaRunStatus'), /^Completed with VERIFIED Built-in Neural AI · 2 multi-view/);
    assert.match(await text(page, '#ideaResults .ideaRankingNote'), /^Ranking: built-in neural AI fused with the deterministic analysis\./);
    assert.equal(await text(page, '#ideaResultsSummary'),
      'Showing 1–100 of 1000 ranked results · 3 strong/excellent · 1000 open · 1000 deeply analyzed · VERIFIED multi-view neural AI · 1000 opportunities');

    const first = page.locator('#ideaResults .ideaCard').first();
    await h.eventuallyMatches(() => first.getAttribute('class'), /band-excellent/);
    await h.eventually(() => first.locator('.ideaKind').textContent(), 'Direct match');
    const dims = await first.locator('.ideaDim').evaluateAll((ds) => ds.map((d) => d.className));
    assert.deepEqual(dims, ['ideaDim high', 'ideaDim', 'ideaDim low', 'ideaDim', 'ideaDim high', 'ideaDim', 'ideaDim low', 'ideaDim high']);
    await h.eventuallyMatches(() => first.textContent(), /Historical Program Memory · \+4 pts/);
    await h.eventually(() => first.locator('.ideaMapRow').count(), 1);
    // "Official source" only for http(s) links.
    await h.eventually(() => first.locator('a', { hasText: 'Official source' }).count(), 1);
    await h.eventually(() => page.locator('#ideaResults .ideaCard').nth(1).locator('text=Official source').count(), 0);
    await tabScreenshot(page, 'idea-match-results-light');
    await page.evaluate(() => setTheme('dark'));
    await tabScreenshot(page, 'idea-match-results-dark');
    await page.evaluate(() => setTheme('light'));

    const pager = page.locator('#ideaResults .ideaPager').first();
    for (let i = 0; i < 9; i++) await pager.locator('button', { hasText: 'Next' }).click();
    await h.eventuallyMatches(() => pager.textContent(), /Ranked 901–1000 of 1000 returned results · page 10 of 10/);
    await h.eventually(() => pager.locator('button', { hasText: 'Next' }).isDisabled(), true);

    await page.selectOption('#ideaMaxResults', '50');
    await h.eventually(() => page.locator('#ideaResults .ideaCard').count(), 50);
    await page.fill('#ideaAbstract', words(16));
    await h.eventually(() => page.locator('#ideaResults .ideaCard').count(), 0);
    assert.match(await text(page, '#ideaResults'), /No Idea Match has been run yet\./);
  });

  await t.test('an AI that leaves an opportunity unscored gives way to the deterministic ranking', async () => {
    let posted = null;
    await page.unroute('**/api/idea-match');
    await page.route('**/api/idea-match', (route) => {
      posted = route.request().postDataJSON();
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ...cannedReply(3), aiAssisted: false, aiEngine: '' }) });
    });
    await page.evaluate(() => {
      globalThis.localAIScoresForIdea = async () => ({ scores: { 'o-open-1': 40 }, signals: {} });
    });
    await page.click('#ideaRunBtn');
    await page.waitForSelector('#ideaResults .ideaRankingNote');
    assert.equal(posted.useAI, false);
    assert.match(await text(page, '#ideaResults .ideaRankingNote'),
      /^Ranking: deterministic, because the built-in AI failed \(Built-in Neural AI produced semantic scores for 1 of 2 open opportunities\. .*\)\. Use Repair AI/);
  });

  await t.test('a run refused by the program shows its text with Repair AI', async () => {
    await stubLocalAI(page);
    await page.unroute('**/api/idea-match');
    await page.route('**/api/idea-match', (route) => route.fulfill({ status: 409, contentType: 'text/plain',
      body: 'Built-in Neural AI returned incomplete coverage: 1 of 2 open opportunities are missing neural scores\n' }));
    await page.click('#ideaRunBtn');
    await page.waitForSelector('#ideaResults .ideaFailure');
    const shown = await text(page, '#ideaResults');
    assert.match(shown, /Idea Match could not run with Built-in Neural AI\./);
    assert.match(shown, /1 of 2 open opportunities are missing neural scores/);
    await h.eventually(() => page.locator('#ideaResults button', { hasText: 'Repair AI' }).count(), 1);
  });

  await t.test('a cancelled run says so, without Repair AI', async () => {
    await page.unroute('**/api/idea-match');
    await page.route('**/api/idea-match', (route) => route.fulfill({ status: 409, contentType: 'text/plain', body: 'Idea Match cancelled\n' }));
    await page.click('#ideaRunBtn');
    await page.waitForFunction(() => /cancelled/.test(document.getElementById('ideaResults').textContent));
    assert.equal(await text(page, '#ideaResults'), 'Idea Match was cancelled.Idea Match cancelled');
    await h.eventually(() => page.evaluate(() => IDEA_MATCH_PROGRESS.stage), 'Idea Match cancelled');
  });

  assert.deepEqual(errors, []);
});

test('Funded Project Discovery with and without an index', { skip }, async (t) => {
  const dir = h.tempDir('orvanta-discovery-');
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const env = { ORVANTA_FUNDING_INTELLIGENCE_DIR: dir };
  const { program, browser } = await startWorldSession(t, { state: fixtureState(), env });
  const { page, errors } = await openTab(browser, program.url);

  await h.eventually(() => page.$eval('#ideaViewHistoryBtn', (b) => b.disabled), true);
  await page.evaluate(() => setIdeaWorkspaceView('history'));
  await h.eventually(() => page.$eval('#fundedDiscoveryView', (v) => v.hidden), true);
  assert.match(await text(page, '#fundedDiscoveryGate'), /^Funded Project Discovery unavailable/);

  execFileSync(indexWriterPath, [dir]);
  await page.evaluate(() => load());
  await page.waitForFunction(() => !document.getElementById('ideaViewHistoryBtn').disabled);
  await page.click('#ideaViewHistoryBtn');
  await page.waitForSelector('#fundedDiscoveryView:not([hidden])');
  assert.match(await text(page, '#fundedDiscoveryGate'), /Historical discovery index ready 4 funded projects/);
  assert.equal(await text(page, '#fundedDiscoveryIndexBadge'), '4 projects indexed');
  await page.fill('#fundedDiscoveryIdea', 'qu');
  await h.eventually(() => page.$eval('#fundedDiscoveryRunBtn', (b) => b.disabled), true);
  // 20,000 characters of two UTF-16 units each fit the box whole.
  const astral = 'quantum sensor arrays ' + '\u{1D431}'.repeat(20000 - 22);
  await page.fill('#fundedDiscoveryIdea', astral + '\u{1D432}\u{1D433}');
  assert.equal(await page.$eval('#fundedDiscoveryIdea', (box) => [...box.value].length), 20000);
  assert.equal(await text(page, '#fundedDiscoveryIdeaCut'),
    'This box holds at most 20,000 characters: the last 2 characters of what you pasted or typed were left out. Only the text in the box is used.');
  await page.fill('#fundedDiscoveryIdea', 'quantum sensor arrays');
  assert.ok(await page.isHidden('#fundedDiscoveryIdeaCut'));
  await page.click('#fundedDiscoveryRunBtn');
  await page.waitForSelector('#fundedDiscoveryResults .discoveryCard');
  const cards = await page.$$eval('#fundedDiscoveryResults .discoveryCard h3', (hs) => hs.map((x) => x.textContent));
  assert.equal(cards[0], 'Quantum sensor networks for coastal monitoring');
  assert.ok(!cards.includes('Coral reef acoustics'));
  assert.match(await text(page, '#fundedDiscoveryResults'), /Historical program signal: Quantum Leap · Coastlines and People/);
  await h.eventually(() => page.locator('#fundedDiscoveryResults a', { hasText: 'Official project ↗' }).count(), 1);
  await h.eventually(() => page.$eval('#fundedDiscoveryProgramPanel', (p) => p.hidden), false);
  const signals = await page.$$eval('#fundedDiscoveryProgramSignals .discoverySignal b', (bs) => bs.map((b) => b.textContent));
  assert.ok(signals.includes('Quantum Leap'), signals.join());
  assert.match(await text(page, '#fundedDiscoveryRunStatus'), /^Historical discovery complete · \d+ ms local search · 3 similar projects returned\.$/);
  await h.saveScreenshot(page, 'idea-discovery');

  // A refused search shows the program's text; the next search drops it.
  await page.route('**/api/funded-project-discovery', (route) => route.fulfill({ status: 500, body: ' index went away \n' }));
  await page.click('#fundedDiscoveryRunBtn');
  await page.waitForSelector('#fundedDiscoveryResults .ideaFailure');
  assert.equal(await text(page, '#fundedDiscoveryRunStatus'), 'Historical discovery failed: index went away');
  assert.equal(await text(page, '#fundedDiscoveryResults'), 'Funded Project Discovery could not run.index went away');
  await h.eventually(() => page.$eval('#fundedDiscoveryProgramPanel', (p) => p.hidden), true);
  assert.deepEqual(errors, []);
});
