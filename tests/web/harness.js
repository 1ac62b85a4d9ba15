'use strict';
// The browser test harness: Debian's chromium driven by playwright-core,
// headless with a fresh profile, programs of the build tree started as child
// processes, and screenshots saved into the build tree.

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const assert = require('node:assert/strict');
const util = require('node:util');
const { chromium } = require('playwright-core');

const repoRoot = path.resolve(__dirname, '..', '..');
// The build tree whose programs the tests run (scripts/test.sh sets it).
const buildDir = path.resolve(process.env.ORVANTA_BUILD_DIR || path.join(repoRoot, 'build-test'));
const screenshotDir = path.join(buildDir, 'web-screenshots');
const chromiumPath = process.env.ORVANTA_CHROMIUM || '/usr/bin/chromium';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--lang=en-US',
];

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A headless Chromium with a fresh, empty profile folder (its
// --user-data-dir), removed again by close().
async function launchBrowser() {
  const profile = tempDir('orvanta-chromium-');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_ARGS,
    locale: 'en-US',
    viewport: { width: 1280, height: 800 },
  });
  return {
    context,
    async newPage() {
      return context.pages()[0] || context.newPage();
    },
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Starts a program of the build tree that prints its base URL as its first
// line; resolves with that URL and a stop function. With input, the test can
// write to the program's standard input (child.stdin).
function startServer(program, args, { timeoutMs = 60000, input = false } = {}) {
  const child = spawn(program, args, { stdio: [input ? 'pipe' : 'ignore', 'pipe', 'inherit'] });
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`${program} printed no URL within ${timeoutMs} ms`));
    }, timeoutMs);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`${program} ended early with ${code}`)));
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve({ url: line.trim(), stop, child });
    });
  });
}

// Polls check() until it returns a truthy value or the time runs out.
async function waitFor(check, { timeoutMs = 30000, intervalMs = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Reads until ok(value) holds or the time runs out; returns the last value read.
async function readUntil(read, ok, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (ok(value) || Date.now() >= end) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Reads what the page shows until it equals the expected value (deeply), then
// asserts it, so the failure names the last value seen. The page redraws after
// its own requests return: a check made right after a click or a server-side
// change can see the moment before, above all on a loaded machine.
async function eventually(read, expected, { timeoutMs = 30000, what = 'the page' } = {}) {
  const last = await readUntil(read, (v) => util.isDeepStrictEqual(v, expected), timeoutMs);
  assert.deepStrictEqual(last, expected, what);
}

// The same wait for a text that must match (or, with not, must not match) a
// pattern.
async function eventuallyMatches(read, pattern, { timeoutMs = 30000, what, not = false } = {}) {
  const last = await readUntil(read, (v) => pattern.test(v) !== not, timeoutMs);
  if (not) assert.doesNotMatch(last, pattern, what);
  else assert.match(last, pattern, what);
}

// Types text into a field one character at a time, each with its input
// event, all inside one task of the page: a loaded machine cannot stretch the
// gaps between the keystrokes past a search's pause.
async function typeInOneTask(page, selector, text) {
  await page.evaluate(([selector, text]) => {
    const box = document.querySelector(selector);
    box.focus();
    for (const ch of text) {
      box.value += ch;
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }, [selector, text]);
}

// Saves what the page (whole, unless fullPage is false) or a locator shows
// as build-tree/web-screenshots/NAME.png.
async function saveScreenshot(page, name, { fullPage = true } = {}) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  const file = path.join(screenshotDir, `${name}.png`);
  // A full-page screenshot of a busy page on a busy machine takes a while.
  await page.screenshot({ path: file, timeout: 120000, ...(page.mainFrame ? { fullPage } : {}) });
  return file;
}

// The local calendar date n days from today, as YYYY-MM-DD.
function isoInDays(n) {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
}

// Collects a page's script errors and its dialog texts; every dialog is
// accepted.
function watchPage(page) {
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    d.accept().catch(() => {}); // the page may close first
  });
  return { errors, dialogs };
}

// A page whose requests never leave 127.0.0.1 (site icons point at real
// sites), watched as above.
async function openLocalPage(browser, options = {}) {
  const page = await browser.newPage(options);
  // Several browsers and programs run at once; a full-page screenshot or a
  // first paint, or a sanitized program's download, may take a while on a
  // busy machine: a wait ends as soon as its condition holds.
  page.setDefaultTimeout(90000);
  await page.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
  return { page, ...watchPage(page) };
}

// Debian's python3, which builds and reads workbooks for some tests.
const PYTHON = '/usr/bin/python3';

// Whether that python3 can import the module (python3-openpyxl: "openpyxl").
function pythonHas(module) {
  try {
    execFileSync(PYTHON, ['-c', 'import ' + module], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// The program's reply to a routed request, asked without the page's tag: a
// test that changes the state it shows needs a whole state, never a 304.
function fetchWhole(route) {
  const headers = { ...route.request().headers() };
  delete headers['if-none-match'];
  return route.fetch({ headers });
}

// Shows the page its state with change(state) applied.
async function changeStateReplies(page, change) {
  await page.route('**/api/state', async (route) => {
    const reply = await fetchWhole(route);
    const body = await reply.json();
    change(body.state);
    await route.fulfill({ response: reply, json: body });
  });
}

module.exports = {
  PYTHON,
  changeStateReplies,
  fetchWhole,
  pythonHas,
  isoInDays,
  openLocalPage,
  buildDir,
  repoRoot,
  launchBrowser,
  saveScreenshot,
  startServer,
  tempDir,
  typeInOneTask,
  waitFor,
  eventually,
  eventuallyMatches,
  watchPage,
};
