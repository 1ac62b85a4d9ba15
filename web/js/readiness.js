// The readiness model: which data exist, the three lights that gate matching
// and exports, the next best action, the needed-data texts, and the summaries
// of the tab action bars. Pure functions of DATA.state (node's test runner
// loads this file with format.js and funding_records.js).

function blank(value) {
  return String(value ?? '').trim() === '';
}

function isPartial(status) {
  return String(status ?? '').trim().toUpperCase() === 'PARTIAL';
}

function readinessState() {
  return (globalThis.DATA && DATA.state) || {};
}

function sourcedFundedProject(s) {
  return (s.fundedProjects || []).some((p) => p && p.manual !== true && !blank(p.source));
}

function dataReadiness(s = readinessState()) {
  const opportunityAttempt = !blank(s.lastOpportunityRefresh);
  const opportunityPartial = isPartial(s.opportunityRefreshStatus);
  const opportunities =
    opportunityAttempt &&
    ((s.opportunities || []).length > 0 || !blank(s.lastOpportunityCompleteRefresh) || !opportunityPartial);
  const sourced = sourcedFundedProject(s);
  const fundingAttempt = !blank(s.lastFundedProjectRefresh) || sourced;
  const fundingPartial = isPartial(s.fundedProjectRefreshStatus);
  const funding =
    sourced ||
    (fundingAttempt &&
      ((s.fundedProjects || []).length > 0 || !blank(s.lastFundedProjectCompleteRefresh) || !fundingPartial));
  const scholarly = !blank(s.lastExpertiseRefresh);
  const signalAttempt = !blank(s.lastNewsRefresh);
  const matchingAvailable = !blank(s.lastScoringRun) && opportunities && scholarly && fundingAttempt;
  const matching = matchingAvailable && s.matchingPending !== true;
  return {
    opportunityAttempt, opportunityPartial, opportunities, opportunityComplete: opportunities,
    fundingAttempt, fundingPartial, funding, fundingComplete: funding,
    faculty: (s.faculty || []).length > 0,
    scholarly, facultyVerification: scholarly,
    signalAttempt, signals: signalAttempt && opportunities,
    matchingAvailable, matching, matchingCurrent: matching,
  };
}

function matchingHasRun(s = readinessState()) {
  return !blank(s.lastScoringRun);
}

function matchingResultsAvailable(s = readinessState()) {
  return matchingHasRun(s) && (s.opportunities || []).some((o) => (o.matches || []).length > 0);
}

function openOpportunities(s = readinessState()) {
  return (s.opportunities || []).filter((o) => !opportunityIsClosed(o));
}

function matchingEvidenceMetrics(s = readinessState()) {
  const openCount = openOpportunities(s).length;
  const oppGreen = !blank(s.lastOpportunityRefresh) && openCount > 0;
  const facultyGreen = !blank(s.lastExpertiseRefresh);
  const fundingGreen = !blank(s.lastFundedProjectRefresh);
  const failedOpp = s.opportunityRefreshFailedSources || [];
  const failedFunding = s.fundedProjectRefreshFailedSources || [];
  const failedTasks = s.expertiseRefreshFailedTasks || [];
  const allGreen = oppGreen && facultyGreen && fundingGreen;
  const matchingPending = s.matchingPending === true;
  const m = {
    openCount, oppGreen, facultyGreen, fundingGreen,
    oppPartial: isPartial(s.opportunityRefreshStatus),
    fundingPartial: isPartial(s.fundedProjectRefreshStatus),
    expertisePartial: isPartial(s.expertiseRefreshStatus),
    failedOppCount: failedOpp.length, failedFundingCount: failedFunding.length, failedTaskCount: failedTasks.length,
    warningCount: failedOpp.length + failedFunding.length + failedTasks.length,
    allGreen, matchingPending, matchRunnable: allGreen && matchingPending,
  };
  m.recommended = recommendedAction(m);
  return m;
}

function recommendedAction(m) {
  if (!m.oppGreen) return 'opp';
  if (!m.facultyGreen) return 'scholar';
  if (!m.fundingGreen) return 'funding';
  if (m.matchRunnable) return 'match';
  if (m.oppPartial) return 'oppRetry';
  if (m.fundingPartial) return 'fundingRetry';
  return 'review';
}

// The next best action of each recommendation: [title, detail, button, what
// the button does: a tab id or "perform-matching"].
const READINESS_ACTIONS = {
  opp: ['Refresh funding opportunities', 'Current opportunities are required before matching can run.', 'Go to Opportunities', 'opportunities'],
  scholar: ['Update scholarly evidence', 'Faculty turns Green when Update Scholarly Evidence completes; roster maintenance is Excel/manual only.', 'Go to Faculty', 'people'],
  funding: ['Refresh faculty funding', 'Run the funding refresh at least once before matching.', 'Go to Funded Projects', 'funded-projects'],
  match: ['Perform Matching', 'Saved data changed. Matching is waiting for you to start it.', 'Perform Matching', 'perform-matching'],
  oppRetry: ['Some opportunity sources failed', 'Matching remains usable. Run Refresh Opportunities again when you want to recheck all sources.', 'View Opportunities', 'opportunities'],
  fundingRetry: ['Some funding sources failed', 'Matching remains usable. Run Update Funding Sources again when you want to recheck all sources.', 'View Funded Projects', 'funded-projects'],
  review: ['Matching is current', 'All three prerequisites are Green and no material updates have occurred since the last completed matching pass.', 'Review matches', 'opportunities'],
};

