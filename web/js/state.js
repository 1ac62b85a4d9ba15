// The client copy of the program state (DATA), its load, the heartbeat and
// close beacon, the session recovery and the progress poll that follows a
// running job to its end.

// A global property: the job box and the actions read globalThis.DATA.
var DATA = { state: null, progress: null };

let POLL_TIMER = null;
let POLL_RESUME_TIMER = null;
let SESSION_RECOVERY_TIMER = null;
let STRONG_MATCH_THRESHOLD = 60;
let THRESHOLD_SAVE_TIMER = null;
// Set by the Faculty tab when it starts a scholarly job; read once here when
// the job ends.
let AUTHOR_VALIDATION_PENDING_ID = '';
let AUTHOR_VALIDATION_PENDING_PROVIDER = '';
let BULK_EXPERTISE_PENDING_PROVIDER = '';
const DEFAULT_STRONG_MATCH_THRESHOLD = 60;

// The tag of the state copy the page holds: every reload names it, and a
// 304 keeps the copy, with nothing downloaded or parsed.
let STATE_TAG = '';
// The load the page starts when it opens, which the first session recovery
// joins instead of asking again.
let OPENING_LOAD = null;

function getNoCache(url) {
  return fetch(url, { cache: 'no-store' });
}

function fetchState() {
  const opening = takeOpeningStateReply();
  if (opening) return opening;
  const headers = STATE_TAG ? { 'If-None-Match': STATE_TAG } : {};
  return fetch('/api/state', { cache: 'no-store', headers });
}

// The reply to the request the page's head sent, once; null afterwards and
// where the head sent none.
function takeOpeningStateReply() {
  const opening = globalThis.OPENING_STATE_REPLY || null;
  globalThis.OPENING_STATE_REPLY = null;
  return opening;
}

function clientState() {
  return (DATA && DATA.state) || {};
}

function jobRunning() {
  return Boolean(DATA && DATA.progress && DATA.progress.running);
}

// Fetches the state when it changed and redraws the page. An unchanged state
// (304) keeps the copy; it is drawn again only when redrawUnchanged (after an
// action), not for the timers and focus. A failure keeps the previous copy
// and drawing and says so; a busy program is asked again when it says, the
// next timer or action tries again after any other failure.
async function load(redrawUnchanged = true) {
  // A busy program is asked again only when it said: until then a load joins
  // the retry.
  if (STATE_RETRY) {
    STATE_RETRY.redraw ||= redrawUnchanged;
    return;
  }
  let res;
  let reply;
  try {
    res = await fetchState();
    if (res.status === 304) {
      stateReadAgain();
      if (redrawUnchanged) drawState();
      return;
    }
    if (res.status === 503) {
      stateBusy(res, redrawUnchanged);
      return;
    }
    if (!res.ok) throw new Error('HTTP ' + res.status + ' ' + (await res.text()).trim());
    reply = await readJSONReply(res);
    STATE_TAG = res.headers.get('ETag') || '';
  } catch (err) {
    console.error('ORVANTA load failed', err);
    noteReadTrouble('state', stateReadFailureText(res ? 'ORVANTA could not send its data (' + err.message + ').' : unreachableText(err)));
    return;
  }
  DATA = reply || {};
  stateReadAgain();
  drawState();
  setTimeout(() => callPageFunction('maybeAutoPrepareLocalAI'), 250);
}

// The retry a busy program asked for: one at a time, redrawing an unchanged
// state when any load it stands for would have.
let STATE_RETRY = null;

function stateBusy(res, redrawUnchanged) {
  const ms = retryAfterMs(res.headers.get('Retry-After'));
  noteReadTrouble('state', busyReadText('its data', ms));
  const redraw = redrawUnchanged || Boolean(STATE_RETRY && STATE_RETRY.redraw);
  cancelStateRetry();
  const retry = { redraw };
  retry.timer = setTimeout(() => {
    STATE_RETRY = null;
    load(retry.redraw);
  }, ms);
  STATE_RETRY = retry;
}

function cancelStateRetry() {
  if (STATE_RETRY) clearTimeout(STATE_RETRY.timer);
  STATE_RETRY = null;
}

function stateReadAgain() {
  cancelStateRetry();
  markStateRead();
}

