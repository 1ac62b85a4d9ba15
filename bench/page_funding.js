'use strict';
// How long the Funded Projects tab takes to draw in Chromium: the sponsor
// view over 3,000 NSF/NIH awards and the workbook view over the summary of a
// 100,000-row workbook (with its 12,000 award records in the ledger). Not
// part of the test run; the target is under 300 ms for each view.
//
//   bash scripts/node.sh node bench/page_funding.js [BUILD_DIR] [ROUNDS]
//
// The program runs with an empty state and outside services at a closed
// local port; the synthetic state is put into the page, indexed, and the
// tab drawn with renderFundingWorkspace, forcing layout before the clock
// stops.

const path = require('node:path');

const buildDir = path.resolve(process.argv[2] || 'build-bench');
process.env.ORVANTA_BUILD_DIR = buildDir;
const rounds = Number(process.argv[3] || 7);
const h = require('../tests/web/harness.js');
const { startProgram } = require('../tests/web/program.js');

const DEPARTMENTS = 12;
const PEOPLE = 600;
const SPONSOR_AWARDS = 3000;
const WORKBOOK_ROWS = 100000;
const WORKBOOK_AWARDS = 12000;
const UNITS = 420;
const YEARS = [2023, 2024, 2025, 2026, 2027];

function syntheticState() {
  const departments = Array.from({ length: DEPARTMENTS }, (_, i) => ({ id: 'd' + i, collegeId: 'eng', name: 'Department ' + i + ' Engineering' }));
  departments[3].name = 'Computer Science';
  const faculty = Array.from({ length: PEOPLE }, (_, i) => ({ id: 'f' + i, name: 'Person ' + i, collegeId: 'eng', departmentId: 'd' + (i % DEPARTMENTS) }));
  const person = (i) => ({ facultyId: 'f' + (i % PEOPLE), facultyName: 'Person ' + (i % PEOPLE), role: 'PI', confidence: 90 });
  const sponsor = Array.from({ length: SPONSOR_AWARDS }, (_, i) => {
    const nsf = i % 3 !== 0;
    const year = 2012 + (i % 15);
    return {
      id: 'sp' + i, title: 'Sponsor award ' + i + ' on topic ' + (i % 97), source: nsf ? 'NSF Award Search' : 'NIH RePORTER',
      sponsor: nsf ? 'National Science Foundation' : 'NIH', institutionId: 'qru', awardNumber: String(2000000 + i),
      awardAmount: 50000 + (i % 40) * 25000, startDate: year + '-0' + (1 + (i % 9)) + '-01', endDate: year + 4 + '-06-30',
      status: i % 5 ? 'Active' : 'Completed', faculty: [person(i), { ...person(i + 7), role: 'Co-PI' }],
    };
  });
  const workbookRecords = Array.from({ length: WORKBOOK_AWARDS }, (_, i) => ({
    id: 'spa' + i, title: i % 10 ? 'Workbook award ' + i : 'Sponsor award ' + i + ' on topic ' + (i % 97), source: 'QRU SPA Workbook',
    atQru: true, awardNumber: i % 7 ? 'AWD-' + i : String(2000000 + i), attributedAmount: 20000 + (i % 50) * 1000,
    fiscalAmounts: [{ fiscalYear: YEARS[i % YEARS.length], amount: 20000 + (i % 50) * 1000 }], faculty: [person(i)],
  }));
  const rowsPerCell = Math.round(WORKBOOK_ROWS / (UNITS * YEARS.length));
  const costCenters = YEARS.flatMap((fiscalYear) => Array.from({ length: UNITS }, (_, u) => ({
    fiscalYear, hierarchy: 'Hierarchy ' + (u % 14), costCenterId: 'CC' + (10000 + u), costCenter: 'Unit ' + u, spaUnitId: 'unit-' + u,
    departmentId: u < DEPARTMENTS ? 'd' + u : undefined, rows: rowsPerCell, new: 1000 * (u + 1), continuing: 500 * (u + 1), total: 1500 * (u + 1),
  })));
  const fiscalYears = YEARS.map((fiscalYear) => ({ fiscalYear, label: String(fiscalYear), rows: WORKBOOK_ROWS / YEARS.length,
    total: 4e7, new: 3e7, continuing: 1e7, engineeringTotal: 1.2e7 }));
  const topSponsors = Array.from({ length: 60 }, (_, i) => ({ sponsor: 'Sponsor ' + i, rows: 1000 - i, awards: 200 - i, total: 1e6 * (60 - i) }));
  return {
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering' }],
    departments, faculty,
    fundedProjects: [...sponsor, ...workbookRecords],
    lastFundedProjectRefresh: new Date().toISOString(),
    spaWorkbook: {
      imported: true, fileName: 'bench.xlsx', sha256: 'ab'.repeat(32), importedAt: new Date().toISOString(), rows: WORKBOOK_ROWS,
      awardCount: WORKBOOK_AWARDS, fiscalYears, costCenters, topSponsors, total: 2e8, engineeringTotal: 6e7, engineeringRows: 30000,
      engineeringAwardCount: 3000, engineeringInvestigatorCount: 400, latestFiscalYear: 2027, latestFiscalLabel: '2027 YTD',
      validationStatus: 'VALIDATED', validationChecks: ['All tabs validated'],
    },
  };
}

