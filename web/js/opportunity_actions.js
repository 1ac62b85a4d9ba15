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

// Only a failure of the request is read: with a job already running nothing
// new starts and the poll shows the running job.
async function refreshAll() {
  if (!(await ensureOnlineUI())) return;
  const { reply, failure } = await requestOutcome(() => fetch('/api/refresh', { method: 'POST' }));
  if (!reply) {
    alert('Could not start the opportunity refresh: ' + failure);
    return;
  }
  pollProgress();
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
