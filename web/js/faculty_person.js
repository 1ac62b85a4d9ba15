// The person window of the Faculty tab (also opened from other tabs): roster
// and profile badges, the provider outcomes, verified funded projects,
// editable expertise categories, publications by provider and the declared
// research. Its controls carry the person id and topic key in data-*
// attributes read by one delegated listener.

const PROVIDERS = {
  openalex: { label: 'OpenAlex', prefix: 'openAlex' },
  crossref: { label: 'Crossref', prefix: 'crossref' },
};

function personProfile(f) {
  return (f && f.expertise) || {};
}

function providerField(profile, provider, name) {
  return String(profile[PROVIDERS[provider].prefix + name] ?? '');
}

// "MATCHED", "NO MATCH", "FAILED" or "UNCHECKED" from the provider's stored
// validation status; an empty status with a validated-at time is a match.
function authorProviderState(f, provider) {
  const profile = personProfile(f);
  const status = providerField(profile, provider, 'ValidationStatus').trim().toUpperCase();
  if (status === 'MATCHED' || (!status && providerField(profile, provider, 'ValidatedAt'))) return 'MATCHED';
  if (status === 'NO MATCH' || status === 'FAILED') return status;
  return 'UNCHECKED';
}

// The provider's stored publications and active topics.
function providerEvidenceCounts(f, provider) {
  const profile = personProfile(f);
  const pubs = (profile.publications || []).filter((p) => evidenceSourceHasProvider(p.source, provider)).length;
  const topics = topicsOfProvider(activeTopics(f), provider).length;
  return pubs + ' pubs · ' + topics + ' topics';
}

function openAlexAuthorSegment(profile) {
  const id = String(profile.openAlexAuthorId || '').replace(/\/+$/, '');
  return id ? id.slice(id.lastIndexOf('/') + 1) : '';
}

function matchedProviderDetail(f, provider) {
  const profile = personProfile(f);
  if (provider === 'openalex') return (openAlexAuthorSegment(profile) || 'author resolved') + ' · ' + providerEvidenceCounts(f, provider);
  const confidence = Number(profile.crossrefEvidenceConfidence) || 0;
  return confidence > 0 ? confidence + '% evidence confidence' : 'publication evidence resolved';
}

// A provider's stored outcome: state, validated-at and last attempt times
// (as shown) and message.
function providerOutcome(f, provider) {
  const profile = personProfile(f);
  return {
    state: authorProviderState(f, provider),
    validated: shortStamp(providerField(profile, provider, 'ValidatedAt')),
    attempt: shortStamp(providerField(profile, provider, 'LastAttemptAt')),
    message: providerField(profile, provider, 'ValidationMessage'),
  };
}

function noMatchText(attempt, message, validated) {
  return 'No match' + (attempt ? ' · checked ' + attempt : '') + (message ? ' · ' + message : '') +
    (validated ? ' · prior matched evidence retained' : '');
}

function failedText(attempt) {
  return 'Failed' + (attempt ? ' · attempted ' + attempt : '');
}

// The outcome of one provider for the validation window: state, text and
// the provider's stored message.
function authorProviderView(f, provider) {
  const { state, validated, attempt, message } = providerOutcome(f, provider);
  let text = 'Not yet checked';
  if (state === 'MATCHED') {
    text = 'Matched' + (validated ? ' · ' + validated : '') + ' · ' + matchedProviderDetail(f, provider);
  } else if (state === 'NO MATCH') {
    text = noMatchText(attempt, '', validated);
  } else if (state === 'FAILED') {
    text = failedText(attempt);
  }
  return { state, text, message };
}

// "OpenAlex: MATCHED", "Crossref: NO MATCH", or both joined for "both".
function authorValidationCompletionText(person, provider) {
  const f = typeof person === 'string' ? facMap[person] : person;
  const wanted = provider === 'both' ? ['openalex', 'crossref'] : [provider];
  return wanted
    .filter((p) => PROVIDERS[p])
    .map((p) => PROVIDERS[p].label + ': ' + authorProviderState(f, p))
    .join(' · ');
}

// The provider line of the person window's figures.
function personProviderLine(f, provider) {
  const { state, validated, attempt, message } = providerOutcome(f, provider);
  if (state === 'NO MATCH') return noMatchText(attempt, message.slice(0, 160), validated);
  if (state === 'FAILED') return failedText(attempt);
  if (state !== 'MATCHED') return 'No provider evidence yet';
  const detail = provider === 'openalex' ? matchedProviderDetail(f, provider) : providerEvidenceCounts(f, provider);
  return (validated ? validated + ' · ' : '') + detail;
}

function rosterStatus(f) {
  if (f.manual) return 'MANUAL';
  return f.userEdited ? 'USER UPDATED' : 'PACKAGED QRU ROSTER';
}

function rosterStatusBadge(f) {
  const status = rosterStatus(f);
  return el('span', { class: 'badge ' + (status === 'PACKAGED QRU ROSTER' ? 'good' : 'blue') }, status);
}

function profileStatusClass(status) {
  if (status === 'VERIFIED') return 'good';
  return status === 'IDENTITY REVIEW' ? 'amber' : 'blue';
}

