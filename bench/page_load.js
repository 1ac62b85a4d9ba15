'use strict';
// How long the page takes to show a large state in Chromium: the first open
// after a fresh start of the program (the one a user sees: the program opens
// the browser as it starts), a later open, the steps of one full load (the
// fetch of /api/state with its parse, indexData, renderAll), the reload after
// an edit, and the reloads of an idle page, which name the state they hold and
// get 304 while nothing changed: their time and the longest task they cost
// the page. Each round starts the program afresh. Not part of the test run;
// the targets are the first open's data shown within 2 s, a later open's
// within 1.5 s and no task over 50 ms in an idle reload.
//
//   bash scripts/node.sh node bench/page_load.js [BUILD_DIR] [ROUNDS] [STATE]
//
// BUILD_DIR (default build-bench) needs the program and bench/bench_json_state
// (configure with -DORVANTA_BENCH=ON), which writes the state served. STATE
// "matched" (the default) is a college after a matching run: 209 people,
// 2,100 opportunities matched to 70 people each, 500 signals and 1,000 awards,
// about 80 MB, all of it in the reply. STATE "large" is the benchmarks'
// common synthetic state: 2,000 people with 30 publications, 6,000
// opportunities with 20 matches, 1,000 signals and 5,000 awards (110 MB; its
// people are in no department of the state, so the reply leaves their matches
// out). Outside services point at a closed local port.
//
// The first open ("first") begins when the program would open the browser:
// 500 ms after it listens (its runtime file appears then). The open time is
// split by the browser's own timings: "start" from opening
// to the state request sent (the page's download, parse and start-up),
// "wait" from the request to the reply's first byte (the program), "body"
// to its last byte, and "draw" from there to the data shown (the first
// drawing; the page parses the reply as it arrives, so the parse falls in
// "body").

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const buildDir = path.resolve(process.argv[2] || 'build-bench');
process.env.ORVANTA_BUILD_DIR = buildDir;
const rounds = Number(process.argv[3] || 5);
const stateKind = process.argv[4] || 'matched';
const DUMP_OPTIONS = { matched: '--dump-matched=', large: '--dump=' };
if (!DUMP_OPTIONS[stateKind]) throw new Error('STATE is "matched" or "large", not ' + stateKind);
const h = require('../tests/web/harness.js');
const { startProgram } = require('../tests/web/program.js');

// One full load inside the page, step by step.
async function timeLoad(page) {
  return page.evaluate(async () => {
    const t0 = performance.now();
    const res = await fetch('/api/state', { cache: 'no-store' });
    // As the page reads it (a build from before the page read replies as
    // they arrive has res.json() only).
    const reply = await (typeof readJSONReply === 'function' ? readJSONReply(res) : res.json());
    const t1 = performance.now();
    DATA = reply;
    indexData();
    const t2 = performance.now();
    renderAll();
    const t3 = performance.now();
    return { fetchParse: t1 - t0, indexData: t2 - t1, renderAll: t3 - t2 };
  });
}

// One idle reload (the 60-second timer's) and the longest task it caused.
async function timeIdleReload(page) {
  return page.evaluate(async () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: 'longtask' });
    const t0 = performance.now();
    await idleReload();
    const t1 = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 100));
    observer.disconnect();
    return { idleReload: t1 - t0, longestTask: Math.max(0, ...tasks) };
  });
}

// The steps of the open, from the browser's timings of the document and the
// state request (the first one the page made), in ms since the navigation
// started; shown is when the data was seen drawn.
async function openSteps(page, shown) {
  return page.evaluate((shownAt) => {
    const state = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/api/state'));
    return {
      start: state.requestStart,
      wait: state.responseStart - state.requestStart,
      body: state.responseEnd - state.responseStart,
      draw: shownAt - state.responseEnd,
    };
  }, shown);
}

// From opening the page to its data drawn (load() draws right after it sets
// DATA, in the same task).
async function timeOpen(page, url) {
  const t0 = Date.now();
  await page.goto(url + '/');
  const shown = await page.waitForFunction(() => DATA.state && DATA.state.opportunities.length > 0 && performance.now(), null, { polling: 'raf' });
  const open = Date.now() - t0;
  return { open, ...(await openSteps(page, await shown.jsonValue())) };
}

// One edit as the page makes it (the strong-match threshold), then the
// reload that follows it, from the edit's answer to the data drawn.
async function timeEditReload(page, value) {
  return page.evaluate(async (value) => {
    const saved = await fetch('/api/match-threshold', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ value }),
    });
    if (!saved.ok) throw new Error('edit refused: ' + saved.status);
    const t0 = performance.now();
    await load();
    return { editReload: performance.now() - t0 };
  }, value);
}

// As the program waits before it opens the browser.
const BROWSER_DELAY_MS = 500;

function summary(runs, key) {
  const values = runs.map((r) => r[key]).sort((a, b) => a - b);
  const median = values[Math.floor(values.length / 2)];
  return `${key.padEnd(10)} min ${values[0].toFixed(0).padStart(6)} ms   median ${median.toFixed(0).padStart(6)} ms`;
}

async function main() {
  const work = h.tempDir('orvanta-page-bench-');
  const stateFile = path.join(work, 'state.json');
  execFileSync(path.join(buildDir, 'bench', 'bench_json_state'), [DUMP_OPTIONS[stateKind] + stateFile]);
  console.log(`state file: ${(fs.statSync(stateFile).size / 1e6).toFixed(0)} MB`);
  const browser = await h.launchBrowser();
  let bytes = 0;
  try {
    const runs = [];
    // One tab throughout, emptied between opens: two copies of a large state
    // crowd one renderer, and a new tab's window makes the browser load its
    // own interface pages (the address bar's) beside the page measured.
    const page = await browser.newPage();
    page.setDefaultTimeout(120000);
    for (let i = 0; i < rounds; i++) {
      await page.goto('about:blank');
      const program = await startProgram({ stateFile });
      try {
        await new Promise((resolve) => setTimeout(resolve, BROWSER_DELAY_MS));
        const first = await timeOpen(page, program.url);
        await page.goto('about:blank');
        const opened = await timeOpen(page, program.url);
        runs.push({
          first: first.open,
          firstWait: first.wait,
          ...opened,
          ...(await timeIdleReload(page)),
          ...(await timeLoad(page)),
          ...(await timeEditReload(page, 50 + i)),
        });
        bytes = await page.evaluate(async () => (await (await fetch('/api/state')).text()).length);
      } finally {
        await page.goto('about:blank');
        await program.stop();
      }
    }
    console.log(`state reply: ${(bytes / 1e6).toFixed(0)} MB of JSON; load average ${os.loadavg()[0].toFixed(1)}`);
    const keys = ['first', 'firstWait', 'open', 'start', 'wait', 'body', 'draw', 'fetchParse', 'indexData', 'renderAll',
      'editReload', 'idleReload', 'longestTask'];
    for (const key of keys) console.log(summary(runs, key));
    console.log('targets: first open under 2000 ms; later opens under 1500 ms; idle reload: no task over 50 ms');
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
