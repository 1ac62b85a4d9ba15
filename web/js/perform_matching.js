// The Perform Matching dialog: opens only when all three lights are Green and
// the program reports a material change; its button starts the matching job.

const MATCHING_LOCKED_TEXT =
  'Perform Matching is locked only because a required baseline is missing. Funding Opportunities, Faculty Verification, and Faculty Funding must each have usable data.';
const MATCHING_CURRENT_TEXT =
  'Matching is current. No material updates have occurred since the last completed matching pass.';
const MATCHING_NOT_STARTED_TEXT =
  'Matching could not start. It only runs when the three prerequisite baselines exist, material updates are pending, and no other ORVANTA job is running. Source warnings do not block matching.';

function performMatchingWarnings(m, s) {
  const warnings = [];
  if (m.failedOppCount) {
    warnings.push('Opportunity sources failed in the last refresh: ' + failedSourceNames(s.opportunityRefreshFailedSources, s.sources));
  }
  if (m.facultyGreen && m.failedTaskCount) {
    warnings.push('Scholarly evidence failures: ' + m.failedTaskCount + ' task/provider issue(s) failed in the last refresh');
  }
  if (m.failedFundingCount) {
    warnings.push('Funding sources failed in the last refresh: ' + failedSourceNames(s.fundedProjectRefreshFailedSources, s.fundedProjectSources));
  }
  return warnings;
}

function performMatchingItems(m, s) {
  return [
    ['Funding Opportunities', m.oppGreen, m.openCount + ' current targets · last refreshed ' + compactRefreshDate(s.lastOpportunityRefresh)],
    ['Faculty Verification', m.facultyGreen, 'Scholarly evidence ' + compactRefreshDate(s.lastExpertiseRefresh)],
    ['Faculty Funding', m.fundingGreen, 'Last refreshed ' + compactRefreshDate(s.lastFundedProjectRefresh)],
  ].map(([title, green, text]) => readinessRow(title, green, text));
}

function openPerformMatching() {
  const m = matchingEvidenceMetrics();
  if (!m.allGreen) return alert(MATCHING_LOCKED_TEXT);
  if (!m.matchingPending) return alert(MATCHING_CURRENT_TEXT);
  const s = readinessState();
  const warnings = performMatchingWarnings(m, s);
  openModal(
    el('h2', {}, 'Perform Matching'),
    el('p', {}, 'All three prerequisites have usable data and ORVANTA detected a material change since the last completed matching pass.'),
    readinessPill('good', 'Green · Ready to Match'),
    el('div', { class: 'readinessRows' }, performMatchingItems(m, s)),
    warnings.length
      ? el('div', { class: 'readinessNote warn' }, el('b', {}, 'Source warning:'), ' ', warnings.join(' · '),
          '. Matching can continue using available and last-known-good data. Run the relevant main refresh again later if you want to recheck those failed sources.')
      : null,
    el('p', {}, el('b', {}, 'Why the button unlocked:'), ' all required baseline data exists and ORVANTA detected new or changed matching inputs.'),
    el('p', {}, el('b', {}, 'Why matching is due:'), ' ', pendingReason(s, 'saved matching inputs changed')),
    el(
      'div',
      { class: 'modalActions' },
      el('button', { type: 'button', class: 'btn gold', id: 'performMatchingNowBtn' }, 'Perform Matching'),
      el('button', { type: 'button', class: 'btn ghost', id: 'performMatchingLaterBtn' }, 'Not yet')
    )
  );
  byId('performMatchingNowBtn').addEventListener('click', performMatchingNow);
  byId('performMatchingLaterBtn').addEventListener('click', closeModal);
}

// Starts the matching job; a failure or a refusal keeps the dialog open.
async function performMatchingNow() {
  const dialog = shownDialog();
  const { reply, failure } = await requestOutcome(() => fetch('/api/perform-matching', { method: 'POST' }));
  if (!reply) {
    alert('Matching did not start: ' + failure.trim());
    return;
  }
  const body = await reply.json().catch(() => ({}));
  if (body.started !== true) {
    alert(MATCHING_NOT_STARTED_TEXT);
    return;
  }
  closeDialog(dialog);
  pollProgress();
}
