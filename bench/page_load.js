'use strict';
// How long the page takes to load a large state in Chromium: the fetch of
// /api/state with its parse, indexData and renderAll, and the whole load().
// Not part of the test run; the target is under 1.5 s for the whole load.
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

// One timed load inside the page, step by step, then load() as a whole.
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
    await load();
    const t4 = performance.now();
    return { fetchParse: t1 - t0, indexData: t2 - t1, renderAll: t3 - t2, load: t4 - t3 };
  });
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
    const page = await browser.newPage();
    page.setDefaultTimeout(120000);
    await page.goto(program.url + '/');
    await page.waitForFunction(() => DATA.state && DATA.state.opportunities.length > 0);
    const bytes = await page.evaluate(async () => (await (await fetch('/api/state')).text()).length);
    console.log(`state reply: ${(bytes / 1e6).toFixed(0)} MB of JSON`);
    const runs = [];
    for (let i = 0; i < rounds; i++) runs.push(await timeLoad(page));
    for (const key of ['fetchParse', 'indexData', 'renderAll', 'load']) console.log(summary(runs, key));
    console.log(`target: load under 1500 ms (median)`);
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
