'use strict';
// The page side of the built-in AI in Chromium over 1,000 open opportunities
// with the tiny test model: a cold run (every opportunity embedded, two per
// worker request, cache writes) and warm runs (cache hits only) of
// localAIScoresForIdea, which is what an idea match does before it sends its
// request. Not part of the test run; the warm run should stay under 1 s.
//
//   bash scripts/node.sh node bench/page_local_ai.js [BUILD_DIR] [ROUNDS]
//
// BUILD_DIR (default build-bench) needs tests/local_ai_web_host; tests/web needs
// its node_modules (scripts/install-deps.sh).

const path = require('node:path');

const buildDir = path.resolve(process.argv[2] || 'build-bench');
process.env.ORVANTA_BUILD_DIR = buildDir;
const rounds = Number(process.argv[3] || 5);
const h = require('../tests/web/harness.js');
const { startLocalAIHost } = require('../tests/web/local_ai_host.js');

const OPPORTUNITIES = 1000;
const IDEA =
  'We develop secure voice fraud detection models that analyze call data in real time. ' +
  'The framework measures behavior signals and evaluates classifiers on a new data set. ' +
  'Outreach workshops bring the results to the public.';

// Opportunities of differing lengths, some with long synopses to sample.
function opportunities() {
  return Array.from({ length: OPPORTUNITIES }, (_, i) => ({
    id: 'bench-' + i,
    title: 'Secure data models for voice fraud research ' + i,
    sponsor: i % 2 ? 'NSF' : 'NIH',
    number: 'B-' + i,
    opportunityType: 'Grant',
    directorate: 'CISE',
    synopsis: ('Research on secure voice data and fraud models number ' + i + '. ').repeat(5 + (i % 40)),
    eligibility: 'Universities and colleges.',
  }));
}

// One timed localAIScoresForIdea in the page, with the embedding requests it made.
function timeScores(page) {
  return page.evaluate(async (idea) => {
    window.embedRequests = 0;
    const t0 = performance.now();
    const { scores } = await localAIScoresForIdea(idea);
    return { ms: performance.now() - t0, scored: Object.keys(scores).length, requests: window.embedRequests };
  }, IDEA);
}

function countEmbedRequests() {
  window.embedRequests = 0;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && message.type === 'embed') window.embedRequests++;
    return post.call(this, message, ...rest);
  };
}

async function main() {
  const server = await startLocalAIHost();
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(600000);
    await page.addInitScript(countEmbedRequests);
    await page.goto(server.url + '/');
    await page.waitForFunction(() => typeof localAIScoresForIdea === 'function' && DATA.state);
    await page.evaluate(() => prepareLocalAI().then(() => verifyLocalAIInference()));
    await page.evaluate((list) => {
      DATA.state.opportunities = list;
    }, opportunities());
    const cold = await timeScores(page);
    console.log(
      `cold: ${cold.ms.toFixed(0).padStart(6)} ms  ${cold.scored} scored, ${cold.requests} embedding requests`
    );
    // Cache writes are not awaited; let them land before the warm runs.
    await page.waitForTimeout(1000);
    const warm = [];
    for (let i = 0; i < rounds; i++) warm.push(await timeScores(page));
    const ms = warm.map((r) => r.ms).sort((a, b) => a - b);
    console.log(
      `warm: min ${ms[0].toFixed(0)} ms  median ${ms[Math.floor(ms.length / 2)].toFixed(0)} ms  ` +
        `(${warm[0].scored} scored, ${warm[0].requests} embedding request: the idea's three views)`
    );
    console.log('target: warm run under 1000 ms (median)');
  } finally {
    await browser.close();
    server.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
