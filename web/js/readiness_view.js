// The readiness as the page shows it: needed-data boxes, the tab badges, the
// export gates, the readiness button and popover, the header's Perform
// Matching button and the Funded Projects banner.

// A needed-data box: the need's title in bold above the detail or the hint.
function dataNeededHTML(kind, detail) {
  const need = prerequisiteNeed(kind);
  return el('div', { class: 'dataNeeded' }, el('b', {}, need.title), el('div', {}, detail || need.hint));
}

function matchingNeededHTML() {
  return dataNeededHTML('matching');
}

function matchingStatusBannerHTML(detail) {
  return el(
    'div',
    { class: 'matchingStatusBanner' },
    el('span', { class: 'dot' }),
    el('b', {}, 'Matching needed'),
    ' ',
    detail || 'All baseline data is available. Run Perform Matching to generate matching results.'
  );
}

// Empty unless matching is available but not current.
function matchingSnapshotNotice(flags) {
  if (!flags || !flags.matchingAvailable || flags.matchingCurrent) return '';
  return el(
    'div',
    { class: 'snapshotNotice' },
    el('b', {}, 'Matching update pending:'),
    ' showing the latest completed matching snapshot from ',
    compactRefreshDate(readinessState().lastScoringRun),
    '. Newly refreshed matching inputs will be incorporated after the next Perform Matching run.'
  );
}

function statNeed(kind, label) {
  return el('div', { class: 'stat' }, el('b', { class: 'need' }, prerequisiteNeed(kind).title), el('span', {}, label));
}

function metricNeed(kind, label) {
  return el('div', { class: 'metric' }, el('b', { class: 'need' }, prerequisiteNeed(kind).title), el('span', {}, label));
}

function setNavBadge(id, text, stateClass, title) {
  const badge = byId(id);
  if (!badge) return;
  badge.textContent = text;
  badge.className = 'badge ' + stateClass;
  badge.title = title;
}

function lightBadge(id, green, greenTitle, redTitle) {
  setNavBadge(id, green ? 'Green' : 'Red', green ? 'good' : 'bad', green ? greenTitle : redTitle);
}

function renderNavReadiness() {
  const m = matchingEvidenceMetrics();
  lightBadge(
    'navOppBadge', m.oppGreen,
    m.oppPartial
      ? 'Usable opportunity data; ' + m.failedOppCount + ' source(s) failed in the last refresh'
      : 'Green: funding opportunities were refreshed and current targets exist',
    'Red: funding opportunities have not produced usable current targets'
  );
  lightBadge(
    'navPeopleBadge', m.facultyGreen,
    'Green: Update Scholarly Evidence completed' +
      (m.failedTaskCount ? ' · ' + m.failedTaskCount + ' scholarly check warning(s) saved' : ''),
    'Red: run Update Scholarly Evidence; roster maintenance is Excel/manual only'
  );
  lightBadge(
    'navFundingBadge', m.fundingGreen,
    m.fundingPartial
      ? 'Usable funding baseline; ' + m.failedFundingCount + ' source(s) failed in the last refresh'
      : 'Green: faculty funding has been refreshed',
    'Red: faculty funding has not been refreshed'
  );
  renderExportAvailability(m);
  renderReadinessButton(m);
  renderManualMatchingState(m);
  renderReadinessPopover(m);
}

function renderReadinessButton(m) {
  const button = byId('navReadinessBtn');
  button.classList.toggle('ready', m.allGreen && !m.matchingPending);
  button.classList.toggle('bad', !m.allGreen);
  button.classList.toggle('matchDue', m.matchRunnable);
  const label = m.matchRunnable ? 'Ready to Match' : m.allGreen ? 'Green' : 'Red';
  byId('navReadinessLabel').textContent = label;
  button.title = label;
  let aria = 'Red: one or more required inputs missing';
  if (m.matchRunnable) aria = 'Green: Ready to Match';
  else if (m.allGreen) aria = 'Green: usable inputs available' + (m.warningCount ? ' with source failures noted below' : '');
  button.setAttribute('aria-label', aria);
}

function renderManualMatchingState(m) {
  const button = byId('performMatchingBtn');
  button.disabled = !m.matchRunnable;
  button.classList.toggle('matchDue', m.matchRunnable);
  button.classList.toggle('matchCurrent', !m.matchRunnable);
  button.textContent = m.matchRunnable ? 'Perform Matching · READY' : 'Perform Matching';
  if (!m.allGreen) {
    button.title = 'Perform Matching unlocks only after Opportunities, Faculty Verification, and Faculty Funding are all Green.';
  } else if (!m.matchingPending) {
    button.title = 'Matching is current. No material updates have occurred since the last completed matching pass.';
  } else {
    button.title = 'All prerequisites are Green and saved data changed. ORVANTA is ready for user-initiated matching.';
  }
}

