// The Faculty tab's roster edits: the enable switches, the add forms, the
// edit windows and the cascading deletes of every level. Each success reloads
// the state and follows the program's work, since many edits mark matching
// pending on the server.

// data-roster-action → the page function it runs with the element's data-id.
// Names, not references: the person window and the validation dialog live in
// other files.
const ROSTER_ACTIONS = {
  'add-institution': 'addInstitution',
  'add-college': 'addCollege',
  'add-department': 'addDepartment',
  'add-faculty': 'addFaculty',
  'edit-institution': 'openEditInstitution',
  'edit-college': 'openEditCollege',
  'edit-department': 'openEditDepartment',
  'edit-faculty': 'openEditFaculty',
  'save-institution': 'saveInstitutionEdit',
  'save-college': 'saveCollegeEdit',
  'save-department': 'saveDepartmentEdit',
  'save-faculty': 'saveFacultyEdit',
  'delete-institution': 'deleteInstitution',
  'delete-college': 'deleteCollege',
  'delete-department': 'deleteDepartment',
  'delete-faculty': 'deleteFaculty',
  'validate-faculty': 'openValidateAuthor',
  'open-faculty': 'openFaculty',
  'close-window': 'closeModal',
};

function runRosterAction(action, id) {
  if (ROSTER_ACTIONS[action]) callPageFunction(ROSTER_ACTIONS[action], id);
}

async function reloadAndFollow() {
  await load();
  pollProgress();
}

// How the roster forms label the fields a refusal of the program names:
// [the program's name for the field, the form's label].
const ROSTER_FIELD_LABELS = {
  institution: [['institution URL', 'Website URL'], ['url', 'Website URL'], ['name', 'Name']],
  college: [['college URL', 'Website URL'], ['url', 'Website URL'], ['name', 'Name']],
  department: [
    ['department directory URL', 'Faculty directory URL'], ['department research URL', 'Research URL'],
    ['url', 'Faculty directory URL'], ['researchUrl', 'Research URL'], ['name', 'Name'],
  ],
  faculty: [
    ['email', 'Email'], ['profile URL', 'Profile URL'], ['profileUrl', 'Profile URL'], ['name', 'Name'],
    ['title', 'Title / role'], ['research', 'Research areas / declared expertise'],
  ],
};

// Posts a hierarchy edit; a refusal alerts label + " failed: " + the reply
// (its field named as the form of kind labels it) and gives null, a success
// reloads, polls and gives the reply.
async function hierarchyPost(path, body, label, kind) {
  const reply = await postOrAlert(path, body, label + ' failed: ', ROSTER_FIELD_LABELS[kind]);
  if (reply) await reloadAndFollow();
  return reply;
}

async function postRosterEdit(path, body, failurePrefix, kind) {
  const reply = await postOrAlert(path, body, failurePrefix, ROSTER_FIELD_LABELS[kind]);
  if (reply) await reloadAndFollow();
  return reply;
}

// A failed switch is drawn back to the stored value.
async function toggleItem(type, id, enabled) {
  const reply = await postRosterEdit('/api/toggle', { type, id, enabled: Boolean(enabled) }, 'Could not update selection: ');
  if (!reply) renderPeople();
}

function rosterFieldValue(id) {
  const node = byId(id);
  return node ? node.value.trim() : '';
}

function clearRosterFields(ids) {
  for (const id of ids) if (byId(id)) byId(id).value = '';
}

// Checks, posts and on success clears the form's text fields.
async function submitRosterAddForm(check, message, path, body, label, kind, textFields) {
  if (!check) {
    alert(message);
    return;
  }
  if (await hierarchyPost(path, body, label, kind)) clearRosterFields(textFields);
}

function addInstitution() {
  const name = rosterFieldValue('newInstitutionName');
  return submitRosterAddForm(name, 'Enter an institution name.', '/api/add-institution',
    { name, url: rosterFieldValue('newInstitutionURL') }, 'Add institution', 'institution', ['newInstitutionName', 'newInstitutionURL']);
}

function addCollege() {
  const institutionId = rosterFieldValue('newCollegeInstitution');
  const name = rosterFieldValue('newCollegeName');
  return submitRosterAddForm(institutionId && name, 'Choose an institution and enter a college name.', '/api/add-college',
    { institutionId, name, url: rosterFieldValue('newCollegeURL') }, 'Add college', 'college', ['newCollegeName', 'newCollegeURL']);
}

