// The page's timers and triggers, started once after the shell is wired.

const HEARTBEAT_MS = 15000;
const CONNECTIVITY_MS = 12000;
const FIRST_CONNECTIVITY_MS = 250;
const TICK_MS = 1000;
const IDLE_RELOAD_MS = 60000;

// The idle reload: never during a job (the progress poll follows it). A job
// the program started by itself shows up here; the poll follows it at once
// instead of waiting for the next focus or page-shown event.
async function idleReload() {
  if (jobRunning()) return;
  await load(false);
  if (jobRunning()) pollProgress();
}

// The repeating timers, kept so that they can stop once the program has ended.
const CLIENT_TIMERS = [];

function every(ms, fn) {
  CLIENT_TIMERS.push(setInterval(fn, ms));
}

const RECOVERY_EVENTS = ['pageshow', 'focus', 'online'];

function recoverWhenVisible() {
  if (document.visibilityState === 'visible') scheduleOrvantaSessionRecovery();
}

function wireClientStateEvents() {
  // pageshow also fires at first load: its recovery starts the poll when the
  // page opens while a job runs.
  for (const type of RECOVERY_EVENTS) window.addEventListener(type, scheduleOrvantaSessionRecovery);
  document.addEventListener('visibilitychange', recoverWhenVisible);
  window.addEventListener('pagehide', notifyBrowserClosing);
  document.addEventListener('click', guardOfflineClick, true);
  delegate(byId('navReadinessPopover'), 'click', '[data-readiness-action]', runReadinessAction);
}

function startClientState() {
  wireClientStateEvents();
  OPENING_LOAD = load();
  heartbeat();
  setTimeout(checkConnectivityNow, FIRST_CONNECTIVITY_MS);
  every(HEARTBEAT_MS, heartbeat);
  every(CONNECTIVITY_MS, checkConnectivityNow);
  every(TICK_MS, updateProgressActivity);
  every(TICK_MS, () => callPageFunction('refreshCountdownClocks'));
  every(IDLE_RELOAD_MS, idleReload);
}

// After Exit the program is gone: nothing asks it again, neither a timer nor
// a return to the page.
function stopClientState() {
  for (const id of CLIENT_TIMERS.splice(0)) clearInterval(id);
  for (const type of RECOVERY_EVENTS) window.removeEventListener(type, scheduleOrvantaSessionRecovery);
  document.removeEventListener('visibilitychange', recoverWhenVisible);
  clearTimeout(SESSION_RECOVERY_TIMER);
  cancelStateRetry();
  stopPolling();
  callPageFunction('stopLocalAIStatusPoll');
}
