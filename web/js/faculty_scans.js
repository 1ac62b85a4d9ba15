// The two scholarly job dialogs of the Faculty tab: author validation of one
// person and the roster-wide scan. Each starts a job, sets its follow-up
// marker for the progress poll (state.js) and lets the poll reopen it.

// The tab's "Update Scholarly Evidence" button.
const SCAN_BUTTON_ID = 'refreshExpertiseBtn';
const BUSY_VALIDATION_TEXT = 'ORVANTA is already running another refresh. Try Validate Author again when it finishes.';
const BUSY_SCAN_TEXT = 'ORVANTA is already running another refresh. Try again when it finishes.';
const VALIDATION_BUTTONS = [['openalex', 'authorValidateOA', 'Validate with OpenAlex'],
  ['crossref', 'authorValidateCR', 'Validate with Crossref'], ['both', 'authorValidateBoth', 'Validate with Both']];
const SCAN_BUTTONS = [['openalex', 'bulkValidateOA', 'OpenAlex only'], ['crossref', 'bulkValidateCR', 'Crossref only'],
  ['both', 'bulkValidateBoth', 'Both']];
const PROVIDER_START_LABELS = { both: 'OpenAlex + Crossref', openalex: 'OpenAlex', crossref: 'Crossref' };
const PROVIDER_RUN_LABELS = { both: 'OpenAlex first, then Crossref', openalex: 'OpenAlex', crossref: 'Crossref' };

function openAlexConfigured() {
  return Boolean(DATA && DATA.openAlexConfigured);
}

function needsOpenAlexKey(provider) {
  return provider !== 'crossref' && !openAlexConfigured();
}

function setDialogMessage(id, ...children) {
  const node = byId(id);
  if (!node) return;
  setChildren(node, ...children);
  node.classList.add('show');
}

function setDialogButtons(buttons, disabled) {
  for (const [, id] of buttons) if (byId(id)) byId(id).disabled = disabled;
}

function keyRequiredMessage(id, purpose) {
  setDialogMessage(id, el('b', {}, 'OpenAlex API key required.'),
    ' Configure and save an OpenAlex key in the Faculty tab before ' + purpose + ' OpenAlex or Both.');
}

function dialogButtons(buttons, data, networkAction, messageID) {
  return el('div', { class: 'modalActions' }, buttons.map(([provider, id, label]) => el('button', {
    type: 'button', id, class: 'btn' + (provider === 'both' ? ' gold' : ''),
    data: { ...data, provider, networkAction, offlineMessage: messageID },
  }, label)));
}

function providerCard(title, ...lines) {
  return el('div', { class: 'providerCard' }, el('b', {}, title), lines.map((line) => el('div', { class: 'small' }, line)));
}

// Posts a job start; gives the reply's JSON, or what happened when the
// program is away or refuses.
async function startScholarlyJob(url, body) {
  const { reply, failure } = await requestOutcome(() => postJSON(url, body));
  if (!reply) return { error: failure };
  return { reply: await reply.json().catch(() => ({})) };
}

function openValidateAuthor(id) {
  const f = facMap[id];
  if (!f) return;
  const views = ['openalex', 'crossref'].map((p) => [p, authorProviderView(f, p)]);
  openModal(el('div', { class: 'scholarlyDialog', data: { validateAuthor: f.id } },
    el('h2', {}, 'Validate ' + (f.name || '')),
    el('p', { class: 'muted' }, 'Each provider is validated independently. Both runs OpenAlex first and Crossref second in one job.'),
    el('div', { class: 'providerCards' },
      views.map(([p, v]) => providerCard(PROVIDERS[p].label + ' · ' + v.state, v.text, v.message && v.message.slice(0, 220))),
      providerCard('Both', 'A No Match or failure from one provider does not erase or stop the other provider.')),
    dialogButtons(VALIDATION_BUTTONS, { personAction: 'validate-provider', personId: f.id }, 'validateAuthorWithProvider',
      'authorValidationMessage'),
    el('div', { id: 'authorValidationMessage', class: 'msgBox notice', role: 'status' }),
    el('div', { class: 'notice' }, 'OpenAlex API key: ',
      openAlexConfigured() ? 'validated and active for this local ORVANTA instance' : 'not configured', '.')));
  if (jobRunning() && AUTHOR_VALIDATION_PENDING_ID === f.id) {
    setDialogButtons(VALIDATION_BUTTONS, true);
    setDialogMessage('authorValidationMessage',
      'Validation is running. ORVANTA will refresh this window automatically when the selected provider job finishes.');
  }
}