// Each view drawn `rounds` times; milliseconds per draw.
async function timeViews(page, rounds) {
  return page.evaluate((rounds) => {
    const out = { sponsor: [], spa: [] };
    for (let i = 0; i < rounds; i++) {
      for (const view of ['sponsor', 'spa']) {
        FUNDING_VIEW = view;
        const t0 = performance.now();
        renderFundingWorkspace();
        void document.body.offsetHeight;
        out[view].push(performance.now() - t0);
      }
    }
    return out;
  }, rounds);
}

function summary(label, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `${label.padEnd(8)} min ${sorted[0].toFixed(0).padStart(5)} ms   median ${median.toFixed(0).padStart(5)} ms`;
}

async function main() {
  const program = await startProgram();
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    page.setDefaultTimeout(120000);
    await page.route('**/api/qru-spa-search?**', (route) =>
      route.fulfill({ contentType: 'application/json', body: '{"total":0,"rows":[],"matchedTotal":0,"matchedNew":0,"matchedContinuing":0}' }));
    await page.goto(program.url + '/');
    await page.waitForFunction(() => globalThis.DATA && DATA.state);
    await page.click('button[data-tab="funded-projects"]');
    const indexMs = await page.evaluate((state) => {
      // No state reload may replace the synthetic state while it is timed.
      globalThis.load = async () => {};
      DATA.state = state;
      const t0 = performance.now();
      indexData();
      return performance.now() - t0;
    }, syntheticState());
    console.log(`state: ${SPONSOR_AWARDS} NSF/NIH awards, ${WORKBOOK_AWARDS} workbook records, summary of ${WORKBOOK_ROWS} rows ` +
      `(${UNITS} units x ${YEARS.length} years); indexData ${indexMs.toFixed(0)} ms`);
    await timeViews(page, 1); // warm-up
    const runs = await timeViews(page, rounds);
    const drawn = await page.evaluate(() => ({
      cards: document.querySelectorAll('#fundList .fundCard').length,
      count: document.getElementById('fundCount').textContent,
      units: document.querySelectorAll('#spaAllUnitsRows tr').length,
      picker: document.querySelectorAll('#spaCmpPicker input').length,
      reconcile: document.getElementById('spaReconcile').textContent,
    }));
    if (drawn.cards !== 120 || drawn.units !== UNITS + 1) throw new Error('the synthetic state was not drawn: ' + JSON.stringify(drawn));
    console.log(`drawn: ${drawn.cards} cards (${drawn.count}), ${drawn.units} unit rows, ${drawn.picker} comparison entities`);
    console.log(drawn.reconcile);
    console.log(summary('sponsor', runs.sponsor));
    console.log(summary('workbook', runs.spa));
    console.log('target: each view under 300 ms (median)');
  } finally {
    await browser.close();
    await program.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
