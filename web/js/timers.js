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
  await load();
  if (jobRunning()) pollProgress();
}

function wireClientStateEvents() {
  // pageshow also fires at first load: its recovery starts the poll when the
  // page opens while a job runs.
  window.addEventListener('pageshow', scheduleOrvantaSessionRecovery);
  window.addEventListener('focus', scheduleOrvantaSessionRecovery);
  window.addEventListener('online', scheduleOrvantaSessionRecovery);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') scheduleOrvantaSessionRecovery();
  });
  window.addEventListener('pagehide', notifyBrowserClosing);
  document.addEventListener('click', guardOfflineClick, true);
  delegate(byId('navReadinessPopover'), 'click', '[data-readiness-action]', runReadinessAction);
}

function startClientState() {
  wireClientStateEvents();
  load();
  heartbeat();
  setTimeout(checkConnectivityNow, FIRST_CONNECTIVITY_MS);
  setInterval(heartbeat, HEARTBEAT_MS);
  setInterval(checkConnectivityNow, CONNECTIVITY_MS);
  setInterval(updateProgressActivity, TICK_MS);
  setInterval(() => callPageFunction('refreshCountdownClocks'), TICK_MS);
  setInterval(idleReload, IDLE_RELOAD_MS);
}
