// What the page says when it could not read the program's data. Until the
// state was read once, a notice stands in place of the tabs: drawn from
// nothing, they would show an empty data folder and ask for a refresh that
// may not be needed. Afterwards a line under the header says that the page
// shows what it read last. A busy program (503) names in Retry-After when
// to ask again; the readers ask then.

const RETRY_AFTER_DEFAULT_MS = 5000;
const RETRY_AFTER_MIN_MS = 1000;
const RETRY_AFTER_MAX_MS = 60000;

// Whether the page holds a state it read from the program.
let STATE_READ = false;

// Per read ("state", "progress"): why its last attempt failed.
const READ_TROUBLES = new Map();

// The wait a Retry-After value asks for, in ms: delta seconds or an HTTP
// date, kept within 1 s..60 s (the idle reload asks every minute anyway);
// 5 s when the value is missing or unreadable.
function retryAfterMs(value, now = Date.now()) {
  const text = String(value ?? '').trim();
  let ms = NaN;
  if (/^\d+$/.test(text)) ms = Number(text) * 1000;
  else if (/[A-Za-z]/.test(text)) ms = Date.parse(text) - now;
  if (Number.isNaN(ms)) return RETRY_AFTER_DEFAULT_MS;
  return Math.min(RETRY_AFTER_MAX_MS, Math.max(RETRY_AFTER_MIN_MS, ms));
}

function secondsText(ms) {
  return Math.round(ms / 1000) + ' s';
}

// The busy program's answer to a read of what ("its data", "the job's
// progress"), and when the page asks again.
function busyReadText(what, ms) {
  const shown = STATE_READ ? ' The page shows what it read last and asks again in ' : ' The page asks again in ';
  return 'ORVANTA is busy and could not send ' + what + ' just now.' + shown + secondsText(ms) + '.';
}

// A state read that failed otherwise: the program's answer or why nothing
// answered.
function stateReadFailureText(reason) {
  const shown = STATE_READ ? ' The page shows what it read last.' : ' The page asks again within a minute.';
  return reason + shown;
}

function noteReadTrouble(read, text) {
  READ_TROUBLES.set(read, text);
  renderReadStatus();
}

function clearReadTrouble(read) {
  if (READ_TROUBLES.delete(read)) renderReadStatus();
}

function markStateRead() {
  STATE_READ = true;
  READ_TROUBLES.delete('state');
  renderReadStatus();
}

function renderReadStatus() {
  document.body.classList.toggle('stateUnread', !STATE_READ);
  const notice = byId('stateUnreadNotice');
  if (notice) notice.textContent = READ_TROUBLES.get('state') || "Reading ORVANTA's data…";
  const line = byId('readStatusBanner');
  if (!line) return;
  const text = STATE_READ ? [...READ_TROUBLES.values()].join(' ') : '';
  line.textContent = text;
  line.classList.toggle('show', Boolean(text));
}
