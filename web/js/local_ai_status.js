// The built-in AI's files and readiness as the page shows them: the header
// pill, the status box of the Idea Match tab, preparing and repairing the
// files through the program, and the automatic preparation after a load.

// How often the page asks for the status while files are installing; tests
// shorten it.
let LOCAL_AI_POLL_MS = 500;
// The program gives an installation 12 minutes; the page waits one more.
const LOCAL_AI_PREPARE_BUDGET_MS = 13 * 60 * 1000;
let LOCAL_AI_STATUS_TIMER = null;
let LOCAL_AI_PREPARING = null; // the preparation in flight, shared
// Why the automatic preparation of this page session failed, empty while it
// has not: a failure is shown and waits for "Repair AI" or a page reload
// instead of being tried again at every state load.
let LOCAL_AI_AUTO_PREPARE_ERROR = '';

const LOCAL_AI_DEFAULTS = {
  ready: false,
  installing: false,
  model: 'ORVANTA MiniLM-L6-v2 INT8',
  modelId: 'orvanta-minilm-l6-v2-int8-1',
  version: '1.0',
  downloadMB: 37,
};

function localAIState() {
  return { ...LOCAL_AI_DEFAULTS, ...((DATA && DATA.localAI) || {}) };
}

function setLocalAIStatus(status) {
  if (!DATA) return;
  DATA.localAI = status || {};
}

function localAISleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// ---- display

function localAIInstallPercent(s) {
  const n = Number(s.overallPercent ?? s.assetPercent) || 0;
  return Math.max(0, Math.min(100, Math.round(n)));
}

// The file, its place in the list, the bytes and the checksum phase.
function localAIInstallDetail(s) {
  let text = (s.currentAsset || 'AI files') + ' · file ' + (s.assetIndex || 0) + '/' + (s.assetCount || 0);
  text += ' · ' + localAIFormatBytes(s.bytesDone) + ' / ' + localAIFormatBytes(s.bytesTotal);
  if (s.phase === 'verifying') text += ' · verifying checksum';
  return text;
}

function localAIBar(percent) {
  return el(
    'div',
    { class: 'barTrack localAIBar' },
    el('span', { class: 'bar', style: 'width:' + Math.max(0, Math.min(100, percent)) + '%' })
  );
}

function localAIButton(action, label, ghost = false) {
  return el('button', { type: 'button', class: 'btn small' + (ghost ? ' ghost' : ''), data: { localAiAction: action } }, label);
}

// The first matching row decides: {pill: class, text, box: [nodes]}.
function localAIView(s) {
  if (s.installing) {
    const n = localAIInstallPercent(s);
    const text = 'Downloading built-in AI — ' + n + '%';
    return { pill: 'working', text, box: [el('b', {}, text), localAIBar(n), el('div', { class: 'sub' }, localAIInstallDetail(s))] };
  }
  if (s.ready && LOCAL_AI_VERIFIED) return { pill: 'online', text: 'AI ready', box: localAIVerifiedBox(s) };
  if (s.ready && LOCAL_AI_VERIFYING) {
    return {
      pill: 'working',
      text: 'AI testing',
      box: [
        el('b', {}, 'Built-in AI files ready'),
        el('span', {}, ' · running a live neural test in the background worker…'),
        localAIBar(50),
        el('div', { class: 'sub' }, 'Creating and validating a 384-dimensional test embedding'),
      ],
    };
  }
  if (s.ready && LOCAL_AI_VERIFY_ERROR) {
    return {
      pill: 'offline',
      text: 'AI error',
      box: [
        el('b', {}, 'Built-in AI inference failed.'),
        el('span', {}, ' ' + LOCAL_AI_VERIFY_ERROR),
        el('div', { class: 'localAIActions' }, localAIButton('test', 'Retry test'), localAIButton('repair', 'Repair AI', true)),
      ],
    };
  }
  if (s.ready) {
    return {
      pill: 'working',
      text: 'AI installed',
      box: [
        el('b', {}, 'Built-in AI files installed'),
        el('span', {}, ' · neural inference has not been verified in this browser session.'),
        el('div', { class: 'localAIActions' }, localAIButton('test', 'Test AI now')),
      ],
    };
  }
  const error = s.error || LOCAL_AI_AUTO_PREPARE_ERROR;
  if (error) {
    return {
      pill: 'offline',
      text: 'AI setup error',
      box: [
        el('b', {}, 'Built-in AI not ready.'),
        el('span', {}, ' ' + error),
        el('div', { class: 'localAIActions' }, localAIButton('repair', 'Repair AI')),
      ],
    };
  }
  return {
    pill: 'working',
    text: 'AI setup',
    box: [
      el('b', {}, 'Built-in AI needs one-time setup'),
      el('span', {}, ' · ~' + (Number(s.downloadMB) || 37) + ' MB'),
      el('div', { class: 'localAIActions' }, localAIButton('prepare', 'Prepare and test')),
    ],
  };
}

