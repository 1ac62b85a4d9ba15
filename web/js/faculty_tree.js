// The Faculty tab's roster view: the search count, the audit figures, the
// OpenAlex key status and the tree institution → college → department →
// people in state order, each level with its enable switch, Update and
// Delete. The person window, the topic bubbles and the scholarly dialogs are
// faculty_person.js, faculty_topics.js and faculty_scans.js.

const FACULTY_CARD_SUMMARY_CHARS = 220;

// A search-only redraw keeps the key status as it is.
function renderPeople(searchOnly) {
  const s = clientState();
  const hits = facultySearchHits(s.faculty || [], FACULTY_SEARCH);
  renderFacultySearchCount(s.faculty || [], hits);
  renderPeopleAudit(s);
  renderExpertiseAudit(s);
  if (!searchOnly) renderOpenAlexKeyStatus(s);
  renderPeopleTree(s, hits);
}

// The ids of the people the query matches; null without a query.
function facultySearchHits(people, query) {
  if (!searchTerms(query).length) return null;
  return new Set(people.filter((f) => facultySearchMatches(f, query)).map((f) => f.id));
}

function renderFacultySearchCount(people, hits) {
  const node = byId('facultySearchCount');
  if (!node) return;
  node.textContent = hits
    ? hits.size + ' of ' + people.length + ' faculty/researchers shown'
    : people.length + ' faculty/researchers';
}

function renderPeopleAudit(s) {
  const node = byId('peopleAudit');
  if (!node) return;
  if (!dataReadiness(s).faculty) return setChildren(node, dataNeededHTML('faculty'));
  const people = s.faculty || [];
  const manual = people.filter((f) => f.manual === true).length;
  setChildren(
    node,
    statTile(people.length, 'Faculty and researchers'),
    statTile((s.institutions || []).length, 'Institutions'),
    statTile(people.length - manual, 'Packaged / built-in people'),
    statTile(manual, 'Manual / imported people')
  );
}

function renderExpertiseAudit(s) {
  const node = byId('expertiseAudit');
  if (!node) return;
  if (!dataReadiness(s).scholarly) return setChildren(node, dataNeededHTML('scholarly'));
  const profiles = (s.faculty || []).map((f) => f.expertise || {});
  const withStatus = (status) => profiles.filter((x) => x.status === status).length;
  setChildren(
    node,
    statTile(withStatus('VERIFIED'), 'Verified scholarly identities'),
    statTile(withStatus('PARTIAL'), 'Partial evidence profiles'),
    statTile(withStatus('IDENTITY REVIEW'), 'Identity review needed'),
    statTile(profiles.filter((x) => !blank(x.validatedAt)).length, 'Individually validated'),
    statText(s.matchingStatus || 'Waiting for data', 'Matching status'),
    statText(blank(s.lastExpertiseRefresh) ? 'Not yet run' : shortStamp(s.lastExpertiseRefresh), 'Last usable scholarly refresh')
  );
}

// One provider's coverage counts from the state reply's members, e.g.
// prefix "openAlex" reads openAlexProfiles, openAlexNoMatch, openAlexMissing.
function providerCoverageText(prefix, ready) {
  if (!ready) return 'Scholarly evidence refresh needed for coverage counts.';
  const n = (member) => Number(DATA[prefix + member]) || 0;
  return n('Profiles') + ' matched · ' + n('NoMatch') + ' no match · ' + n('Missing') + ' unchecked/stale.';
}

function renderOpenAlexKeyStatus(s) {
  const node = byId('openAlexKeyStatus');
  if (!node) return;
  const ready = dataReadiness(s).scholarly;
  const openAlex = openAlexConfigured()
    ? [el('b', {}, 'OpenAlex key configured and active.'), ' ', providerCoverageText('openAlex', ready)]
    : [el('b', {}, 'OpenAlex disabled.'), ' Add a valid key to enable OpenAlex or Both.'];
  setChildren(node, el('div', {}, openAlex), el('div', {}, el('b', {}, 'Crossref:'), ' ', providerCoverageText('crossref', ready)));
}

// The people of each institution: those whose college names it.
function peopleByInstitution(s) {
  const out = {};
  for (const f of s.faculty || []) {
    const college = collegeMap[f.collegeId];
    if (college) (out[college.institutionId] ||= []).push(f);
  }
  return out;
}

function renderPeopleTree(s, hits) {
  const tree = byId('peopleTree');
  if (!tree) return;
  const byInstitution = peopleByInstitution(s);
  const branches = (s.institutions || []).map((i) =>
    rosterBranch('institution', i, byInstitution[i.id], hits, () =>
      (s.colleges || []).filter((c) => c.institutionId === i.id).map((c) => collegeBranch(s, c, hits))));
  const shown = branches.filter(Boolean);
  if (shown.length) return setChildren(tree, shown);
  // The words searched for, not a pasted page.
  const empty = hits ? 'No faculty or researchers match “' + searchTerms(FACULTY_SEARCH).join(' ') + '”.' : 'No institutions configured.';
  setChildren(tree, el('div', { class: 'empty' }, empty));
}

function collegeBranch(s, c, hits) {
  return rosterBranch('college', c, FACULTY_BY_COLLEGE[c.id], hits, () =>
    (s.departments || []).filter((d) => d.collegeId === c.id).map((d) => departmentBranch(d, c, hits)));
}

