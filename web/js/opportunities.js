// The Opportunities tab: the list with its filters, chips, count and paging,
// the cards, the six tiles, the two charts and the prerequisite banner.

let OPP_RENDER_LIMIT = OPP_PAGE_SIZE;
var PAST_RECIPIENT_ONLY = false;

function oppFlags() {
  return dataReadiness(readinessState());
}

function readOpportunityFilters() {
  return {
    q: selected(null, 'q').toLowerCase(),
    sponsor: selected(null, 'sponsor'),
    sourceClass: selected(null, 'sourceClass'),
    institutions: selectedMulti('institutionFilter'),
    departments: selectedMulti('deptFilter'),
    college: selected(null, 'collegeFilter'),
    due: selected(null, 'dueFilter'),
    award: selected(null, 'awardFilter'),
    fit: selected(null, 'fitFilter'),
    stage: selected(null, 'prelimFilter'),
    tag: selected(null, 'tagFilter'),
    priority: selected(null, 'priorityFilter'),
    closed: selected(null, 'closedFilter') || 'open',
    sort: selected(null, 'sortFilter') || 'deadline',
    pastRecipientOnly: PAST_RECIPIENT_ONLY,
  };
}

// The filters the list applies, as the export takes them: the matching
// filters only while matching is current, and the order the list falls
// back to when it is not.
function opportunityViewFilters() {
  const f = readOpportunityFilters();
  const current = oppFlags().matchingCurrent;
  const sort = !current && (f.sort === 'fit' || f.sort === 'team') ? 'deadline' : f.sort;
  const filters = [
    ['q', selected(null, 'q')], ['sponsor', f.sponsor], ['sourceClass', f.sourceClass], ['due', f.due], ['award', f.award],
    ['prelim', f.stage], ['tag', f.tag], ['priority', f.priority], ['closed', f.closed], ['sort', sort],
  ];
  if (!current) return filters;
  return filters.concat([['fit', f.fit], ['institution', f.institutions], ['college', f.college], ['dept', f.departments],
    ['pastRecipient', f.pastRecipientOnly ? '1' : '']]);
}

function opportunityFilterContext(matchingCurrent) {
  return {
    matchingCurrent,
    searchText: (o) => cachedSearchText(OPP_SEARCH_INDEX, o, opportunitySearchText),
    institutionOfMatch: institutionIdForMatch,
    hasSelectedPastRecipient: (o) => opportunityHasSelectedPastRecipient(o, matchingCurrent),
  };
}

function hierarchyRecordEnabled(map, id) {
  const r = map[id];
  return !r || r.enabled !== false;
}

// A past recipient whose person exists, is enabled, and whose department,
// college and institution are not disabled; only while matching is current.
function opportunityHasSelectedPastRecipient(o, matchingCurrent = oppFlags().matchingCurrent) {
  if (!matchingCurrent) return false;
  return (o.pastRecipients || []).some((r) => {
    const f = facMap[r.facultyId];
    if (!f || f.enabled === false) return false;
    return hierarchyRecordEnabled(deptMap, f.departmentId) && hierarchyRecordEnabled(collegeMap, f.collegeId) &&
      hierarchyRecordEnabled(institutionMap, institutionIdForFacultyId(f.id));
  });
}

function pastRecipientChips(o, matchingCurrent = oppFlags().matchingCurrent) {
  const recipients = (o && o.pastRecipients) || [];
  if (!matchingCurrent || !recipients.length) return null;
  const n = recipients.length;
  return el('div', { class: 'pastRecipients' },
    el('span', { class: 'badge gold' }, '★ ' + n + ' past award recipient' + (n === 1 ? '' : 's')),
    recipients.map((r) => el('span', { class: 'badge gold', title: r.awardTitle || 'Prior funded project' }, '★ ' + (r.facultyName || 'Faculty'))));
}

function filterNote(flags, f) {
  if (flags.matchingCurrent || !matchingFiltersRequested(f)) return null;
  if (matchingResultsAvailable()) {
    return [el('b', {}, 'Matching update pending.'),
      ' The opportunity catalog remains visible, but institution/department/fit filters wait for the next completed Perform Matching run so stale faculty evidence is never presented as current.'];
  }
  return [el('b', {}, 'Matching has not been completed yet.'),
    ' The opportunity catalog remains visible. Institution, college, department, Past Recipient, and fit filters will activate after Perform Matching.'];
}