// [tab, light, hint element, hint when Green].
const EXPORT_GATES = [
  ['opportunities', 'oppGreen', 'opportunityExportHint', 'Current View respects filters · Complete Dataset includes all stored records'],
  ['people', 'facultyGreen', 'facultyExportHint', 'Current View respects search · Complete Dataset includes all stored records'],
  ['funded-projects', 'fundingGreen', 'fundingExportHint', 'Current View respects filters · Complete Dataset includes all stored records'],
];

function setExportGate(tab, open, hintID, openHint) {
  for (const button of document.querySelectorAll('[data-export-gate]')) {
    if (button.dataset.exportGate !== tab) continue;
    button.disabled = !open;
    button.setAttribute('aria-disabled', open ? 'false' : 'true');
    button.title = open ? 'Export is available because this tab is Green.' : 'Available after this tab turns Green.';
  }
  const hint = byId(hintID);
  if (hint) hint.textContent = open ? openHint : 'Available after this tab turns Green';
}

function renderExportAvailability(m = matchingEvidenceMetrics()) {
  for (const [tab, light, hintID, openHint] of EXPORT_GATES) setExportGate(tab, m[light], hintID, openHint);
}

// The names of failed sources: from the given list by id, else the id.
function failedSourceNames(ids, sources) {
  const names = new Map((sources || []).map((src) => [src.id, src.name]));
  return (ids || []).map((id) => names.get(id) || id).join(', ');
}

function failedPrefix(partial, count) {
  return partial ? count + ' source(s) failed in the last refresh · ' : '';
}

// The three rows of the popover and of the Perform Matching dialog:
// [title, green, green text, red text].
function readinessRows(m, s) {
  const scholarFailures = scholarlyFailureSummary(s.expertiseRefreshFailedTasks) || 'scholarly checks failed';
  return [
    ['Funding Opportunities', m.oppGreen,
      m.openCount + ' open/current targets · ' + failedPrefix(m.oppPartial, m.failedOppCount) +
        'last refreshed ' + compactRefreshDate(s.lastOpportunityRefresh),
      'Refresh opportunities to establish a usable baseline.'],
    ['Faculty Verification', m.facultyGreen,
      'Scholarly evidence ' + compactRefreshDate(s.lastExpertiseRefresh) + (m.expertisePartial ? ' · ' + scholarFailures : ''),
      'Run Update Scholarly Evidence to establish the Faculty prerequisite. Roster maintenance is Excel/manual only.'],
    ['Faculty Funding', m.fundingGreen,
      failedPrefix(m.fundingPartial, m.failedFundingCount) + 'last refreshed ' + compactRefreshDate(s.lastFundedProjectRefresh),
      'Run faculty funding refresh at least once.'],
  ];
}

function readinessRow(title, green, text) {
  return el(
    'div',
    { class: 'readinessRow' },
    el('span', { class: 'mark ' + (green ? 'good' : 'bad') }, green ? 'Green' : 'Red'),
    el('div', {}, el('b', {}, title), el('div', { class: 'muted' }, text))
  );
}

function popoverWarnings(m, s) {
  const warnings = [];
  if (m.failedOppCount) {
    warnings.push('Opportunities: ' + failedSourceNames(s.opportunityRefreshFailedSources, s.sources) + ' failed in the last refresh');
  }
  if (m.expertisePartial && m.failedTaskCount) {
    warnings.push(
      'Faculty scholarly evidence: ' + m.failedTaskCount +
        ' provider check(s) failed; saved results remain usable and these checks can be retried later'
    );
  }
  if (m.failedFundingCount) {
    warnings.push('Funding: ' + failedSourceNames(s.fundedProjectRefreshFailedSources, s.fundedProjectSources) + ' failed in the last refresh');
  }
  return warnings;
}

function pendingReason(s, fallback) {
  return blank(s.matchingPendingReason) ? fallback : s.matchingPendingReason;
}

