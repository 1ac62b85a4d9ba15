// The job box: the one background job's progress, its activity line and Cancel.

let PROGRESS_LAST_PCT = -1;
let PROGRESS_LAST_CHANGE = 0;
let PROGRESS_LOCAL_STARTED = 0;
const PROGRESS_STALL_MS = 7000;

function currentProgress() {
  const data = globalThis.DATA;
  return (data && data.progress) || {};
}

function renderProgress() {
  const p = currentProgress();
  document.body.classList.toggle('progressRunning', Boolean(p.running));
  const cancel = byId('pCancel');
  if (p.running) {
    if (!PROGRESS_LOCAL_STARTED) PROGRESS_LOCAL_STARTED = Date.now();
    const pct = Number(p.percent) || 0;
    byId('progress').classList.add('show');
    byId('pStage').textContent = p.stage || 'Refreshing';
    byId('pDetail').textContent = p.detail || '';
    byId('pPct').textContent = pct + '%';
    byId('pBar').style.width = Math.max(2, pct) + '%';
    cancel.hidden = false;
    cancel.disabled = !p.canCancel;
    if (p.canCancel) cancel.textContent = 'Cancel';
    else cancel.textContent = /cancel/i.test(p.stage || '') ? 'Cancelling…' : 'Working…';
    updateProgressActivity();
  } else {
    byId('progress').classList.remove('show');
    cancel.hidden = true;
    cancel.disabled = false;
    cancel.textContent = 'Cancel';
    PROGRESS_LAST_PCT = -1;
    PROGRESS_LAST_CHANGE = 0;
    PROGRESS_LOCAL_STARTED = 0;
    byId('pActivity').textContent = '';
  }
  setBrandActivity(Boolean(p.running));
}

function updateProgressActivity() {
  const p = currentProgress();
  if (!p.running) return;
  const now = Date.now();
  if (!PROGRESS_LOCAL_STARTED) PROGRESS_LOCAL_STARTED = now;
  const pct = Number(p.percent) || 0;
  if (pct !== PROGRESS_LAST_PCT) {
    PROGRESS_LAST_PCT = pct;
    PROGRESS_LAST_CHANGE = now;
  }
  const elapsed = fmtElapsed(progressElapsedSeconds(p, now));
  const stalled = now - PROGRESS_LAST_CHANGE > PROGRESS_STALL_MS;
  byId('pActivity').textContent = stalled
    ? 'Still working on this step · elapsed ' + elapsed + ' · ' + progressWorkHint(p)
    : 'Working · elapsed ' + elapsed;
}

function progressElapsedSeconds(p, now = Date.now()) {
  const started = Date.parse((p && p.startedAt) || '');
  const from = Number.isNaN(started) ? PROGRESS_LOCAL_STARTED : started;
  return Math.max(0, Math.floor((now - from) / 1000));
}

function setBrandActivity(busy) {
  const mark = byId('brandMark');
  mark.classList.toggle('busy', busy);
  mark.classList.toggle('idle', !busy);
}

// A cancel that did not reach the program (or was refused) says so, and the
// box shows the job as the last progress record has it again.
async function cancelWork() {
  const cancel = byId('pCancel');
  cancel.disabled = true;
  cancel.textContent = 'Cancelling…';
  byId('pStage').textContent = 'Cancelling…';
  byId('pDetail').textContent = cancelProgressDetail(currentProgress());
  const { reply, failure } = await requestOutcome(() => fetch('/api/cancel-work', { method: 'POST' }));
  if (reply) return;
  alert('Could not cancel the job: ' + failure);
  renderProgress();
}