function localAIVerifiedBox(s) {
  const box = [
    el('b', {}, 'Built-in AI verified working'),
    el('span', {}, ' · ' + (s.model || LOCAL_AI_DEFAULTS.model) + ' · 384-d neural inference passed · local/private'),
    el('div', { class: 'localAIActions' }, localAIButton('test', 'Test again', true)),
  ];
  const done = LOCAL_AI_VECTOR_DONE;
  const total = LOCAL_AI_VECTOR_TOTAL;
  if (total > 0 && done < total) {
    const p = Math.round((100 * done) / total);
    box.push(
      localAIBar(p),
      el('div', { class: 'sub' }, 'Preparing multi-view opportunity vectors · ' + done + ' / ' + total + ' · ' + p + '% · cached vectors are reused')
    );
  }
  return box;
}

// The status box lives in the Idea Match tab's #localAIBox.
function localAIStatusBox() {
  let box = byId('localAIStatus');
  const holder = byId('localAIBox');
  if (!box && holder) {
    box = el('div', { id: 'localAIStatus', class: 'localAIStatus', role: 'status' });
    holder.append(box);
  }
  return box;
}

function renderLocalAIStatus() {
  const view = localAIView(localAIState());
  const pill = byId('localAIHeaderPill');
  if (pill) {
    for (const c of ['online', 'offline', 'working']) pill.classList.toggle(c, c === view.pill);
    byId('localAIHeaderText').textContent = view.text;
  }
  const box = localAIStatusBox();
  if (box) {
    box.className = 'localAIStatus ' + view.pill;
    setChildren(box, view.box);
  }
}

// A changed status also changes what the Idea Match controls allow.
function localAIStatusChanged() {
  safeRender('local AI status', renderLocalAIStatus);
  safeRender('idea match controls', () => callPageFunction('updateIdeaMatchControls'));
}

// ---- status and preparation

// A run waiting for the download shows the download as its progress.
function localAIShowDownloadInRun(s) {
  if (typeof IDEA_MATCH_RUNNING === 'undefined' || !IDEA_MATCH_RUNNING || !s.installing) return;
  const percent = 2 + Math.round(0.12 * localAIInstallPercent(s));
  callPageFunction('setIdeaMatchProgress', 'AI setup · Downloading', localAIInstallDetail(s), percent);
}

// Asks the program for the status; a failed request keeps the one known.
async function refreshLocalAIStatus() {
  try {
    const res = await getNoCache('/api/local-ai/status');
    if (res.ok) setLocalAIStatus(await res.json());
  } catch (err) {
    console.error('Built-in AI status check failed', err);
  }
  const s = localAIState();
  localAIStatusChanged();
  localAIShowDownloadInRun(s);
  return s;
}

// Follows an installation someone else started until it stops. The next
// check is set once the last one is answered, so a program slow to answer
// never gets a queue of them.
function startLocalAIStatusPoll() {
  if (LOCAL_AI_STATUS_TIMER) return;
  let timer;
  const check = async () => {
    const s = await refreshLocalAIStatus();
    if (LOCAL_AI_STATUS_TIMER !== timer) return; // stopped meanwhile
    if (!s.installing) stopLocalAIStatusPoll();
    else timer = LOCAL_AI_STATUS_TIMER = setTimeout(check, LOCAL_AI_POLL_MS);
  };
  timer = LOCAL_AI_STATUS_TIMER = setTimeout(check, LOCAL_AI_POLL_MS);
}

function stopLocalAIStatusPoll() {
  clearTimeout(LOCAL_AI_STATUS_TIMER);
  LOCAL_AI_STATUS_TIMER = null;
}

// Waits while the program installs: done when ready, failed on its error,
// when it stops without being ready, or past its own budget.
async function waitForLocalAIInstall() {
  const started = Date.now();
  for (;;) {
    await localAISleep(LOCAL_AI_POLL_MS);
    const s = await refreshLocalAIStatus();
    if (s.ready && !s.installing) return s;
    if (!s.installing) throw new Error(s.error || 'Built-in AI preparation did not complete');
    if (Date.now() - started > LOCAL_AI_PREPARE_BUDGET_MS) {
      throw new Error('Built-in AI preparation did not complete');
    }
  }
}