function addDepartment() {
  const collegeId = rosterFieldValue('newDeptCollege');
  const name = rosterFieldValue('newDeptName');
  const body = { collegeId, name, url: rosterFieldValue('newDeptURL'), researchUrl: rosterFieldValue('newDeptResearchURL') };
  return submitRosterAddForm(collegeId && name, 'Choose a college and enter a department name.', '/api/add-department', body,
    'Add department', 'department', ['newDeptName', 'newDeptURL', 'newDeptResearchURL']);
}

const PERSON_TEXT_FIELDS = ['personName', 'personTitle', 'personEmail', 'personResearch', 'personURL'];

// The program files a person under her department's college: a college the
// form read before the department moved (in another tab) must not be sent.
async function addFaculty() {
  const body = {
    departmentId: rosterFieldValue('personDept'),
    name: rosterFieldValue('personName'),
    title: rosterFieldValue('personTitle'),
    email: rosterFieldValue('personEmail'),
    research: rosterFieldValue('personResearch'),
    profileUrl: rosterFieldValue('personURL'),
  };
  if (!body.departmentId || !body.name) {
    alert('Choose a department and enter a name.');
    return;
  }
  if (await postRosterEdit('/api/add-faculty', body, 'Could not add faculty: ', 'faculty')) clearRosterFields(PERSON_TEXT_FIELDS);
}

// The departments of the chosen college, for the person form.
function populatePersonDept() {
  const collegeId = rosterFieldValue('personCollege');
  const depts = (clientState().departments || []).filter((d) => d.collegeId === collegeId);
  fillSelect('personDept', depts.map((d) => [d.id, d.name || d.id]));
}

// ---- edit windows ----

const URL_REFERENCE_NOTE = 'URLs are reference fields only: ORVANTA stores them with the record and does not crawl them.';

function rosterEditField(label, id, value, tag = 'input') {
  const control = tag === 'textarea'
    ? el('textarea', { id, rows: 3 }, value || '')
    : el('input', { id, type: 'text', value: value || '' });
  return el('label', { class: 'field' }, label, control);
}

function rosterEditSelect(label, id, pairs, chosen) {
  return el('label', { class: 'field' }, label,
    el('select', { id }, pairs.map(([value, text]) => el('option', { value, selected: value === chosen }, text))));
}

function openRosterEditor(title, fields, saveAction, saveText, id, extraButtons = []) {
  openModal(el('div', { class: 'rosterEditor' },
    el('h2', {}, title),
    fields,
    el('div', { class: 'actions' },
      el('button', { type: 'button', class: 'btn gold', data: { rosterAction: saveAction, id } }, saveText),
      extraButtons)));
}

function rosterCancelButton(action = 'close-window', id = '') {
  return el('button', { type: 'button', class: 'btn ghost', data: { rosterAction: action, id } }, 'Cancel');
}

function openEditInstitution(id) {
  const i = institutionMap[id];
  if (!i) return;
  openRosterEditor('Update institution', [
    rosterEditField('Name', 'editInstitutionName', i.name),
    rosterEditField('Website URL (optional)', 'editInstitutionURL', i.rootUrl),
    el('p', { class: 'hint' }, URL_REFERENCE_NOTE),
  ], 'save-institution', 'Save institution', id, [rosterCancelButton()]);
}

function openEditCollege(id) {
  const c = collegeMap[id];
  if (!c) return;
  const institutions = (clientState().institutions || []).map((i) => [i.id, i.name || i.id]);
  openRosterEditor('Update college / school', [
    rosterEditSelect('Parent institution', 'editCollegeInstitution', institutions, c.institutionId),
    rosterEditField('Name', 'editCollegeName', c.name),
    rosterEditField('Website URL (optional)', 'editCollegeURL', c.rootUrl),
    el('p', { class: 'hint' }, URL_REFERENCE_NOTE),
  ], 'save-college', 'Save college', id, [rosterCancelButton()]);
}

function openEditDepartment(id) {
  const d = deptMap[id];
  if (!d) return;
  const colleges = (clientState().colleges || []).map((c) => [c.id, hierarchyCollegeLabel(c)]);
  openRosterEditor('Update department / division', [
    rosterEditSelect('Parent college', 'editDeptCollege', colleges, d.collegeId),
    rosterEditField('Name', 'editDeptName', d.name),
    rosterEditField('Faculty directory URL (optional)', 'editDeptURL', d.directoryUrl),
    rosterEditField('Research URL (optional)', 'editDeptResearchURL', d.researchUrl),
    el('p', { class: 'hint' }, URL_REFERENCE_NOTE),
  ], 'save-department', 'Save department', id, [rosterCancelButton()]);
}

