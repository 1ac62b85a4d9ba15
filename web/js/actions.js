// Page-wide actions: the export download, shutdown and three settings.

// Each tab's filters as its view applies them: [query key, value or list of
// values]. Only these tabs' exports follow a view; the others send none.
const EXPORT_VIEWS = {
  opportunities: () => opportunityViewFilters(),
  'funded-projects': () => fundedViewFilters(),
  people: () => [['q', FACULTY_SEARCH]],
  news: () => [['filter', selected(null, 'newsFilter')], ['q', NEWS_SEARCH]],
};

// The export's query parameters: the tab, the mode, and unless the mode is
// "raw" the view's filters, one parameter per non-blank value.
function exportQuery(tab, mode, filters) {
  const params = [['tab', tab]];
  if (mode) params.push(['mode', mode]);
  if (mode === 'raw') return params;
  for (const [key, value] of filters || []) {
    for (const v of [].concat(value ?? [])) {
      if (String(v).trim() !== '') params.push([key, String(v)]);
    }
  }
  return params;
}

// The light that gates each tab's export; other tabs are always open.
const EXPORT_LIGHTS = { opportunities: 'oppGreen', people: 'facultyGreen', 'funded-projects': 'fundingGreen' };

function coreExportReady(tab) {
  if (!EXPORT_LIGHTS[tab]) return true;
  return Boolean(matchingEvidenceMetrics()[EXPORT_LIGHTS[tab]]);
}

function exportExcel(tab, mode) {
  if (!coreExportReady(tab)) {
    alert('Nothing is ready to export yet. This export becomes available after the tab turns Green.');
    return;
  }
  const view = mode !== 'raw' && EXPORT_VIEWS[tab];
  const link = el('a', { download: '' });
  link.setAttribute('href', '/api/export-xlsx?' + new URLSearchParams(exportQuery(tab, mode, view ? view() : [])));
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  setTimeout(() => link.remove(), 500);
}

// Every export button of the page: "Export to Excel" names its tab in
// data-export-tab; the gated pair names it in data-export-gate, the complete
// dataset adding data-export-mode "raw". Disabled buttons get no click.
function wireExportButtons() {
  delegate(document.body, 'click', '[data-export-tab]', (b) => exportExcel(b.dataset.exportTab));
  delegate(document.body, 'click', '[data-export-gate]', (b) => exportExcel(b.dataset.exportGate, b.dataset.exportMode));
}

function postJSON(url, body) {
  return fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

// The program names a refused field as the request does ("email: must be a
// valid email address", "researchUrl is too long (…)", "awardAmount must be a
// whole number of dollars", "latestFYAmount is not a number"); a form's alert
// names it as the form labels it ("Email must be a valid email address").
// fieldLabels: [[the program's name, the form's label], …].
function refusalInFormWords(text, fieldLabels) {
  for (const [name, label] of fieldLabels || []) {
    if (!text.startsWith(name)) continue;
    const rest = text.slice(name.length);
    if (rest.startsWith(': ')) return label + ' ' + rest.slice(2);
    if (/^ (is too long|must not contain|must be |is not a number)/.test(rest)) return label + rest;
  }
  return text;
}

// Why a request got no answer at all, for an alert: the program stopped, or
// the connection to it broke.
function unreachableText(err) {
  return 'ORVANTA could not be reached (' + ((err && err.message) || String(err)) + '). Check that the program is still running, then try again.';
}

// A 404 "<record> not found" names a record this page still shows but the
// program no longer holds: deleted, or changed, in another tab or by a
// refresh since the page read it. Saying only "not found" left the user
// guessing why a record on screen cannot be saved.
function goneRecordText(status, text) {
  const t = text.trim();
  if (status !== 404 || !/ not found$/.test(t)) return text;
  return t + ': it was deleted or changed elsewhere (in another tab or by a refresh) since this page read it. Reload the page to see it as stored.';
}

// Sends a request (send gives the fetch): { reply } when the program
// answered with success, else { failure }: the program's text for a refusal
// (its field named as the form labels it), the unreachable text when nothing
// answered (with unreachable set).
async function requestOutcome(send, fieldLabels) {
  try {
    const reply = await send();
    if (reply.ok) return { reply };
    const text = await reply.text();
    if (!text.trim()) return { failure: 'ORVANTA answered ' + reply.status + ' without a reason.' };
    return { failure: goneRecordText(reply.status, refusalInFormWords(text, fieldLabels)) };
  } catch (err) {
    return { failure: unreachableText(err), unreachable: true };
  }
}

// Posts body; a refusal or a failure alerts prefix + why and gives null, a
// success gives the reply.
async function postOrAlert(url, body, prefix, fieldLabels) {
  const { reply, failure } = await requestOutcome(() => postJSON(url, body), fieldLabels);
  if (reply) return reply;
  alert(prefix + failure);
  return null;
}

// A failure of the program's text as one sentence, for a line of the page.
function failureSentence(text) {
  const t = String(text || '').trim();
  return /[.!?]$/.test(t) ? t : t + '.';
}

async function shutdownOrvanta() {
  if (!confirm('Exit Orvanta and stop the local application process?')) return;
  // A failed save keeps the program running with the data in memory.
  const { reply, failure } = await requestOutcome(() => fetch('/api/shutdown', { method: 'POST' }));
  if (!reply) {
    alert('Could not exit Orvanta: ' + failure);
    return;
  }
  stopClientState();
  setChildren(
    document.body,
    el('div', { class: 'stoppedNotice' }, el('h1', {}, 'Orvanta has stopped.'), el('p', {}, 'You can close this browser tab.'))
  );
}

// A setting that was not saved is drawn back to the stored one.
async function setStopWithBrowser(enabled) {
  const saved = await postOrAlert('/api/stop-with-browser', { enabled: Boolean(enabled) },
    'Could not save the setting to stop ORVANTA with the browser: ');
  if (!saved) callPageFunction('renderStopWithBrowser');
  await reloadState();
}

async function saveOpenAlexKey() {
  const field = byId('openAlexKey');
  const typed = field ? field.value : '';
  const key = typed.trim();
  if (key && !(await ensureOnlineUI())) return;
  // Only an empty field removes the key; blanks go as typed, for the program
  // to refuse.
  const reply = await postOrAlert('/api/openalex-key', { key: key || typed }, 'Could not save OpenAlex key: ');
  if (!reply) return;
  const body = await reply.json().catch(() => ({}));
  if (field) field.value = '';
  await reloadState();
  if (body.message) alert(body.message);
}

// The setting is a member of the state, not of the reply around it.
function backgroundUpdatesEnabled() {
  return clientState().backgroundEnabled === true;
}

// Why the operating system last refused the task (for example: no cron, and
// how to schedule the update another way), or why the change did not reach
// the program; shown beside the button until a change succeeds.
let SCHEDULER_REFUSAL = '';

// The button stays drawn from the stored setting, which changes only when
// the program changed the task and saved it.
async function toggleScheduler() {
  const wanted = !backgroundUpdatesEnabled();
  const { reply, failure } = await requestOutcome(() => postJSON('/api/scheduler', { enabled: wanted }));
  if (reply) {
    const body = await reply.json().catch(() => ({}));
    SCHEDULER_REFUSAL = body.ok === false ? String(body.error || '') : '';
  } else {
    SCHEDULER_REFUSAL = 'Background updates were not changed: ' + failureSentence(failure);
  }
  callPageFunction('renderScheduler');
  if (SCHEDULER_REFUSAL) alert(SCHEDULER_REFUSAL);
  await reloadState();
}
