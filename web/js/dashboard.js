// The Dashboard tab: tiles, threshold labels, the panels. The deadline list,
// countdown clocks and priority list are in dashboard_lists.js.

let DEPT_BEST_CACHE = { opportunities: null, best: null };

function dashFlags() {
  return dataReadiness(readinessState());
}

// Per department, per opportunity best match score; rebuilt only when a load
// brings a new opportunity list, so a slider drag never rescans the matches.
function cachedDepartmentBestScores(s, open) {
  if (DEPT_BEST_CACHE.opportunities !== s.opportunities) {
    DEPT_BEST_CACHE = { opportunities: s.opportunities, best: departmentBestScores(open) };
  }
  return DEPT_BEST_CACHE.best;
}

function renderThresholdLabels() {
  const t = STRONG_MATCH_THRESHOLD;
  const slider = byId('strongMatchSlider');
  if (slider && Number(slider.value) !== t) slider.value = String(t);
  for (const id of ['strongMatchValue', 'dashStrongThresholdLabel', 'oppStrongThresholdLabel']) {
    if (byId(id)) byId(id).textContent = '≥' + t;
  }
  const option = byId('strongFitOption');
  if (option) {
    option.value = String(t);
    option.textContent = 'Strong fit ≥' + t;
  }
}

function dashboardCounts(s, open) {
  const dueDays = open.map(opportunityDueDay).filter((d) => d !== null);
  const due = (w) => dueDays.filter((d) => d <= w).length;
  const known = open.filter((o) => opportunityValue(o) > 0);
  return {
    open: open.length,
    high: open.filter((o) => opportunityFit(o) >= HIGH_FIT).length,
    due5: due(5), due10: due(10), due30: due(30), due365: due(365),
    known: known.length,
    knownSum: sumKnownFunding(known),
    nsf: open.filter(isNsfOpportunity).length,
    rolling: open.filter((o) => o.rolling).length,
    forecast: (s.news || []).filter((n) => n.forecasted).length,
  };
}

// A tile waiting for the first opportunity refresh, which the note under the
// tiles asks for once.
function awaitingTile(label) {
  return el('div', { class: 'stat' }, el('b', { class: 'awaiting' }, '—'), el('span', {}, label));
}

function renderDashStats(s, flags, c) {
  const opp = (value, label) => (flags.opportunities ? statTile(value, label) : awaitingTile(label));
  const high = !flags.opportunities ? awaitingTile('High fit ≥75')
    : flags.matchingAvailable ? statTile(c.high, 'High fit ≥75') : statNeed('matching', 'High fit ≥75');
  setChildren(byId('dashStats'),
    opp(c.open, 'Open opportunities'),
    opp(money(c.knownSum), 'Total known opportunity funding'),
    high,
    opp(c.due5, 'Due ≤5 days'),
    opp(c.due10, 'Due ≤10 days'),
    opp(c.due30, 'Due ≤30 days'),
    opp(c.due365, 'Due ≤1 year'),
    flags.faculty ? statTile(enabledFacultyCount(s.faculty), 'Enabled faculty') : statNeed('faculty', 'Enabled faculty'));
  renderDashValueNote(flags, c);
}

// Under the tiles: how the funding total is counted, or, before the first
// opportunity refresh, the one thing to do first (the panels that would all
// ask for it stay hidden until then).
function renderDashValueNote(flags, c) {
  const note = byId('dashValueNote');
  if (flags.opportunities) {
    return setChildren(note, 'Total known opportunity funding uses total program funding when reported; otherwise it uses the stated award ceiling (or floor when that is the only amount). Unknown amounts are excluded. Amount known for ' + c.known + ' of ' + c.open + ' opportunities.');
  }
  const need = prerequisiteNeed('opportunities');
  const refresh = el('button', { type: 'button', class: 'btn gold', data: { networkAction: 'refreshAll', dashAction: 'refresh' } },
    'Refresh Opportunities');
  markNetworkButton(refresh, knownOffline());
  setChildren(note, el('div', { class: 'dashRefreshCall' }, el('span', {}, el('b', {}, need.title), ' · ', need.hint), refresh));
}

function renderUpdateNotice(s, flags) {
  const notice = s.updateNotice
    ? el('div', { class: 'notice' }, el('b', {}, s.majorUpdate ? 'Major update' : 'Incremental update'), ': ', s.updateNotice)
    : null;
  setChildren(byId('updateNotice'), notice, matchingSnapshotNotice(flags));
}