function renderFilterNote(flags, f) {
  const note = byId('oppFilterStateNote');
  const content = f ? filterNote(flags, f) : null;
  note.className = 'filterStateNote' + (content ? ' show' : '');
  setChildren(note, content);
}

function renderOpps() {
  const list = byId('opplist');
  if (!list) return;
  renderOpportunityPrereqBanner();
  const flags = oppFlags();
  const all = clientState().opportunities || [];
  if (!flags.opportunities) {
    byId('oppCount').textContent = 'Opportunity refresh needed';
    setChildren(list, dataNeededHTML('opportunities'));
    renderFilterNote(flags, null);
    updateQuickFilterState();
    return;
  }
  const f = readOpportunityFilters();
  renderFilterNote(flags, f);
  const results = filterAndSortOpportunities(all, f, opportunityFilterContext(flags.matchingCurrent));
  const page = opportunityPage(results.length, OPP_RENDER_LIMIT);
  const cards = results.slice(0, page.drawn).map((o) => oppCard(o, flags.matchingCurrent));
  const tail = page.more
    ? [el('button', { type: 'button', class: 'btn loadMore', data: { oppAction: 'more' } }, 'Show ' + page.more + ' more'),
        el('div', { class: 'muted small' }, page.drawn + ' of ' + results.length +
          ' matching opportunities rendered · search and filters still evaluate the complete dataset')]
    : null;
  setChildren(list, results.length ? [cards, tail] : el('div', { class: 'empty' }, 'No opportunities match these filters.'));
  const closedCount = all.filter(opportunityIsClosed).length;
  byId('oppCount').textContent = results.length + (flags.matchingCurrent ? ' matched' : ' opportunities') + ' · ' +
    closedCount + ' closed · ' + all.length + ' total';
  updateQuickFilterState();
  // The new cards' network buttons get their offline marks.
  callPageFunction('renderConnectivity');
}

function loadMoreOpps() {
  OPP_RENDER_LIMIT += OPP_PAGE_SIZE;
  renderOpps();
}

// The matches a card shows: those meeting every selected hierarchy level.
function shownMatches(o) {
  const institutions = selectedMulti('institutionFilter');
  const college = selected(null, 'collegeFilter');
  const departments = selectedMulti('deptFilter');
  const matches = o.matches || [];
  if (!institutions.length && !college && !departments.length) return matches;
  return matches.filter((m) => (!institutions.length || institutions.includes(institutionIdForMatch(m))) &&
    (!college || m.collegeId === college) && (!departments.length || departments.includes(m.departmentId)));
}

function sourceBadge(ref) {
  const icon = favicon(ref.url);
  return el('span', { class: 'badge source' }, icon ? el('img', { class: 'favicon', src: icon, alt: '', loading: 'lazy' }) : null, ref.source || 'Source');
}

function verifiedTime(o) {
  return String(o.verifiedAt || '').slice(0, 19).replace('T', ' ');
}

function cardBadges(o) {
  const badges = [];
  if (o.priority) badges.push(el('span', { class: 'badge gold' }, '★ PRIORITY'));
  if (opportunityIsClosed(o)) badges.push(el('span', { class: 'badge closed' }, 'CLOSED / EXPIRED'));
  if (o.verificationStatus) {
    badges.push(el('span', { class: 'badge ' + (o.verificationStatus === 'VERIFIED' ? 'good' : 'amber') }, o.verificationStatus));
  }
  for (const ref of o.sourceRefs || []) badges.push(sourceBadge(ref));
  if (Number(o.duplicateCount) > 1) badges.push(el('span', { class: 'badge' }, '↔ Duplicate fused · ' + o.duplicateCount + ' source streams'));
  if (o.preliminaryRequired) {
    badges.push(el('span', { class: 'badge amber' },
      (o.preliminaryType || 'Preliminary step') + (o.preliminaryDeadline ? ' · ' + o.preliminaryDeadline : ' · date verify')));
  }
  return el('div', { class: 'badges' }, badges);
}

function metric(value, label, cls) {
  return el('div', { class: 'metric' }, el('b', { class: cls || '' }, value), el('span', {}, label));
}