// The two dialogs' job starts: message area, buttons and texts.
const VALIDATION_START = {
  message: 'authorValidationMessage', buttons: VALIDATION_BUTTONS, keyPurpose: 'using', url: '/api/validate-author',
  starting: ' validation…', failure: 'Author validation could not start: ', busy: BUSY_VALIDATION_TEXT,
};
const SCAN_START = {
  message: 'bulkExpertiseMessage', buttons: SCAN_BUTTONS, keyPurpose: 'choosing', url: '/api/refresh-expertise',
  starting: ' full-roster validation…', failure: 'Scholarly scan could not start: ', busy: BUSY_SCAN_TEXT,
};

// Checks the connection and the key, then posts with the buttons disabled;
// gives whether the job started. Otherwise the buttons are enabled again and
// the message area says why.
async function startDialogJob(start, provider, body) {
  if (!(await ensureOnlineUI(start.message))) return false;
  if (needsOpenAlexKey(provider)) {
    keyRequiredMessage(start.message, start.keyPurpose);
    return false;
  }
  setDialogMessage(start.message, 'Starting ' + PROVIDER_START_LABELS[provider] + start.starting);
  setDialogButtons(start.buttons, true);
  const { reply, error } = await startScholarlyJob(start.url, body);
  if (error === undefined && reply.started !== false) return true;
  setDialogButtons(start.buttons, false);
  setDialogMessage(start.message, error !== undefined ? start.failure + error : start.busy);
  return false;
}

async function validateAuthorWithProvider(id, provider) {
  if (!(await startDialogJob(VALIDATION_START, provider, { id, provider }))) return;
  AUTHOR_VALIDATION_PENDING_ID = id;
  AUTHOR_VALIDATION_PENDING_PROVIDER = provider;
  const f = facMap[id];
  setDialogMessage(VALIDATION_START.message,
    'Running ' + PROVIDER_RUN_LABELS[provider] + ' for ' + ((f && f.name) || 'this faculty member') + '…');
  pollProgress();
}

function scanCoverageLine(prefix) {
  const n = (member) => Number(DATA && DATA[prefix + member]) || 0;
  return n('Profiles') + ' matched · ' + n('NoMatch') + ' no match · ' + n('Missing') + ' unchecked/failed/stale';
}

function openBulkExpertiseScan() {
  openModal(el('div', { class: 'scholarlyDialog', data: { bulkScan: '1' } },
    el('h2', {}, 'Update scholarly evidence'),
    el('ul', { class: 'small' },
      el('li', {}, 'The whole roster is audited, including manual and imported faculty and researchers.'),
      el('li', {}, 'Recent completed outcomes are reused; only missing, stale or failed checks are fetched again.'),
      el('li', {}, 'Matching selections do not limit this scan.')),
    el('div', { class: 'providerCards' },
      providerCard('OpenAlex', scanCoverageLine('openAlex')),
      providerCard('Crossref', scanCoverageLine('crossref')),
      providerCard('Both', 'OpenAlex pass over the complete roster, then Crossref pass over the complete roster')),
    dialogButtons(SCAN_BUTTONS, { personAction: 'scan-provider' }, 'runBulkExpertise', 'bulkExpertiseMessage'),
    el('div', { id: 'bulkExpertiseMessage', class: 'msgBox notice', role: 'status' }),
    el('div', { class: 'notice' },
      'Both runs OpenAlex first so that its identifiers can strengthen the Crossref step. No match is not a failure, and failed checks stay retryable.',
      !openAlexConfigured() && [' ', el('b', {}, 'OpenAlex is not configured yet.')])));
  if (jobRunning() && BULK_EXPERTISE_PENDING_PROVIDER) {
    setDialogButtons(SCAN_BUTTONS, true);
    setDialogMessage('bulkExpertiseMessage',
      'Full-roster scholarly validation is running. This window will refresh automatically when it completes.');
  }
}

async function runBulkExpertise(provider) {
  const dialog = shownDialog();
  if (!(await startDialogJob(SCAN_START, provider, { provider, force: false }))) return;
  BULK_EXPERTISE_PENDING_PROVIDER = provider;
  closeDialog(dialog);
  pollProgress();
}
