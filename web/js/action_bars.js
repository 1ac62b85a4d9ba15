// The refresh times and summaries of the Opportunities, Faculty and Funded
// Projects action bars, redrawn with every full redraw.

// [element, refresh time member, refresh status member].
const ACTION_REFRESH_TIMES = [
  ['lastOpportunityActionRefresh', 'lastOpportunityRefresh', 'opportunityRefreshStatus'],
  ['lastExpertiseActionRefresh', 'lastExpertiseRefresh', 'expertiseRefreshStatus'],
  ['lastFundingActionRefresh', 'lastFundedProjectRefresh', 'fundedProjectRefreshStatus'],
];

function setActionRefreshTime(id, value, partial) {
  const node = byId(id);
  if (!node) return;
  node.textContent = 'Last refreshed: ' + compactRefreshDate(value);
  node.className = 'tabActionTime ' + (partial ? 'partial' : blank(value) ? 'never' : 'fresh');
}

function setActionSummary(id, [text, stateClass]) {
  const node = byId(id);
  if (!node) return;
  node.textContent = text;
  node.className = 'tabActionSummary ' + stateClass;
}

function renderTabActionRefreshTimes() {
  const s = readinessState();
  for (const [id, member, status] of ACTION_REFRESH_TIMES) setActionRefreshTime(id, s[member], isPartial(s[status]));
  setActionSummary(
    'opportunityRefreshSummary',
    refreshSourceSummary(s.opportunityRefreshFailedSources, s.opportunityRefreshStatus, s.lastOpportunityRefresh)
  );
  setActionSummary(
    'fundingRefreshSummary',
    refreshSourceSummary(s.fundedProjectRefreshFailedSources, s.fundedProjectRefreshStatus, s.lastFundedProjectRefresh)
  );
  setActionSummary('expertiseRefreshSummary', expertiseRefreshSummary(s));
}