function popoverHead(m) {
  if (m.matchRunnable) {
    return ['Ready to update matching', 'All three prerequisites have usable data and a material change is waiting to be matched.', 'good', 'Green · Ready to Match'];
  }
  if (m.allGreen) {
    return ['Matching is current', 'Usable data exists for all three prerequisites. Source warnings do not block ORVANTA.', 'good', 'Green · Matching Current'];
  }
  return ['Complete all three prerequisites', 'Perform Matching is disabled only when a required data baseline is actually missing.', 'bad', 'Red · Not Ready'];
}

function readinessPill(stateClass, text) {
  return el('span', { class: 'readinessPill ' + stateClass }, text);
}

function popoverPendingNote(m, s) {
  const reason = pendingReason(s, 'Saved data changed since the last matching pass');
  if (m.matchRunnable) {
    return el('div', { class: 'readinessNote' }, readinessPill('good', 'Green · Ready to Match'), ' ', el('b', {}, 'Pending change:'), ' ', reason);
  }
  if (m.matchingPending) {
    return el('div', { class: 'readinessNote' }, el('b', {}, 'Changes detected:'), ' ', reason,
      ' · matching will unlock when the required baseline data exists.');
  }
  return null;
}

function renderReadinessPopover(m) {
  const s = readinessState();
  const [headline, line, pillClass, pillText] = popoverHead(m);
  const warnings = popoverWarnings(m, s);
  const action = readinessAction(m.recommended);
  setChildren(
    byId('navReadinessPopover'),
    el('div', { class: 'readinessHead' }, el('h3', {}, headline), el('p', {}, line), readinessPill(pillClass, pillText)),
    readinessRows(m, s).map(([title, green, ok, missing]) => readinessRow(title, green, green ? ok : missing)),
    warnings.length
      ? el('div', { class: 'readinessNote warn' }, el('b', {}, 'Incomplete source check:'), ' ',
          warnings.join(' · '), '. ORVANTA remains usable; run the main refresh again when convenient.',
          m.failedOppCount ? [' ', retryFailedSourcesButton({ readinessAction: 'retry-opportunity-sources' })] : null)
      : null,
    popoverPendingNote(m, s),
    el(
      'div',
      { class: 'readinessNext' },
      el('div', {}, el('b', {}, 'Next best action: '), action.title),
      el('div', { class: 'muted' }, action.detail),
      el('button', { type: 'button', class: 'btn ' + (m.matchRunnable ? 'gold' : 'dark'), data: { readinessAction: action.target } }, action.button)
    ),
    el(
      'p',
      { class: 'readinessRule' },
      el('b', {}, 'Rule:'),
      ' Green means usable baseline data exists. All three must be Green before Perform Matching is enabled. ' +
        'The Faculty light comes only from a completed Update Scholarly Evidence run, never from roster maintenance. ' +
        'No-match outcomes and provider failures stay visible as warnings without turning Faculty Red.'
    )
  );
}

function runReadinessAction(button) {
  closeNavReadiness();
  const target = button.dataset.readinessAction;
  if (target === 'perform-matching') openPerformMatching();
  else if (target === 'retry-opportunity-sources') retryFailedOpportunitySources();
  else goTab(target);
}

// The readiness banner of the Funded Projects tab.
function renderFundedPrereqBanner() {
  const banner = byId('fundedPrereqBanner');
  if (!banner) return;
  const s = readinessState();
  const flags = dataReadiness(s);
  if (!flags.funding) {
    setChildren(banner, dataNeededHTML('funding', 'Run Update Funding Sources. SPA/NSF/NIH tables and graphs populate from funding data and do not require matching.'));
    return;
  }
  const parts = [];
  if (flags.fundingPartial) {
    parts.push([
      'Funding refresh incomplete:',
      ' ' + (blank(s.fundedProjectRefreshMessage) ? 'one or more funding sources failed in the last refresh' : s.fundedProjectRefreshMessage) +
        '. Available and last-known-good funding records remain visible below.',
    ]);
  }
  if (!matchingHasRun(s)) {
    parts.push(['Matching needed:', ' funding tables and graphs are populated now, but award-informed opportunity matching, Past Recipient indicators, and funding-aware fit require Perform Matching.']);
  } else if (!flags.matchingCurrent) {
    parts.push(['Matching update pending:', ' funding tables and graphs are current, but matching-dependent opportunity views still reflect the last completed matching snapshot until Perform Matching runs.']);
  }
  if (!parts.length) {
    setChildren(banner);
    return;
  }
  const lines = parts.map(([head, text]) => el('div', {}, el('b', {}, head), text));
  setChildren(banner, el('div', { class: 'fundedNotice' + (flags.fundingPartial ? ' partial' : '') }, lines));
}