function drawState() {
  STRONG_MATCH_THRESHOLD = storedStrongMatchThreshold();
  indexData();
  renderAll();
  callPageFunction('renderLocalAIStatus');
}

// The status line under the header: shown while the program says that the
// saved data may not survive a power failure (the last save reached
// state.json but its folder could not be synced).
function renderStorageWarning() {
  const line = byId('storageBanner');
  if (!line) return;
  const text = String((DATA && DATA.storageWarning) || '');
  line.textContent = text;
  line.classList.toggle('show', Boolean(text));
}

async function heartbeat() {
  try {
    await fetch('/api/heartbeat', { method: 'POST', cache: 'no-store' });
  } catch {
    // The next beat tries again; the program only counts beats.
  }
}

// Tells the program the page goes away, only when it should stop with the
// browser. The program waits 20 s for a heartbeat first, so a reload cancels it.
function notifyBrowserClosing() {
  if (clientState().stopWithBrowser !== true) return;
  try {
    if (navigator.sendBeacon) {
      navigator.sendBeacon('/api/browser-closing', new Blob(['closing'], { type: 'text/plain' }));
    } else {
      fetch('/api/browser-closing', { method: 'POST', cache: 'no-store', keepalive: true }).catch(() => {});
    }
  } catch {
    // Nothing to do while the page goes.
  }
}

// After the page was shown, focused, made visible or the browser came back
// online: one recovery 180 ms after the last such event.
function scheduleOrvantaSessionRecovery() {
  clearTimeout(SESSION_RECOVERY_TIMER);
  SESSION_RECOVERY_TIMER = setTimeout(runSessionRecovery, 180);
}

async function runSessionRecovery() {
  SESSION_RECOVERY_TIMER = null;
  await heartbeat();
  const opening = OPENING_LOAD;
  OPENING_LOAD = null;
  await (opening || load(false));
  try {
    await checkConnectivityNow();
  } catch {
    // The 12-second check tries again.
  }
  if (jobRunning()) pollProgress();
}

function pollProgress() {
  if (POLL_TIMER) return;
  POLL_TIMER = setInterval(pollTick, 500);
}

function stopPolling() {
  clearInterval(POLL_TIMER);
  POLL_TIMER = null;
  clearTimeout(POLL_RESUME_TIMER);
  POLL_RESUME_TIMER = null;
}

// A busy program is asked for the progress again only when it says.
function pausePolling(ms) {
  stopPolling();
  POLL_RESUME_TIMER = setTimeout(() => {
    POLL_RESUME_TIMER = null;
    pollProgress();
  }, ms);
}

async function pollTick() {
  let reply;
  try {
    const res = await getNoCache('/api/progress');
    if (res.status === 503) return progressBusy(res);
    if (!res.ok) return;
    reply = await res.json();
  } catch (err) {
    console.error('ORVANTA progress poll failed', err);
    return;
  }
  // A slow tick may answer after another one saw the job end.
  if (!POLL_TIMER) return;
  clearReadTrouble('progress');
  applyProgressReply(reply || {});
  renderProgress();
  // The header follows the patched matching members between loads.
  safeRender('match readiness', renderNavReadiness);
  if (jobRunning()) return;
  await progressCompletionReload();
  runJobFollowUps();
}

function progressBusy(res) {
  if (!POLL_TIMER) return;
  const ms = retryAfterMs(res.headers.get('Retry-After'));
  noteReadTrouble('progress', busyReadText("the job's progress", ms));
  pausePolling(ms);
}

// The progress record and the matching members of the state copy.
function applyProgressReply(reply) {
  DATA.progress = reply.progress || {};
  if (typeof IDEA_MATCH_RUNNING !== 'undefined' && IDEA_MATCH_RUNNING) callPageFunction('syncIdeaMatchServerProgress', DATA.progress);
  const s = DATA.state || (DATA.state = {});
  s.matchingStatus = reply.matchingStatus || s.matchingStatus || '';
  s.matchingPending = reply.matchingPending === true;
  s.matchingPendingReason = reply.matchingPendingReason || '';
  s.matchingPendingAt = reply.matchingPendingAt || '';
  if (reply.lastScoringRun) s.lastScoringRun = reply.lastScoringRun;
}

