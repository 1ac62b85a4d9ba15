// What the Opportunities tab asks of the program: the priority and countdown
// marks, tags, verification and the refresh. Every success reloads the state.

const NO_DATED_DEADLINE_TEXT = 'This opportunity does not have a dated deadline to count down to yet.';

// Posts a metadata change; a refusal alerts prefix + the program's text.
async function postOpportunityMeta(body, prefix) {
  return Boolean(await postOrAlert('/api/opportunity-meta', body, prefix));
}

async function setOpportunityPriority(id, priority) {
  if (!(await postOpportunityMeta({ id, priority: Boolean(priority) }, 'Could not update priority: '))) return;
  await reloadState();
  refreshOpenOpp(id);
}

async function setOpportunityCountdown(id, pinned) {
  const o = opportunityById(id);
  if (pinned && !opportunityDashboardDeadline(o)) {
    alert(NO_DATED_DEADLINE_TEXT);
    return;
  }
  if (!(await postOpportunityMeta({ id, countdownPinned: Boolean(pinned) }, 'Could not update countdown: '))) return;
  await reloadState();
  refreshOpenOpp(id);
}

async function verifyOpportunity(id) {
  if (!(await ensureOnlineUI())) return;
  const dialog = shownDialog();
  if (!(await postOrAlert('/api/verify-opportunity', { id }, 'Could not start opportunity verification: '))) return;
  closeDialog(dialog);
  await reloadState();
  pollProgress();
}

// Posts the start of a job that needs the Internet; gives the program's reply,
// or nothing after saying why no reply came.
async function postJobStart(url, failurePrefix) {
  if (!(await ensureOnlineUI())) return null;
  const { reply, failure } = await requestOutcome(() => fetch(url, { method: 'POST' }));
  if (!reply) alert(failurePrefix + failure);
  return reply;
}

// Only a failure of the request is read: with a job already running nothing
// new starts and the poll shows the running job.
async function refreshAll() {
  if (await postJobStart('/api/refresh', 'Could not start the opportunity refresh: ')) pollProgress();
}

const RETRY_NOT_STARTED_TEXT =
  'The retry did not start: no failed opportunity source is waiting for it, or another job is running.';

// Retries only the sources the last opportunity refresh left failed; when the
// job ends the job box gives its outcome and the source rows their results.
async function retryFailedOpportunitySources() {
  const reply = await postJobStart('/api/retry-failed-opportunity-sources', 'Could not start the retry of failed sources: ');
  if (!reply) return;
  const answer = await reply.json().catch(() => ({}));
  if (answer.started !== true) alert(RETRY_NOT_STARTED_TEXT);
  else noteSourceRetryStarted(clientState().opportunityRefreshFailedSources || []);
  goTab('sources');
  pollProgress();
}

// The sources the last opportunity refresh left failed, as the program
// counted them.
function failedOpportunitySourceCount(s = clientState()) {
  return (s.opportunityRefreshFailedSources || []).length;
}

// The one control that starts the retry, wherever failed sources are shown.
function retryFailedSourcesButton(data = {}) {
  return el('button', { type: 'button', class: 'btn small', data: { ...data, networkAction: 'retryFailedOpportunitySources' } },
    'Retry failed sources');
}

function runOpportunityAction(action, id) {
  const o = opportunityById(id);
  switch (action) {
    case 'more':
      return loadMoreOpps();
    case 'open':
      return openOpp(id);
    case 'priority':
      return o && setOpportunityPriority(id, !o.priority);
    case 'countdown':
      return o && setOpportunityCountdown(id, !o.countdownPinned);
    case 'tags':
      return openOpportunityTags(id);
    case 'verify':
      return verifyOpportunity(id);
    case 'faculty':
      closeModal();
      return callPageFunction('openFaculty', id);
    default:
      return undefined;
  }
}