// Checks the name, posts and closes the window on success.
async function saveRosterEdit(nameMessage, path, body, label, kind) {
  if (!body.name) {
    alert(nameMessage);
    return;
  }
  const dialog = shownDialog();
  if (await hierarchyPost(path, body, label, kind)) closeDialog(dialog);
}

function saveInstitutionEdit(id) {
  return saveRosterEdit('Institution name is required.', '/api/update-institution',
    { id, name: rosterFieldValue('editInstitutionName'), url: rosterFieldValue('editInstitutionURL') }, 'Update institution', 'institution');
}

function saveCollegeEdit(id) {
  const body = { id, institutionId: rosterFieldValue('editCollegeInstitution'), name: rosterFieldValue('editCollegeName'), url: rosterFieldValue('editCollegeURL') };
  return saveRosterEdit('College name is required.', '/api/update-college', body, 'Update college', 'college');
}

function saveDepartmentEdit(id) {
  const body = {
    id,
    collegeId: rosterFieldValue('editDeptCollege'),
    name: rosterFieldValue('editDeptName'),
    url: rosterFieldValue('editDeptURL'),
    researchUrl: rosterFieldValue('editDeptResearchURL'),
  };
  return saveRosterEdit('Department name is required.', '/api/update-department', body, 'Update department', 'department');
}

// ---- the person's edit window ----

function openEditFaculty(id) {
  const f = facMap[id];
  if (!f) return;
  const depts = (clientState().departments || []).map((d) => [d.id, d.name || d.id]);
  openRosterEditor('Update faculty', [
    rosterEditField('Name', 'editFacName', f.name),
    rosterEditSelect('Department', 'editFacDept', depts, f.departmentId),
    rosterEditField('Title / role', 'editFacTitle', f.title),
    rosterEditField('Email', 'editFacEmail', f.email),
    rosterEditField('Research areas / declared expertise', 'editFacResearch', f.research, 'textarea'),
    rosterEditField('Profile URL', 'editFacURL', f.profileUrl),
    el('label', { class: 'field check' }, el('input', { id: 'editFacEnabled', type: 'checkbox', checked: f.enabled === true }), 'Include in matching'),
  ], 'save-faculty', 'Save changes', id, [
    rosterCancelButton('open-faculty', id),
    el('button', { type: 'button', class: 'btn ghost danger', data: { rosterAction: 'delete-faculty', id } }, 'Delete faculty'),
  ]);
}

async function saveFacultyEdit(id) {
  const departmentId = rosterFieldValue('editFacDept');
  const body = {
    id,
    departmentId,
    name: rosterFieldValue('editFacName'),
    title: rosterFieldValue('editFacTitle'),
    email: rosterFieldValue('editFacEmail'),
    research: rosterFieldValue('editFacResearch'),
    profileUrl: rosterFieldValue('editFacURL'),
    enabled: Boolean(byId('editFacEnabled') && byId('editFacEnabled').checked),
  };
  if (!body.name) {
    alert('Name is required.');
    return;
  }
  const dialog = shownDialog();
  const reply = await postOrAlert('/api/update-faculty', body, 'Update failed: ', ROSTER_FIELD_LABELS.faculty);
  if (!reply) return;
  closeDialog(dialog);
  await reloadAndFollow();
}

// ---- deletes ----

const CASCADE_WARNINGS = {
  institution: ' and ALL colleges, departments, and faculty beneath it? This is a cascading delete.',
  college: ' and ALL departments and faculty beneath it? This is a cascading delete.',
  department: ' and ALL faculty beneath it? This is a cascading delete.',
};

function deleteHierarchyLevel(type, record, path, label) {
  if (!record || !confirm('Delete ' + (record.name || record.id) + CASCADE_WARNINGS[type])) return;
  return hierarchyPost(path, { id: record.id }, label);
}

function deleteInstitution(id) {
  return deleteHierarchyLevel('institution', institutionMap[id], '/api/delete-institution', 'Delete institution');
}

function deleteCollege(id) {
  return deleteHierarchyLevel('college', collegeMap[id], '/api/delete-college', 'Delete college');
}

function deleteDepartment(id) {
  return deleteHierarchyLevel('department', deptMap[id], '/api/delete-department', 'Delete department');
}

async function deleteFaculty(id) {
  const f = facMap[id];
  if (!f || !confirm('Delete ' + (f.name || f.id) + ' from ORVANTA? This removal will persist in the local roster.')) return;
  const dialog = shownDialog();
  const reply = await postOrAlert('/api/delete-faculty', { id }, 'Delete failed: ');
  if (!reply) return;
  closeDialog(dialog);
  await reloadAndFollow();
}