async function progressCompletionReload() {
  if (jobRunning()) return;
  stopPolling();
  await load();
}

// The follow-ups of the scholarly dialogs, read once when their job ends.
function runJobFollowUps() {
  const authorID = AUTHOR_VALIDATION_PENDING_ID;
  const provider = AUTHOR_VALIDATION_PENDING_PROVIDER;
  const bulkProvider = BULK_EXPERTISE_PENDING_PROVIDER;
  AUTHOR_VALIDATION_PENDING_ID = '';
  AUTHOR_VALIDATION_PENDING_PROVIDER = '';
  BULK_EXPERTISE_PENDING_PROVIDER = '';
  const error = String((DATA.progress && DATA.progress.error) || '').trim();
  if (authorID && facMap[authorID]) {
    callPageFunction('openValidateAuthor', authorID);
    showMessage('authorValidationMessage', 'Completed · ' + callPageFunction('authorValidationCompletionText', facMap[authorID], provider));
  } else if (bulkProvider && error) {
    callPageFunction('openBulkExpertiseScan');
    showMessage('bulkExpertiseMessage', 'Scholarly validation completed with an error: ' + error);
  }
}

function showMessage(id, text) {
  const node = byId(id);
  if (!node) return;
  node.textContent = text;
  node.classList.add('show');
}

// The strong-match threshold: 40..80, 60 for a missing or zero value.
function clampStrongMatchThreshold(value) {
  const n = Math.round(Number(value) || 0);
  if (!n) return DEFAULT_STRONG_MATCH_THRESHOLD;
  return Math.min(80, Math.max(40, n));
}

// The threshold the program stores, as the page last heard of it.
function storedStrongMatchThreshold() {
  return Number(clientState().strongMatchThreshold) || DEFAULT_STRONG_MATCH_THRESHOLD;
}

const THRESHOLD_REDRAWS = {
  dashboard: ['renderDashboard'],
  opportunities: ['renderVisuals', 'renderOpps'],
  'matching-guide': ['renderMatchingGuide'],
};

// From the Dashboard slider: live while dragging (saved 300 ms after the last
// step), final on release (saved at once). Scores are never recomputed.
function setStrongMatchThreshold(value, live) {
  const n = clampStrongMatchThreshold(value);
  showStrongMatchThreshold(n);
  clearTimeout(THRESHOLD_SAVE_TIMER);
  THRESHOLD_SAVE_TIMER = null;
  if (live) THRESHOLD_SAVE_TIMER = setTimeout(() => saveStrongMatchThreshold(n), 300);
  else saveStrongMatchThreshold(n);
  return n;
}

function showStrongMatchThreshold(n) {
  STRONG_MATCH_THRESHOLD = n;
  const label = byId('strongMatchValue');
  if (label) label.textContent = '≥' + n;
  for (const fn of THRESHOLD_REDRAWS[activeTabID()] || []) safeRender(fn, () => callPageFunction(fn));
}

// Saves are numbered: only the last one's outcome is shown, and a stored
// value is never replaced by an earlier one answered late.
let THRESHOLD_SAVES = 0;
let THRESHOLD_STORED_SAVE = 0;

// A save the program did not store puts the slider and the views back on
// the stored threshold and says why beside the slider.
async function saveStrongMatchThreshold(n) {
  THRESHOLD_SAVE_TIMER = null;
  const save = ++THRESHOLD_SAVES;
  const { reply, failure } = await requestOutcome(() => postJSON('/api/match-threshold', { value: n }));
  if (reply && save > THRESHOLD_STORED_SAVE && DATA.state) {
    THRESHOLD_STORED_SAVE = save;
    DATA.state.strongMatchThreshold = n;
  }
  // A later move of the slider decides what is shown.
  if (save !== THRESHOLD_SAVES || THRESHOLD_SAVE_TIMER) return;
  const message = byId('strongMatchMessage');
  if (message) message.textContent = reply ? '' : thresholdNotSavedText(n, failure);
  if (!reply) showStrongMatchThreshold(storedStrongMatchThreshold());
}

function thresholdNotSavedText(n, failure) {
  return 'The threshold ≥' + n + ' was not saved: ' + failureSentence(failure) + ' It stays at ≥' + storedStrongMatchThreshold() + '.';
}
