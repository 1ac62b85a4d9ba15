// Whether the Idea Match & Discovery tab can run: an open opportunity
// catalogue, a grounding researcher who is validated and holds scholarly
// evidence, the discovery index, and the navigation button they unlock.

const IDEA_VALIDATION_FRESH_MS = 30 * 24 * 60 * 60 * 1000;

function ideaMatchOpportunityReadyUI() {
  return String(clientState().lastOpportunityRefresh || '').trim() !== '' && localAIOpenOpportunities().length > 0;
}

// A stamp that parses and lies at most 30 days in the past.
function ideaMatchValidationFresh(stamp, now = Date.now()) {
  const text = String(stamp || '').trim();
  if (!text) return false;
  const t = Date.parse(text);
  return Number.isFinite(t) && now - t <= IDEA_VALIDATION_FRESH_MS;
}

function ideaMatchFacultyValidatedUI(f, now = Date.now()) {
  const x = (f && f.expertise) || {};
  const matched = (status) => String(status || '').toUpperCase() === 'MATCHED';
  return (
    (matched(x.openAlexValidationStatus) && ideaMatchValidationFresh(x.openAlexValidatedAt, now)) ||
    (matched(x.crossrefValidationStatus) && ideaMatchValidationFresh(x.crossrefValidatedAt, now))
  );
}

function ideaActiveTopics(x) {
  return ((x && x.topics) || []).filter((t) => t && !t.deleted);
}

function ideaMatchFacultyHasEvidenceUI(f) {
  const x = (f && f.expertise) || {};
  return (
    (x.publications || []).length > 0 ||
    ideaActiveTopics(x).length > 0 ||
    String(x.summary || '').trim() !== '' ||
    String((f && f.research) || '').trim() !== ''
  );
}

function ideaMatchFacultyReadyUI(f, now = Date.now()) {
  return ideaMatchFacultyValidatedUI(f, now) && ideaMatchFacultyHasEvidenceUI(f);
}

// The people the researcher list offers, by name.
function ideaMatchEnabledFaculty() {
  return (clientState().faculty || [])
    .filter((f) => facultyListedEnabled(f))
    .sort((a, b) => String(a.name || '').localeCompare(String(b.name || '')));
}

function discoveryIndexState() {
  return {
    ready: false,
    status: 'not-available',
    message: 'Funded Project Discovery requires ORVANTA_Funding_Intelligence_data\\discovery_index.',
    ...((DATA && DATA.discoveryIndex) || {}),
  };
}

function ideaMatchAvailabilityTitle(opps, discovery) {
  if (opps && discovery) return 'Idea Matcher and Funded Project Discovery are ready';
  if (opps) return 'Idea Matcher is ready';
  if (discovery) return 'Funded Project Discovery is ready';
  return 'Refresh Opportunities or provide the historical discovery index to activate this workspace';
}

function renderIdeaMatchAvailability() {
  const button = byId('navIdeaMatchTab');
  if (!button) return;
  const opps = ideaMatchOpportunityReadyUI();
  const discovery = discoveryIndexState().ready === true;
  const enabled = opps || discovery;
  button.disabled = !enabled;
  button.classList.toggle('ideaMatchLocked', !enabled);
  button.title = ideaMatchAvailabilityTitle(opps, discovery);
}

function ideaMatchFacultyLabel(f) {
  const dept = deptMap[f.departmentId];
  return [f.name, dept && dept.name, institutionName(institutionIdForFacultyId(f.id))].filter((p) => String(p || '').trim() !== '').join(' · ');
}

// The researcher list; a previous choice stays while that person is listed
// and ready.
function renderIdeaMatchFacultyList() {
  const select = byId('ideaFaculty');
  if (!select) return;
  const previous = select.value;
  const options = [el('option', { value: '' }, 'Select faculty member…')];
  let keep = false;
  for (const f of ideaMatchEnabledFaculty()) {
    const ready = ideaMatchFacultyReadyUI(f);
    let label = ideaMatchFacultyLabel(f);
    if (!ideaMatchFacultyValidatedUI(f)) label += ' · validation required';
    else if (!ready) label += ' · scholarly evidence needed';
    if (ready && f.id === previous) keep = true;
    options.push(el('option', { value: f.id, disabled: !ready }, label));
  }
  setChildren(select, options);
  select.value = keep ? previous : '';
}