// The box a panel shows while its prerequisite is missing, else null.
function dashNeed(flags, needsMatching) {
  if (!flags.opportunities) return dataNeededHTML('opportunities');
  if (needsMatching && !flags.matchingAvailable) return matchingNeededHTML();
  return null;
}

function renderDashFit(flags, open) {
  const need = dashNeed(flags, true);
  if (need) return setChildren(byId('dashFitViz'), need);
  const top = open.filter((o) => opportunityFit(o) > 0).sort(descendingBy(opportunityFit)).slice(0, 8);
  setChildren(byId('dashFitViz'), top.length
    ? top.map((o) => barRow(cutText(o.title, 58), opportunityFit(o), opportunityFit(o), o.title))
    : el('div', { class: 'muted' }, 'No positive matches for the current faculty selection.'));
}

function renderDashDeadline(flags, c) {
  const need = dashNeed(flags, false);
  if (need) return setChildren(byId('dashDeadline'), need);
  const bucket = (n, label) => el('div', { class: 'metric' }, el('b', {}, String(n)), el('span', {}, label));
  setChildren(byId('dashDeadline'),
    el('div', { class: 'metrics' }, bucket(c.due5, 'Next 5 days'), bucket(c.due10, 'Next 10 days'),
      bucket(c.due30, 'Next 30 days'), bucket(c.due365, 'Next year')),
    el('div', { class: 'small muted' }, 'Rolling / anytime: ' + c.rolling + ' · NSF opportunities: ' + c.nsf + ' · ' +
      (flags.signals ? 'Forecasted signals: ' + c.forecast : 'Forecast signals: opportunity refresh needed')));
}

function renderDashSponsor(flags, open) {
  const need = dashNeed(flags, false);
  if (need) return setChildren(byId('dashSponsor'), need);
  const top = largestCounts(open, (o) => o.sponsor || 'Unknown sponsor', 8);
  setChildren(byId('dashSponsor'), top.length
    ? top.map(({ key, count }) => barRow(cutText(key, 34), (100 * count) / top[0].count, count, key))
    : el('div', { class: 'muted' }, 'No sponsor data were returned by the completed opportunity refresh.'));
}

function renderDashDept(s, flags, open) {
  const need = dashNeed(flags, true);
  if (need) return setChildren(byId('dashDept'), need);
  const best = cachedDepartmentBestScores(s, open);
  const rows = (s.departments || [])
    .filter((d) => d.enabled !== false && recordEnabled(collegeMap[d.collegeId]))
    .map((d) => ({ d, n: departmentStrongCount(best, d.id, STRONG_MATCH_THRESHOLD) }))
    .filter((x) => x.n > 0)
    .sort(descendingBy((x) => x.n))
    .slice(0, 9);
  if (!rows.length) return setChildren(byId('dashDept'), el('div', { class: 'muted' }, 'No department matches for the current selection.'));
  const most = Math.max(1, rows[0].n);
  setChildren(byId('dashDept'), rows.map(({ d, n }) => barRow(String(d.name || '').replace('Engineering', 'Eng.'), (100 * n) / most, n, d.name)));
}

const HEALTH_CARDS = [
  ['OK', 'good', (st) => st === 'OK'],
  ['Warning', 'amber', (st) => st === 'WARNING'],
  ['Error', 'bad', (st) => st === 'ERROR'],
  ['Not run', 'muted', (st) => st === '' || st === 'NOT RUN'],
];

function sourceHealthCards(sources) {
  return el('div', { class: 'healthCards' }, HEALTH_CARDS.map(([label, cls, test]) =>
    el('div', { class: 'healthCard ' + cls },
      el('b', {}, String((sources || []).filter((src) => test(String(src.status ?? ''))).length)),
      el('span', {}, label))));
}

function renderDashHealth(s, flags) {
  if (!flags.opportunities) {
    return setChildren(byId('dashHealth'), dataNeededHTML('opportunities', 'Run Refresh Opportunities to populate source health and NSF coverage.'));
  }
  setChildren(byId('dashHealth'), sourceHealthCards(s.sources),
    el('div', { class: 'small muted' }, 'Canonical NSF: ' + Number((s.nsfCoverage || {}).canonicalNsf || 0) +
      ' · Matching: ' + (s.matchingStatus || 'Waiting for data')));
}

function teamNames(team) {
  return (team && team.facultyNames) || [];
}