function readinessAction(recommended) {
  const [title, detail, button, target] = READINESS_ACTIONS[recommended] || READINESS_ACTIONS.review;
  return { title, detail, button, target };
}

const OPPORTUNITY_PARTIAL_HINT =
  'Some opportunity sources failed in the last refresh; available/last-known-good data remains usable. Run Refresh Opportunities again to recheck all sources.';
const SIGNAL_PARTIAL_HINT =
  'Some opportunity/signal sources failed in the last refresh. Run Refresh Opportunities again to recheck all sources.';
const FUNDING_PARTIAL_HINT =
  'Some funding sources failed in the last refresh; available/last-known-good data remains usable. Run Update Funding Sources again to recheck all sources.';

// The title and hint of a missing prerequisite.
function prerequisiteNeed(kind, s = readinessState()) {
  const oppPartial = isPartial(s.opportunityRefreshStatus);
  const opportunityTitle = oppPartial ? 'Opportunity data incomplete' : 'Opportunity refresh needed';
  switch (kind) {
    case 'opportunities':
      return { title: opportunityTitle, hint: oppPartial ? OPPORTUNITY_PARTIAL_HINT : 'Run Refresh Opportunities to populate.' };
    case 'signals':
      return { title: opportunityTitle, hint: oppPartial ? SIGNAL_PARTIAL_HINT : 'Run Refresh Opportunities to populate.' };
    case 'faculty':
      return {
        title: 'Faculty verification needed',
        hint: 'Run Update Scholarly Evidence to complete Faculty verification. Faculty rosters are maintained by Excel/manual edits.',
      };
    case 'scholarly':
      return { title: 'Scholarly evidence refresh needed', hint: 'Run Update Scholarly Evidence to populate.' };
    case 'funding': {
      const partial = isPartial(s.fundedProjectRefreshStatus);
      return {
        title: partial ? 'Funding data incomplete' : 'Funding refresh needed',
        hint: partial ? FUNDING_PARTIAL_HINT : 'Run Update Funding Sources to populate.',
      };
    }
    case 'matching':
      return { title: 'Matching needed', hint: 'Run Perform Matching to populate.' };
    default:
      return { title: 'Update needed', hint: 'Refresh the required data to populate.' };
  }
}

// "Never"; the browser's short month, day, hour and minute; else the first
// 16 characters with the "T" as a blank.
function compactRefreshDate(value) {
  if (blank(value)) return 'Never';
  const text = String(value);
  const time = Date.parse(text);
  if (Number.isNaN(time)) return text.slice(0, 16).replace('T', ' ');
  return new Date(time).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

function plural(count, word) {
  return count + ' ' + word + (count === 1 ? '' : 's');
}

// Task texts read "author name · detail"; the distinct names (trimmed, in
// lower case) of those that have one.
function authorOutcomeCount(tasks) {
  const names = new Set();
  for (const task of tasks || []) {
    const text = String(task ?? '');
    const at = text.indexOf(' · ');
    if (at < 0) continue;
    const name = text.slice(0, at).trim().toLowerCase();
    if (name) names.add(name);
  }
  return names.size;
}

// Failed author verifications, then failed providers (texts without " · ").
function scholarlyFailureSummary(tasks) {
  const list = tasks || [];
  const authors = authorOutcomeCount(list);
  const providers = list.filter((t) => !String(t ?? '').includes(' · ')).length;
  const parts = [];
  if (authors) parts.push(plural(authors, 'author verification') + ' failed');
  if (providers) parts.push(plural(providers, 'scholarly provider') + ' failed');
  return parts.join(' · ');
}

function scholarlyNoMatchSummary(tasks) {
  const count = authorOutcomeCount(tasks);
  return count ? plural(count, 'author') + ' had no match' : '';
}

// The summary of an opportunity or funding refresh: [text, state class].
function refreshSourceSummary(failed, status, last) {
  const count = (failed || []).length;
  if (count) return [plural(count, 'source') + ' failed', 'fail'];
  if (isPartial(status)) return ['Some source checks failed', 'fail'];
  if (!blank(last)) return ['All sources completed', 'ok'];
  return ['', 'neutral'];
}

function expertiseRefreshSummary(s = readinessState()) {
  const refreshed = !blank(s.lastExpertiseRefresh);
  const noMatch = scholarlyNoMatchSummary(s.expertiseRefreshNoMatchTasks);
  const failures = scholarlyFailureSummary(s.expertiseRefreshFailedTasks);
  let text = [noMatch, failures].filter((p) => p).join(' · ');
  if (!text && refreshed) text = 'All author verifications completed';
  let cls = 'neutral';
  if (failures) cls = refreshed ? 'neutral' : 'fail';
  else if (!noMatch && refreshed) cls = 'ok';
  return [text, cls];
}