function cardMetrics(o, current, shown) {
  const next = (o.nextActionLabel || 'Next action') + (o.nextActionDate ? ' · ' + o.nextActionDate : '');
  const fit = current
    ? [metric(String(shown.length ? shown[0].score : o.matchScore || 0), 'Top faculty fit'), metric(String(o.teamScore || 0), 'Best team fit')]
    : [metricNeed('matching', 'Top faculty fit'), metricNeed('matching', 'Best team fit')];
  return el('div', { class: 'metrics' }, metric(award(o), 'Award range / ceiling'), metric(countdown(o), next, dueClass(o)), fit);
}

function matchChip(m) {
  const dept = deptMap[m.departmentId];
  const where = [institutionName(institutionIdForMatch(m)), dept && dept.name].filter(Boolean).join(' · ');
  return el('span', { class: 'matchChip' }, el('b', {}, m.name || ''), ' ', String(m.score ?? 0), where ? ' · ' + where : '');
}

function cardButtons(o) {
  const id = o.id;
  return [
    el('button', { type: 'button', class: 'btn small' + (o.priority ? ' gold' : ''), data: { oppAction: 'priority', id } }, o.priority ? '★ Priority' : '☆ Priority'),
    el('button', { type: 'button', class: 'btn small', data: { oppAction: 'tags', id } }, '🏷 Tags'),
    el('button', { type: 'button', class: 'btn small' + (o.countdownPinned ? ' active' : ''), data: { oppAction: 'countdown', id } },
      '⏱ ' + (o.countdownPinned ? 'Countdown' : 'Add countdown')),
    el('button', { type: 'button', class: 'btn small', data: { oppAction: 'verify', id, networkAction: 'verifyOpportunity' } }, 'Verify / Update'),
  ];
}

function oppCard(o, current = oppFlags().matchingCurrent) {
  const shown = shownMatches(o);
  return el(
    'article',
    { class: 'oppCard' + (opportunityIsClosed(o) ? ' closed' : ''), data: { id: o.id } },
    cardBadges(o),
    el('h3', {}, o.title || 'Untitled opportunity'),
    el('div', { class: 'muted' }, (o.number || 'No solicitation number') + ' · ' + (o.opportunityType || 'Funding opportunity')),
    oppTagChips(o),
    pastRecipientChips(o, current),
    cardMetrics(o, current, shown),
    current
      ? el('div', { class: 'matchChips' }, shown.slice(0, 5).map(matchChip))
      : el('div', { class: 'muted small' }, 'Matching needed to populate faculty fits.'),
    o.verificationMessage
      ? el('div', { class: 'verification small' }, el('b', {}, 'Verification:'), ' ', o.verificationMessage,
          o.verificationStatus === 'VERIFIED' && o.verifiedAt ? ' · ' + verifiedTime(o) : '')
      : null,
    el('div', { class: 'cardFoot' },
      el('span', { class: 'sponsor' }, o.sponsor || ''),
      el('span', { class: 'cardActions' }, cardButtons(o),
        el('a', { href: o.url, class: 'sourceLink' }, 'Official source ↗'),
        el('button', { type: 'button', class: 'linkBtn', data: { oppAction: 'open', id: o.id } }, 'Details & teams')))
  );
}

function statTile(value, label) {
  return el('div', { class: 'stat' }, el('b', {}, String(value)), el('span', {}, label));
}

// A tile whose value is a sentence or a date rather than a figure: body text,
// so that it does not stretch the row of tiles.
function statText(text, label) {
  return el('div', { class: 'stat' }, el('b', { class: 'statText' }, String(text)), el('span', {}, label));
}

function renderStats() {
  const box = byId('stats');
  if (!box) return;
  const s = clientState();
  const flags = oppFlags();
  const open = openOpportunities(s);
  const opp = (value, label) => (flags.opportunities ? statTile(value, label) : statNeed('opportunities', label));
  const nextSoon = open.filter((o) => !o.rolling && days(o.nextActionDate) >= 0 && days(o.nextActionDate) <= 60).length;
  setChildren(
    box,
    opp(open.length, 'Canonical open opportunities'),
    (s.faculty || []).length ? statTile(enabledFacultyCount(s.faculty), 'Enabled faculty') : statNeed('faculty', 'Enabled faculty'),
    opp(nextSoon, 'Next actions ≤60 days'),
    opp(open.filter((o) => o.preliminaryRequired).length, 'Preliminary stages'),
    opp(open.filter((o) => Number(o.duplicateCount) > 1).length, 'Multi-source duplicates fused'),
    flags.signals ? statTile((s.news || []).filter((n) => n.forecasted).length, 'Forecasted / upcoming signals') : statNeed('signals', 'Forecasted / upcoming signals')
  );
}

