// The detail dialog of one opportunity: marks and actions, deadlines,
// provenance, synopsis, past recipients, matches and teams.

const DEFAULT_SCORING_MODEL = 'ORVANTA Evidence Fit v7 · scholarly evidence + verified award history';
const MATCH_PARTS = [
  ['Best paper', 'publicationMax'], ['Paper breadth', 'publicationBreadth'], ['Topic profile', 'topicAlignment'],
  ['Recency', 'recentEvidence'], ['QRU profile', 'declaredAlignment'], ['Concept bridge', 'semanticAlignment'],
  ['Award fit', 'awardAlignment'], ['Funding track', 'fundingTrackRecord'],
];
const TEAM_PARTS = [
  ['Call coverage', 'coverageScore'], ['Member fit', 'memberFitScore'], ['Complementarity', 'complementarity'],
  ['Prior cohesion', 'cohesionScore'], ['Novelty', 'noveltyScore'],
];

function detailSection(title, ...children) {
  return el('section', { class: 'detailSection' }, el('h3', {}, title), ...children);
}

function scoreParts(record, parts, tag = 'div') {
  return el(tag, { class: 'scoreParts' },
    parts.map(([label, member]) => el('span', { class: 'scorePart' }, label + ' ', el('b', {}, String(Number(record[member] || 0))))));
}

function detailButtons(o) {
  return el('div', { class: 'detailActions' },
    el('button', { type: 'button', class: 'btn small' + (o.priority ? ' gold' : ''), data: { oppAction: 'priority', id: o.id } }, o.priority ? '★ Priority' : '☆ Priority'),
    el('button', { type: 'button', class: 'btn small', data: { oppAction: 'tags', id: o.id } }, '🏷 Manage tags'),
    el('button', { type: 'button', class: 'btn small', data: { oppAction: 'countdown', id: o.id } }, '⏱ ' + (o.countdownPinned ? 'Remove countdown' : 'Add countdown')),
    el('button', { type: 'button', class: 'btn small', data: { oppAction: 'verify', id: o.id, networkAction: 'verifyOpportunity' } }, 'Verify / Update Opportunity'));
}

function deadlineSection(o) {
  const full = o.fullDeadline || (o.rolling ? 'Accepted anytime' : 'Not identified');
  return detailSection('Deadline & award intelligence',
    el('p', {}, el('b', {}, award(o)), ' · ', countdown(o)),
    o.preliminaryRequired
      ? el('p', {}, el('b', {}, o.preliminaryType || 'Preliminary step'), ': ', o.preliminaryDeadline || 'date not identified — verify source')
      : null,
    el('p', {}, 'Full proposal: ', full));
}

function provenanceSection(o) {
  return detailSection('Source provenance',
    o.duplicateReason ? el('div', { class: 'notice' }, el('b', {}, 'Duplicate linkage:'), ' ', o.duplicateReason) : null,
    (o.sourceRefs || []).map((ref) => {
      const icon = favicon(ref.url);
      return el('div', { class: 'sourceRow' },
        icon ? el('img', { class: 'favicon', src: icon, alt: '' }) : null,
        el('a', { href: ref.url }, ref.source || 'Source'),
        ref.externalId ? el('span', { class: 'muted' }, ' ' + ref.externalId) : null);
    }));
}

function pastRecipientSection(o) {
  const recipients = o.pastRecipients || [];
  if (!oppFlags().matchingCurrent || !recipients.length) return null;
  return detailSection('Past award recipients in current faculty',
    el('p', { class: 'muted' }, 'These faculty have verified prior funding from the same sponsor program. This is also a bounded positive signal in Evidence Fit v7.'),
    recipients.map((r) => el('div', { class: 'recipient' },
      el('b', {}, '★ ' + (r.facultyName || 'Faculty') + ' · ' + (r.role || 'Investigator')),
      el('div', { class: 'muted small' }, (r.matchType || 'Past program recipient') + ' · ' + (r.awardTitle || '') +
        (r.amount ? ' · ' + money(r.amount) : '')))));
}

// A button: Enter or Space opens the person as a click does. A button holds
// phrasing content only, so its lines are spans shown as blocks.
function matchCard(m) {
  const dept = deptMap[m.departmentId];
  const line = (cls, text) => el('span', { class: 'matchLine ' + cls }, text);
  return el('button', { type: 'button', class: 'matchCard', data: { oppAction: 'faculty', id: m.facultyId } },
    el('span', { class: 'matchHead' }, el('b', {}, m.name || ''), el('span', { class: 'score' }, String(m.score ?? 0))),
    line('muted small', ((dept && dept.name) || '') + ' · confidence ' + (m.confidence ?? '') + ' · percentile ' + (m.rankPercentile ?? '')),
    scoreParts(m, MATCH_PARTS, 'span'),
    (m.reasons || []).length ? line('small', m.reasons.join(' · ')) : null,
    (m.evidencePublications || []).slice(0, 3).map((p) => line('muted small', typeof p === 'string' ? p : p.title || '')));
}

function teamCard(t) {
  return el('div', { class: 'teamCard' },
    el('div', { class: 'badges' }, el('span', { class: 'badge' }, t.mode || 'Best fit'),
      el('span', { class: 'badge' }, 'Team ' + (t.rank ?? '') + ' · ' + (t.score ?? 0) + '/100')),
    el('div', {}, el('b', {}, (t.facultyNames || []).join(' · '))),
    scoreParts(t, TEAM_PARTS),
    t.rationale ? el('p', { class: 'small' }, t.rationale) : null,
    (t.ideas || []).map((idea) => el('div', { class: 'small' }, '• ' + idea)));
}

function openOpp(id) {
  const o = opportunityById(id);
  if (!o) return;
  const current = oppFlags().matchingCurrent;
  const verified = o.verificationStatus
    ? el('p', { class: 'verification' }, el('b', {}, o.verificationStatus), ' · ', o.verificationMessage || '',
        o.verifiedAt ? ' · ' + verifiedTime(o) : '')
    : null;
  openModal(
    el('div', { class: 'oppDetail', data: { oppDetail: o.id } },
      el('h2', {}, o.title || 'Untitled opportunity'),
      el('div', { class: 'badges' }, el('span', { class: 'badge' }, o.sponsor || ''),
        el('span', { class: 'badge' }, o.number || 'No solicitation #'),
        el('span', { class: 'badge' }, clientState().scoringModel || DEFAULT_SCORING_MODEL)),
      detailButtons(o),
      oppTagChips(o),
      verified,
      deadlineSection(o),
      provenanceSection(o),
      detailSection('Synopsis', el('p', { class: 'synopsis' }, o.synopsis || 'No synopsis parsed.')),
      pastRecipientSection(o),
      detailSection('Evidence-backed faculty matches',
        el('p', { class: 'muted' }, 'Scores are decomposed so you can see scholarly evidence and the additional verified award-history signals.'),
        current ? (o.matches || []).map(matchCard) : matchingNeededHTML()),
      detailSection('Recommended proposal teams',
        el('p', { class: 'muted' }, 'Best Fit teams maximize call coverage and member fit while favoring useful complementarity. Novel Bridge teams explicitly surface scientifically plausible cross-domain combinations.'),
        current ? (o.teams || []).map(teamCard) : matchingNeededHTML()))
  );
}

// Draws the dialog again after a reload when it still shows that opportunity.
function refreshOpenOpp(id) {
  const shown = document.querySelector('#modal.show [data-opp-detail]');
  if (shown && shown.dataset.oppDetail === id) openOpp(id);
}
