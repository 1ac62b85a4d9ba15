'use strict';
// Starts a copy of the built program for page tests: in its own temp folder
// (the data folder sits beside the executable), without opening a browser,
// with every outside service pointed at the given origins (default: a closed
// local port, so nothing reaches the Internet). The base URL comes from the
// program's runtime file.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const programPath = path.join(h.buildDir, 'orvanta');
const fakeWorldPath = path.join(h.buildDir, 'tests', 'fake_world_server');
const SERVICE_NAMES = [
  'GRANTS_API', 'GRANTS_WEB', 'GRANTS_EXTRACTS', 'NSF_WEB', 'NSF_AWARDS_API', 'NIH_REPORTER_API',
  'NIH_REPORTER_WEB', 'OPENALEX', 'CROSSREF', 'OPENAI', 'MODEL_HUB', 'PACKAGE_CDN', 'CONNECT_TEST',
  'DARPA', 'ONR', 'ARPA_E', 'DOE_SCIENCE', 'NASA_NSPIRES', 'IARPA', 'SIMONS', 'SLOAN', 'SCHMIDT',
  'MOORE', 'RWJF', 'KNIGHT', 'AMAZON_SCIENCE', 'MICROSOFT', 'GOOGLE_RESEARCH', 'META_AI', 'NVIDIA',
  'BOR_BOARD', 'BOR_ALLIANCE', 'BOR_NASA_EPSCOR', 'QRU_WEB', 'QRU_BARE', 'QRU_ENGINEERING',
  'QRU_DMAE',
];
const CLOSED_ORIGIN = 'http://127.0.0.1:9';

// services: { NAME: origin } for the services a test fakes; state: a state
// record, or stateFile: a state file, to start from; env: more variables.
async function startProgram({ services = {}, state = null, stateFile = null, env: extraEnv = {} } = {}) {
  const dir = h.tempDir('orvanta-page-');
  const exe = path.join(dir, 'orvanta');
  // A hard link where the file system allows it; a copy elsewhere.
  try {
    fs.linkSync(programPath, exe);
  } catch {
    fs.copyFileSync(programPath, exe);
    fs.chmodSync(exe, 0o755);
  }
  const dataDir = path.join(dir, 'orvanta_data');
  fs.mkdirSync(dataDir, { recursive: true });
  if (state) fs.writeFileSync(path.join(dataDir, 'state.json'), JSON.stringify(state));
  if (stateFile) fs.copyFileSync(stateFile, path.join(dataDir, 'state.json'));
  const env = { ...process.env, ...extraEnv };
  for (const name of SERVICE_NAMES) env['ORVANTA_URL_' + name] = services[name] || CLOSED_ORIGIN;
  const child = spawn(exe, ['--no-browser'], { cwd: dir, env, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const runtimeFile = path.join(dataDir, 'runtime_url.txt');
  const url = await h.waitFor(
    () => {
      if (child.exitCode !== null) throw new Error('orvanta ended early with ' + child.exitCode);
      const text = fs.existsSync(runtimeFile) ? fs.readFileSync(runtimeFile, 'utf8').trim() : '';
      return text.replace(/\/$/, '');
    },
    { timeoutMs: 60000, what: 'the program to write its runtime file' }
  );
  return {
    url,
    dataDir,
    exited,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Starts the fake outside world; holds: [[NAME, path], ...] keep those
// requests waiting. Resolves with { services: {NAME: origin}, stop }.
async function startFakeWorld({ holds = [] } = {}) {
  const args = holds.flatMap(([name, where]) => ['--hold', name, where]);
  const world = await h.startServer(fakeWorldPath, args);
  return { services: JSON.parse(world.url), stop: world.stop };
}

// The fake world, the program pointed at it (from state, when given) and a
// browser, all stopped when the test t ends.
async function startWorldSession(t, { holds = [], state = null, env = {} } = {}) {
  const world = await startFakeWorld({ holds });
  const program = await startProgram({ services: world.services, state, env });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
    world.stop();
  });
  return { world, program, browser };
}

module.exports = { fakeWorldPath, programPath, startFakeWorld, startProgram, startWorldSession };