// Has the program download and check the files (all of them when forced);
// resolves with the ready status. Callers during a preparation share it.
function prepareLocalAI(force = false) {
  if (!force && localAIState().ready) return Promise.resolve(localAIState());
  if (!LOCAL_AI_PREPARING) {
    LOCAL_AI_PREPARING = runLocalAIPreparation(force).finally(() => {
      LOCAL_AI_PREPARING = null;
    });
  }
  return LOCAL_AI_PREPARING;
}

// The program refused a preparation, or could not be reached: the user's
// click is answered as every other control's is.
class LocalAIRequestFailure extends Error {}

async function runLocalAIPreparation(force) {
  const url = force ? '/api/local-ai/update' : '/api/local-ai/prepare';
  const { reply, failure } = await requestOutcome(() => fetch(url, { method: 'POST', cache: 'no-store' }));
  if (!reply) throw new LocalAIRequestFailure(String(failure).trim());
  setLocalAIStatus(await reply.json());
  const s = localAIState();
  // Files already in place (a page that had an old status) keep their test.
  if (s.ready && !s.installing) {
    localAIStatusChanged();
    return s;
  }
  LOCAL_AI_VERIFIED = false;
  LOCAL_AI_VERIFY_ERROR = '';
  localAIStatusChanged();
  return waitForLocalAIInstall();
}

// Runs the live test from a button; a failure shows in the status box.
async function testLocalAIUI() {
  try {
    await verifyLocalAIInference(true);
  } catch (err) {
    console.error('Built-in AI live test failed', err);
  }
  localAIStatusChanged();
}

// Downloads every file again and tests them with a fresh worker.
async function repairLocalAI() {
  LOCAL_AI_VERIFIED = false;
  LOCAL_AI_VERIFY_ERROR = '';
  localAIResetWorker();
  try {
    await prepareLocalAI(true);
    await verifyLocalAIInference(true);
  } catch (err) {
    LOCAL_AI_VERIFY_ERROR = localAIErrorText(err, 'Built-in AI repair failed');
    console.error('Built-in AI repair failed', err);
    sayLocalAIRequestFailure(err, 'Could not repair the built-in AI: ');
  }
  localAIStatusChanged();
}

// "Prepare and test": the files first, then the live test.
async function prepareAndTestLocalAI() {
  try {
    await prepareLocalAI(false);
    await verifyLocalAIInference(false);
  } catch (err) {
    console.error('Built-in AI preparation failed', err);
    sayLocalAIRequestFailure(err, 'Could not prepare the built-in AI: ');
  }
  localAIStatusChanged();
}

// A refused or unanswered preparation is told at once and stays in the
// status box (files not ready show the setup error) until a later try.
function sayLocalAIRequestFailure(err, prefix) {
  if (!(err instanceof LocalAIRequestFailure)) return;
  LOCAL_AI_AUTO_PREPARE_ERROR = err.message;
  alert(prefix + err.message);
}

// After every state load: test installed files, prepare missing ones while
// online, or follow an installation in progress. A failed test or
// preparation is not tried again by itself: the status box offers the repair.
// A user who chose the deterministic ranking declined the download.
async function maybeAutoPrepareLocalAI() {
  const s = localAIState();
  const declined = callPageFunction('ideaRankingChoice') === 'deterministic';
  try {
    if (s.installing) startLocalAIStatusPoll();
    else if (s.ready) {
      if (!LOCAL_AI_VERIFY_ERROR) await verifyLocalAIInference(false);
    } else if (!LOCAL_AI_AUTO_PREPARE_ERROR && !declined && orvantaOnline()) await autoPrepareLocalAI();
  } catch (err) {
    console.error('Built-in AI automatic preparation failed', err);
  }
}

async function autoPrepareLocalAI() {
  try {
    await prepareLocalAI(false);
  } catch (err) {
    LOCAL_AI_AUTO_PREPARE_ERROR = localAIErrorText(err, 'Built-in AI preparation failed');
    throw err;
  } finally {
    localAIStatusChanged();
  }
  await verifyLocalAIInference(false);
}

const LOCAL_AI_ACTIONS = { prepare: prepareAndTestLocalAI, test: testLocalAIUI, repair: repairLocalAI };

// Buttons anywhere on the page with data-local-ai-action="prepare|test|repair".
function wireLocalAIActions() {
  delegate(document.body, 'click', '[data-local-ai-action]', (button) => {
    const action = LOCAL_AI_ACTIONS[button.dataset.localAiAction];
    if (action) action();
  });
}

wireLocalAIActions();
