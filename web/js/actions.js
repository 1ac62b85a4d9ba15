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

// Posts body; a refusal or a failure alerts prefix + the program's text (or
// the error) and gives null, a success gives the reply.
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

async function postOrAlert(url, body, prefix, fieldLabels) {
  try {
    const reply = await postJSON(url, body);
    if (reply.ok) return reply;
    alert(prefix + refusalInFormWords(await reply.text(), fieldLabels));
  } catch (err) {
    alert(prefix + unreachableText(err));
  }
  return null;
}

async function shutdownOrvanta() {
  if (!confirm('Exit Orvanta and stop the local application process?')) return;
  try {
    const reply = await fetch('/api/shutdown', { method: 'POST' });
    // A failed save keeps the program running with the data in memory.
    if (!reply.ok) {
      alert('Could not exit Orvanta: ' + (await reply.text()));
      return;
    }
  } catch (err) {
    console.error(err);
    return;
  }
  stopClientState();
  setChildren(
    document.body,
    el('div', { class: 'stoppedNotice' }, el('h1', {}, 'Orvanta has stopped.'), el('p', {}, 'You can close this browser tab.'))
  );
}

async function setStopWithBrowser(enabled) {
  try {
    await postJSON('/api/stop-with-browser', { enabled: Boolean(enabled) });
  } catch (err) {
    console.error(err);
  }
  reloadState();
}

async function saveOpenAlexKey() {
  const field = byId('openAlexKey');
  const key = field ? field.value.trim() : '';
  if (key && !(await ensureOnlineUI())) return;
  const reply = await postOrAlert('/api/openalex-key', { key }, 'Could not save OpenAlex key: ');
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
// how to schedule the update another way); shown beside the button until a
// change succeeds.
let SCHEDULER_REFUSAL = '';

async function toggleScheduler() {
  const wanted = !backgroundUpdatesEnabled();
  try {
    const body = await (await postJSON('/api/scheduler', { enabled: wanted })).json();
    SCHEDULER_REFUSAL = body.ok === false ? String(body.error || '') : '';
    callPageFunction('renderScheduler');
    if (SCHEDULER_REFUSAL) alert(SCHEDULER_REFUSAL);
  } catch (err) {
    console.error(err);
  }
  reloadState();
}