function personSection(title, ...children) {
  return el('section', { class: 'personSection' }, el('h3', {}, title), ...children);
}

function personButton(label, action, id, extra) {
  return el('button', { type: 'button', class: 'btn small' + (extra ? ' ' + extra : ''), data: { personAction: action, personId: id } }, label);
}

function personHeader(f) {
  const profile = personProfile(f);
  const dept = deptMap[f.departmentId];
  const reference = f.profileUrl || f.sourceUrl;
  return [
    el('div', { class: 'personHead' }, el('h2', {}, f.name || ''),
      el('div', { class: 'personActions' }, personButton('Update faculty', 'edit', f.id), personButton('Validate Author', 'validate', f.id),
        personButton('Delete faculty', 'delete', f.id, 'danger'))),
    el('div', { class: 'muted' }, ((dept && dept.name) || '') + ' · ' + (f.title || f.roleClass || '')),
    el('div', { class: 'badges' },
      el('span', { class: 'badge ' + profileStatusClass(profile.status) }, profile.status || 'NOT PROFILED'),
      el('span', { class: 'badge' }, profile.source || 'QRU profile fallback'),
      rosterStatusBadge(f)),
    el('div', { class: 'small' }, 'Profile reference: ',
      reference ? el('a', { href: reference }, reference) : 'No profile reference URL'),
  ];
}

function personFigures(f) {
  const confidence = dataReadiness().scholarly ? String(Number(personProfile(f).evidenceConfidence) || 0) + '%' : 'Refresh needed';
  return el('div', { class: 'metrics personFigures' },
    metric(personProviderLine(f, 'openalex'), 'OpenAlex'),
    metric(personProviderLine(f, 'crossref'), 'Crossref'),
    metric(confidence, 'Combined evidence confidence'));
}

// The ledger records linked to the person, largest award first (stable).
function personFundedProjects(id) {
  return (clientState().fundedProjects || [])
    .filter((p) => fundedFacultyIDs(p).includes(id))
    .map((p, i) => [p, i])
    .sort(([a, i], [b, j]) => (Number(b.awardAmount) || 0) - (Number(a.awardAmount) || 0) || i - j)
    .map(([p]) => p);
}

function personFundedSummary(projects) {
  const spa = projects.filter((p) => fundingSourceFamily(p) === 'spa');
  const amount = spa.reduce((sum, p) => sum + fundedProjectStatAmount(p), 0);
  return projects.length + ' source record(s) · ' + spa.length + ' SPA institutional project(s) · ' + money(amount) +
    ' SPA institutional funding. NSF and NIH records coexist with SPA workbook records; matching does not double-count duplicates of one award.';
}

