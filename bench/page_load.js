'use strict';
// How long the page takes to show a large state in Chromium: from opening the
// page to its data drawn, the steps of one full load (the fetch of /api/state
// with its parse, indexData, renderAll), and the reloads of an idle page,
// which name the state they hold and get 304 while nothing changed: their
// time and the longest task they cost the page. Not part of the test run;
// the targets are the data shown within 1.5 s and no task over 50 ms in an
// idle reload.
//
//   bash scripts/node.sh node bench/page_load.js [BUILD_DIR] [ROUNDS]
//
// BUILD_DIR (default build) needs the program and bench/bench_json_state
// (configure with -DORVANTA_BENCH=ON), whose synthetic state is served: 2,000
// people with 30 publications, 6,000 opportunities with 20 matches, 1,000
// signals and 5,000 awards. Outside services point at a closed local port.

const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const buildDir = path.resolve(process.argv[2] || 'build');
process.env.ORVANTA_BUILD_DIR = buildDir;
const rounds = Number(process.argv[3] || 5);
const h = require('../tests/web/harness.js');
const { startProgram } = require('../tests/web/program.js');

// One full load inside the page, step by step.
async function timeLoad(page) {
  return page.evaluate(async () => {
    const t0 = performance.now();
    const reply = await (await fetch('/api/state', { cache: 'no-store' })).json();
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

// From opening the page to its data drawn (load() draws right after it sets
// DATA, in the same task).
async function timeOpen(browser, url) {
  const page = await browser.newPage();
  page.setDefaultTimeout(120000);
  const t0 = Date.now();
  await page.goto(url + '/');
  await page.waitForFunction(() => DATA.state && DATA.state.opportunities.length > 0);
  const open = Date.now() - t0;
  return { page, open };
}

function summary(runs, key) {
  const values = runs.map((r) => r[key]).sort((a, b) => a - b);
  const median = values[Math.floor(values.length / 2)];
  return `${key.padEnd(10)} min ${values[0].toFixed(0).padStart(6)} ms   median ${median.toFixed(0).padStart(6)} ms`;
}

async function main() {
  const work = h.tempDir('orvanta-page-bench-');
  const stateFile = path.join(work, 'state.json');
  execFileSync(path.join(buildDir, 'bench', 'bench_json_state'), ['--dump=' + stateFile]);
  console.log(`state file: ${(fs.statSync(stateFile).size / 1e6).toFixed(0)} MB`);
  const program = await startProgram({ stateFile });
  const browser = await h.launchBrowser();
  try {
    const runs = [];
    let page = null;
    for (let i = 0; i < rounds; i++) {
      // One page at a time: two copies of a large state crowd one renderer.
      if (page) await page.close();
      const opened = await timeOpen(browser, program.url);
      page = opened.page;
      runs.push({ open: opened.open, ...(await timeIdleReload(page)), ...(await timeLoad(page)) });
    }
    const bytes = await page.evaluate(async () => (await (await fetch('/api/state')).text()).length);
    console.log(`state reply: ${(bytes / 1e6).toFixed(0)} MB of JSON`);
    for (const key of ['open', 'fetchParse', 'indexData', 'renderAll', 'idleReload', 'longestTask']) {
      console.log(summary(runs, key));
    }
    console.log('targets: open under 1500 ms; idle reload: no task over 50 ms');
  } finally {
    await browser.close();
    await program.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