function barRow(label, percent, value, title) {
  return el('div', { class: 'barRow', title: title || label },
    el('span', { class: 'barLabel' }, label),
    el('span', { class: 'barTrack' }, el('span', { class: 'bar', style: 'width:' + Math.max(0, Math.min(100, percent)) + '%' })),
    el('b', {}, String(value)));
}

function fitRows(open) {
  const top = [...open].sort(descendingBy((o) => Number(o.teamScore || 0))).slice(0, 7).filter((o) => opportunityFit(o) > 0);
  if (!top.length) return el('div', { class: 'muted' }, 'No matched opportunities are available.');
  return top.map((o) => {
    const title = String(o.title || '');
    const fit = opportunityFit(o);
    return barRow(title.length > 52 ? title.slice(0, 52) + '…' : title, fit, fit, title);
  });
}

function deptRows(open) {
  const threshold = Number(STRONG_MATCH_THRESHOLD) || 60;
  const counts = (clientState().departments || [])
    .filter((d) => d.enabled !== false && hierarchyRecordEnabled(collegeMap, d.collegeId) && collegeMap[d.collegeId])
    .map((d) => ({ d, n: open.filter((o) => (o.matches || []).some((m) => m.departmentId === d.id && Number(m.score) >= threshold)).length }))
    .filter((x) => x.n > 0)
    .sort(descendingBy((x) => x.n));
  if (!counts.length) return el('div', { class: 'muted' }, 'No department matches are available.');
  const most = Math.max(1, counts[0].n);
  return counts.map(({ d, n }) => barRow(String(d.name || '').replace('Engineering', 'Eng.'), (100 * n) / most, n, d.name));
}

function renderVisuals() {
  const fit = byId('fitViz');
  const dept = byId('deptViz');
  if (!fit || !dept) return;
  const flags = oppFlags();
  if (byId('oppStrongThresholdLabel')) byId('oppStrongThresholdLabel').textContent = '≥' + STRONG_MATCH_THRESHOLD;
  if (!flags.opportunities) {
    setChildren(fit, dataNeededHTML('opportunities'));
    setChildren(dept, dataNeededHTML('opportunities'));
    return;
  }
  if (!flags.matchingAvailable) {
    setChildren(fit, matchingNeededHTML());
    setChildren(dept, matchingNeededHTML());
    return;
  }
  const open = openOpportunities(clientState());
  setChildren(fit, matchingSnapshotNotice(flags), fitRows(open));
  setChildren(dept, deptRows(open));
}

function renderOpportunityPrereqBanner() {
  const banner = byId('opportunityPrereqBanner');
  if (!banner) return;
  const s = readinessState();
  const flags = dataReadiness(s);
  if (!flags.opportunities) return setChildren(banner, dataNeededHTML('opportunities'));
  if (!flags.scholarly) {
    return setChildren(banner, dataNeededHTML('scholarly',
      'Update Scholarly Evidence before running evidence-backed matching. Faculty rosters are maintained by Excel/manual edits and do not independently gate matching. The opportunity catalog below remains available.'));
  }
  if (!flags.funding) {
    return setChildren(banner, dataNeededHTML('funding', 'Update Funding Sources before Perform Matching. The opportunity catalog below remains available.'));
  }
  if (!matchingHasRun(s)) {
    return setChildren(banner, matchingStatusBannerHTML(
      'All baseline data is available. Run Perform Matching to populate faculty fit, teams, institution/department match filters, and Past Recipient indicators.'));
  }
  if (!flags.matchingCurrent) {
    return setChildren(banner, el('div', { class: 'snapshotNotice partial' }, el('b', {}, 'Matching update pending.'),
      ' Funding/faculty/opportunity inputs changed after the last completed matching pass. The opportunity catalog remains visible, but matching-dependent scores, teams, and hierarchy match filters will update only after ',
      el('b', {}, 'Perform Matching'), '.'));
  }
  setChildren(banner);
}