function personFundedSourceBadges(projects) {
  const counts = new Map();
  for (const p of projects) counts.set(p.source || '', (counts.get(p.source || '') || 0) + 1);
  const sources = [...counts.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return el('div', { class: 'badges' }, sources.map((s) => el('span', { class: 'badge' }, (s || 'Other') + ': ' + counts.get(s))));
}

function personFundedBlock(p, f) {
  const link = (p.faculty || []).find((l, i) => fundedRoleFacultyID(p, i) === f.id || l.facultyId === f.id) || {};
  const amount = fundingSourceFamily(p) === 'spa' ? fundedProjectStatAmount(p) : Number(p.awardAmount) || 0;
  const rejectable = !p.manual && String(p.sourceExternalId || '') !== '';
  return el('div', { class: 'personFunded', data: { fundId: p.id } },
    el('b', {}, p.title || 'Sponsored project'),
    el('div', { class: 'badges' }, el('span', { class: 'badge' }, p.source || 'Source'), el('span', { class: 'badge' }, link.role || 'Investigator')),
    el('div', { class: 'small' }, [p.sponsor || p.agency || 'Sponsor not parsed', money(amount), p.awardNumber].filter((x) => x).join(' · ')),
    el('div', { class: 'personFundedActions' },
      rejectable && el('button', { type: 'button', class: 'btn small ghost', data: { personAction: 'reject-funded', personId: f.id, fundId: p.id } },
        'Tag as wrong faculty match'),
      link.matchBasis && el('span', { class: 'muted small' }, 'Identity: ' + link.matchBasis),
      p.notes && el('span', { class: 'muted small' }, p.notes),
      safeHttpURL(p.sourceUrl) && el('a', { href: p.sourceUrl }, 'Official source ↗')));
}

function personFundedSection(f) {
  if (!dataReadiness().funding) return personSection('Verified funded projects', dataNeededHTML('funding'));
  const projects = personFundedProjects(f.id);
  if (!projects.length) {
    return personSection('Verified funded projects',
      el('div', { class: 'muted' }, 'The completed funding refresh found no verified funded-project record linked to this faculty member.'));
  }
  return personSection('Verified funded projects', el('div', { class: 'small' }, personFundedSummary(projects)),
    personFundedSourceBadges(projects), projects.map((p) => personFundedBlock(p, f)));
}

function evidencePanel(title, caption, children) {
  return el('div', { class: 'evidencePanel' }, el('h4', {}, title), el('div', { class: 'muted small' }, caption), children);
}

function topicPanel(f, title, topics, emptyText) {
  const bubbles = el('div', { class: 'topicBubbles' }, topics.map((t) => editableTopicBubble(t, f.id)));
  return evidencePanel(title, topics.length ? topics.length + ' active categories' : emptyText, bubbles);
}

function personTopicSection(f) {
  const active = activeTopics(f);
  const deleted = personTopics(f).filter((t) => t && t.deleted);
  const other = active.filter((t) => topicSourceClass(t) === 'manual');
  return personSection('Evidence-derived expertise categories',
    el('div', { class: 'evidencePanels' },
      topicPanel(f, 'OpenAlex evidence', topicsOfProvider(active, 'openalex'), 'No OpenAlex categories are stored for this faculty member.'),
      topicPanel(f, 'Crossref evidence', topicsOfProvider(active, 'crossref'), 'No Crossref categories are stored for this faculty member.'),
      other.length > 0 && topicPanel(f, 'Other / manually curated evidence', other, '')),
    deleted.length > 0 && el('div', { class: 'evidencePanel deletedTopics' }, el('h4', {}, 'Deleted categories'),
      el('div', { class: 'topicBubbles' }, deleted.map((t) => deletedTopicBubble(t, f.id)))));
}

function publicationEvidenceHTML(pubs) {
  return el('ul', { class: 'publicationList' }, pubs.slice(0, 8).map((p) => {
    const cited = Number(p.citedByCount) || 0;
    const facts = [p.year || '', p.venue, p.source, cited > 0 && cited + ' citations'].filter((x) => x);
    return el('li', {}, el('b', {}, p.title || ''), facts.length > 0 && el('div', { class: 'muted small' }, facts.join(' · ')));
  }));
}

function personPublicationSection(f) {
  const pubs = personProfile(f).publications || [];
  const has = (p, provider) => evidenceSourceHasProvider(p.source, provider);
  const openAlex = pubs.filter((p) => has(p, 'openalex') && !has(p, 'crossref'));
  const crossref = pubs.filter((p) => has(p, 'crossref') && !has(p, 'openalex'));
  const both = pubs.filter((p) => has(p, 'openalex') && has(p, 'crossref'));
  return personSection('Representative publication evidence',
    el('div', { class: 'evidencePanels' },
      evidencePanel('OpenAlex publications', openAlex.length ? openAlex.length + ' OpenAlex-only stored publications' : 'No OpenAlex-only publication evidence.',
        publicationEvidenceHTML(openAlex)),
      evidencePanel('Crossref publications', crossref.length ? crossref.length + ' Crossref-only stored publications' : 'No Crossref-only publication evidence.',
        publicationEvidenceHTML(crossref)),
      both.length > 0 && evidencePanel('OpenAlex + Crossref corroborated publications',
        both.length + ' publication(s) independently seen by both providers', publicationEvidenceHTML(both))));
}

// The person window; nothing opens for an unknown id.
function openFaculty(id) {
  const f = facMap[id];
  if (!f) return;
  openModal(el('div', { class: 'personWindow', data: { personWindow: f.id } },
    personHeader(f),
    personFigures(f),
    personFundedSection(f),
    personTopicSection(f),
    personPublicationSection(f),
    personSection('Declared faculty profile evidence',
      el('p', {}, f.research || 'No clean research statement is available for this faculty record.'))));
}

function personWindowShows(id) {
  const node = document.querySelector('#modal.show [data-person-window]');
  return Boolean(node && node.dataset.personWindow === id);
}

async function rejectFundedMatchFromPerson(projectId, facultyId) {
  await rejectFundedProjectMatch(projectId, facultyId);
  if (personWindowShows(facultyId)) openFaculty(facultyId);
}

const PERSON_ACTIONS = {
  edit: (d) => callPageFunction('openEditFaculty', d.personId),
  delete: (d) => callPageFunction('deleteFaculty', d.personId),
  validate: (d) => openValidateAuthor(d.personId),
  'topic-edit': (d) => editExpertiseTopic(d.personId, d.topicKey, d.topicName),
  'topic-delete': (d) => deleteExpertiseTopic(d.personId, d.topicKey, d.topicName),
  'topic-restore': (d) => restoreExpertiseTopic(d.personId, d.topicKey),
  'reject-funded': (d) => rejectFundedMatchFromPerson(d.fundId, d.personId),
  'validate-provider': (d) => validateAuthorWithProvider(d.personId, d.provider),
  'scan-provider': (d) => runBulkExpertise(d.provider),
};

// One listener for every control of the person window and the two
// scholarly dialogs, plus the tab's "Update Scholarly Evidence" button.
function wireFacultyPerson() {
  delegate(document, 'click', '[data-person-action]', (button) => {
    const run = PERSON_ACTIONS[button.dataset.personAction];
    if (run) run(button.dataset);
  });
  delegate(document, 'click', '#' + SCAN_BUTTON_ID, () => openBulkExpertiseScan());
}