function actCard(o) {
  const fit = opportunityFit(o);
  const names = teamNames((o.teams || [])[0]);
  return el('div', { class: 'dashCard' },
    el('div', { class: 'badges' }, el('span', { class: 'badge' }, 'Fit ' + fit),
      opportunityValue(o) >= MILLION ? el('span', { class: 'badge gold' }, '$1M+') : null),
    el('b', {}, o.title || ''),
    el('div', { class: 'small muted' }, o.sponsor || ''),
    names.length ? el('div', { class: 'small' }, 'Recommended team: ' + names.join(' · ')) : null,
    el('div', { class: 'small' }, countdown(o), ' · ', award(o)),
    el('button', { type: 'button', class: 'linkBtn', data: { oppAction: 'open', id: o.id } }, 'Details & teams'));
}

function renderDashOpps(flags, open) {
  const need = dashNeed(flags, true);
  if (need) return setChildren(byId('dashOpps'), need);
  const top = topOpportunitiesToAct(open, STRONG_MATCH_THRESHOLD);
  setChildren(byId('dashOpps'), top.length ? top.map(actCard)
    : el('div', { class: 'muted' }, 'No matched opportunities for the current faculty selection.'));
}

function renderDashTeams(flags, open) {
  const need = dashNeed(flags, true);
  if (need) return setChildren(byId('dashTeams'), need);
  const teams = open.flatMap((o) => (o.teams || []).filter((t) => (t.departments || []).length >= 2).map((t) => ({ o, t })))
    .sort(descendingBy((x) => Number(x.t.score) || 0))
    .slice(0, 6);
  if (!teams.length) return setChildren(byId('dashTeams'), el('div', { class: 'muted' }, 'No cross-department team recommendations for the current selection.'));
  setChildren(byId('dashTeams'), teams.map(({ o, t }) => {
    const mode = t.mode || 'Best Fit';
    return el('div', { class: 'dashRow' },
      el('span', { class: 'badge ' + (mode.toLowerCase() === 'novel bridge' ? 'gold' : 'purple') }, mode + ' ' + (Number(t.score) || 0)),
      el('b', {}, cutText(o.title, 70)),
      el('div', { class: 'small' }, teamNames(t).join(' · ')),
      el('div', { class: 'small muted' }, (t.departments || []).join(' + ')));
  }));
}

function dashSignalRow(n) {
  const strength = Number(n.signalStrength) || 0;
  return el('div', { class: 'dashRow' },
    el('span', { class: 'badge ' + (n.forecasted ? 'gold' : 'blue') }, 'Signal ' + strength),
    el('b', {}, cutText(n.title, 76)),
    el('div', { class: 'small muted' }, (n.source || '') + (n.publishedDate ? ' · ' + n.publishedDate : '')),
    el('span', { class: 'rowActions' },
      el('button', { type: 'button', class: 'btn small' + (n.priority ? ' gold' : ''), data: { newsAction: 'priority', id: n.id } }, n.priority ? '★ Priority' : '☆ Priority'),
      el('button', { type: 'button', class: 'btn small', data: { newsAction: 'tags', id: n.id } }, '🏷 Tags')),
    callPageFunction('newsTagChips', n));
}

function renderDashSignals(s, flags) {
  if (!flags.signals) return setChildren(byId('dashSignals'), dataNeededHTML('signals'));
  const top = [...(s.news || [])].sort(descendingBy((n) => Number(n.signalStrength) || 0)).slice(0, 6);
  setChildren(byId('dashSignals'), top.length ? top.map(dashSignalRow)
    : el('div', { class: 'muted' }, 'The completed opportunity refresh returned no funding signals.'));
}

function renderDashboard() {
  if (!byId('dashStats')) return;
  const s = clientState();
  const flags = dashFlags();
  const open = openOpportunities(s);
  const c = dashboardCounts(s, open);
  renderThresholdLabels();
  byId('dashboard').classList.toggle('awaitingOpportunities', !flags.opportunities);
  renderDashStats(s, flags, c);
  renderUpdateNotice(s, flags);
  renderDashFit(flags, open);
  renderDashDeadline(flags, c);
  renderDashboardDeadlineList();
  renderDashboardCountdownList();
  renderPriorityDashboard();
  renderDashSponsor(flags, open);
  renderDashDept(s, flags, open);
  renderDashHealth(s, flags);
  renderDashOpps(flags, open);
  renderDashTeams(flags, open);
  renderDashSignals(s, flags);
}