// A department shows its people whose own college is this branch's: a person
// whose college is missing or elsewhere belongs to no branch.
function departmentBranch(d, college, hits) {
  const people = (FACULTY_BY_DEPT[d.id] || []).filter((f) => f.collegeId === college.id);
  return rosterBranch('department', d, people, hits, (shown) => shown.map(rosterPersonCard));
}

// A level with its heading and children(shownPeople); with a query, a level
// without a matching person is left out (null).
function rosterBranch(type, record, people, hits, children) {
  const all = people || [];
  const shown = hits ? all.filter((f) => hits.has(f.id)) : all;
  if (hits && !shown.length) return null;
  const count = hits ? shown.length + ' shown · ' + all.length + ' total' : all.length + ' faculty/researchers';
  return el(
    'div',
    { class: 'rosterLevel ' + type, data: { rosterLevel: type, id: record.id } },
    rosterHeading(type, record, count),
    el('div', { class: type === 'department' ? 'rosterCards' : 'rosterChildren' }, children(shown).filter(Boolean))
  );
}

function rosterLevelBadge(type, record) {
  if (record.manual) return el('span', { class: 'badge blue' }, 'MANUAL');
  return type === 'institution' ? el('span', { class: 'badge builtIn' }, 'BUILT IN') : null;
}

function rosterHeading(type, record, count) {
  return el(
    'div',
    { class: 'rosterHead' },
    rosterEnableSwitch(type, record),
    el('span', { class: 'rosterName' }, record.name || record.id),
    rosterLevelBadge(type, record),
    el('span', { class: 'rosterCount' }, count),
    el('span', { class: 'rosterActions' }, rosterButton('edit-' + type, record.id, 'Update'), rosterButton('delete-' + type, record.id, 'Delete', 'danger'))
  );
}

function rosterButton(action, id, text, extraClass) {
  return el('button', { type: 'button', class: 'btn small ghost ' + (extraClass || ''), data: { rosterAction: action, id } }, text);
}

// The switch posts at once (toggleItem); it never opens the person window.
function rosterEnableSwitch(type, record) {
  return el(
    'label',
    { class: 'rosterSwitch', title: 'Include in matching' },
    el('input', { type: 'checkbox', checked: record.enabled === true, 'aria-label': 'Enable ' + (record.name || record.id), data: { rosterToggle: type, id: record.id } }),
    el('span', { class: 'rosterSlider' })
  );
}

function facultyProfileBadge(f) {
  const status = (f.expertise || {}).status || 'NOT PROFILED';
  return el('span', { class: 'badge ' + profileStatusClass(status) }, status);
}

function facultyCardSummary(f) {
  const x = f.expertise || {};
  const text = !blank(x.summary) ? x.summary : !blank(f.research) ? f.research : 'Scholarly profile not yet resolved';
  return Array.from(String(text)).slice(0, FACULTY_CARD_SUMMARY_CHARS).join('');
}

// Up to four bubbles of the topic preview, without controls.
function facultyCardTopics(f) {
  return balancedFacultyTopicPreview(f).map(topicBubble);
}

// The whole card opens the person window by mouse; its name is the button
// that opens it by keyboard (Enter or Space).
function rosterPersonCard(f) {
  return el(
    'div',
    { class: 'rosterCard', data: { rosterOpen: f.id } },
    el('div', { class: 'rosterCardHead' }, rosterEnableSwitch('faculty', f),
      el('button', { type: 'button', class: 'rosterCardName', title: 'Open ' + (f.name || f.id), data: { rosterOpen: f.id } }, f.name || f.id),
      facultyProfileBadge(f), rosterStatusBadge(f)),
    el('div', { class: 'rosterCardTitle' }, f.title || f.roleClass || ''),
    el('div', { class: 'rosterCardSummary' }, facultyCardSummary(f)),
    el('div', { class: 'rosterCardTopics' }, facultyCardTopics(f)),
    el('div', { class: 'rosterActions' }, rosterButton('edit-faculty', f.id, 'Update'),
      rosterButton('validate-faculty', f.id, 'Validate Author'), rosterButton('delete-faculty', f.id, 'Delete', 'danger'))
  );
}

function onFacultySearchInput(event) {
  FACULTY_SEARCH = event.target.value;
  scheduleUI('faculty', () => renderPeople(true), 150);
}

function clearFacultySearch() {
  const field = byId('facultySearch');
  FACULTY_SEARCH = '';
  field.value = '';
  renderPeople(true);
  field.focus();
}

// A card click opens the person window, unless it hit one of its other
// controls.
function openFacultyFromCard(card, event) {
  const control = event.target.closest('button, input, label, a');
  if (control && !control.matches('[data-roster-open]')) return;
  callPageFunction('openFaculty', card.dataset.rosterOpen);
}

function wireFacultyRoster() {
  const tab = byId('people');
  byId('facultySearch').addEventListener('input', onFacultySearchInput);
  byId('facultySearchClear').addEventListener('click', clearFacultySearch);
  byId('saveOpenAlexKeyBtn').addEventListener('click', () => saveOpenAlexKey());
  byId('facultyImportBtn').addEventListener('click', importFacultyExcel);
  byId('personCollege').addEventListener('change', populatePersonDept);
  delegate(tab, 'change', '[data-roster-toggle]', (input) => toggleItem(input.dataset.rosterToggle, input.dataset.id, input.checked));
  delegate(tab, 'click', '[data-roster-open]', openFacultyFromCard);
  delegate(document, 'click', '[data-roster-action]', (b) => runRosterAction(b.dataset.rosterAction, b.dataset.id));
}
