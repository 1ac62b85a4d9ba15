// The funded-project editor, deletion and the wrong-match rejection.

// The editor's fields: [request key, label, input type]. The label is also
// the field's name in every refusal the editor shows.
const FUNDED_HEAD_FIELDS = [
  ['title', 'Title', 'text'],
  ['sponsor', 'Sponsor', 'text'],
  ['agency', 'Agency', 'text'],
  ['program', 'Program', 'text'],
  ['awardNumber', 'Award number', 'text'],
  ['projectNumber', 'Project number', 'text'],
  ['awardAmount', 'Award amount ($)', 'number'],
  ['attributedAmount', 'QRU / attributable amount ($)', 'number'],
  ['latestFYAmount', 'Latest-year amount ($)', 'number'],
  ['startDate', 'Start date', 'date'],
  ['endDate', 'End date', 'date'],
];
const FUNDED_TAIL_FIELDS = [
  ['organization', 'Organisation', 'text'],
  ['source', 'Source label', 'text'],
  ['sourceUrl', 'Official source URL', 'text'],
];

// The program's names for the fields it refuses, with the form's labels.
const FUNDED_FIELD_LABELS = [
  ...[...FUNDED_HEAD_FIELDS, ...FUNDED_TAIL_FIELDS].map(([key, label]) => [key, label]),
  ['source URL', 'Official source URL'],
  ['status', 'Status'],
  ['atQru', 'QRU is award recipient / QRU amount known'],
  ['abstract', 'Abstract'],
  ['notes', 'Notes'],
];

// The award as the open editor showed it: its links, the people its two
// lists offered and their names. Who stays, who goes and with which role is
// decided from these and what the user changed, never from a state read
// later: a person deleted in another tab still shows in the lists, and is
// still the user's to keep, move to the other list or take out.
// { id, links, offered: Set of ids, names: Map id → name, dialog: element }.
let FUNDED_EDITOR = null;

function fundedProjectById(id) {
  return (clientState().fundedProjects || []).find((p) => p.id === id);
}

// Whether a date box can show the stored text: only a whole YYYY-MM-DD date.
function dateBoxShows(text) {
  const probe = document.createElement('input');
  probe.type = 'date';
  probe.value = text;
  return probe.value === text;
}

// A labelled input with room for its refusal. A stored date a date box cannot
// show ("FY2025", "07/2024") is shown as the text it is, in a text box.
function fundedField(key, label, type, value) {
  const id = 'fp_' + key;
  const shown = String(value ?? '');
  const asText = type === 'date' && !dateBoxShows(shown);
  const attrs = { id, type: asText ? 'text' : type, value: shown, data: { fundField: key, fundKind: type } };
  if (type === 'number') Object.assign(attrs, { min: 0, step: 1 });
  attrs['aria-describedby'] = (asText ? id + '_kept ' : '') + id + '_refusal';
  return el('div', { class: 'field' }, el('label', { for: id }, label), el('input', attrs),
    asText && el('span', { id: id + '_kept', class: 'hint' }, 'Not a whole date a date box can show: kept as stored unless you edit it.'),
    el('span', { id: id + '_refusal', class: 'fieldRefusal', role: 'alert', hidden: true }));
}

// The roster grouped by department (by name), people by name; empty
// departments are left out.
function fundedProjectFacultyOptions(chosen) {
  const byName = (a, b) => HIERARCHY_COLLATOR.compare(a.name || '', b.name || '');
  const groups = (clientState().departments || []).slice().sort(byName)
    .map((d) => [d, (FACULTY_BY_DEPT[d.id] || []).slice().sort(byName)])
    .filter(([, people]) => people.length);
  return groups.map(([d, people]) => el('optgroup', { label: d.name || d.id },
    people.map((f) => el('option', { value: f.id, selected: chosen.has(f.id) }, f.name || f.id))));
}

// The ids of the people the two lists offer.
function fundedEditorOfferedIDs() {
  const offered = new Set();
  for (const d of clientState().departments || []) {
    for (const f of FACULTY_BY_DEPT[d.id] || []) offered.add(f.id);
  }
  return offered;
}

function isPIRole(role) {
  return /^pi$/i.test(String(role || '').trim());
}

const FUNDED_STATUSES = ['Active', 'Completed', 'Other'];

function editorStatus(p) {
  if (p.status) return p.status;
  return p.endDate && fundedProjectActivityState(p) !== 'active' ? 'Completed' : 'Active';
}

// The status list; a stored status it does not offer ("Awarded") is shown as
// itself, first, so that the form shows what is stored and keeps it.
function fundedStatusSelect(status) {
  const choices = FUNDED_STATUSES.includes(status) ? FUNDED_STATUSES : [status, ...FUNDED_STATUSES];
  return el('select', { id: 'fp_status', data: { fundField: 'status', fundKind: 'choice' } },
    choices.map((s) => el('option', { value: s, selected: s === status }, s)));
}

// The links of people the lists cannot show (no longer on the roster, or in
// no department the lists offer): each kept as stored, with its name and
// role, until the user removes it. [index among the award's links, link].
function fundedKeptLinks(p, offered) {
  return (p.faculty || []).map((l, i) => [i, l]).filter(([, l]) => !offered.has(l.facultyId));
}

function fundedKeptLinksPanel(kept) {
  if (!kept.length) return null;
  return el('div', { class: 'field fundKept' },
    el('span', { class: 'fundKeptHead' }, 'People kept as stored'),
    el('p', { class: 'muted small' }, 'These people are not on the roster, so the lists above cannot show them. Their links stay as they are unless you remove them.'),
    el('ul', { class: 'fundKeptList' }, kept.map(([i, l]) => el('li', { data: { keptLink: String(i) } },
      el('span', { class: 'fundKeptName' }, (l.facultyName || l.facultyId || 'Unknown') + ' · ' + (l.role || 'Investigator')),
      el('span', { class: 'fundKeptMark muted small' }, ''),
      el('button', { class: 'btn small ghost', type: 'button', data: { keptToggle: String(i) } }, 'Remove')))));
}

// The indexes of the kept links the user chose to remove.
function fundedRemovedKeptLinks() {
  return new Set(Array.from(document.querySelectorAll('#modal .fundEditor [data-kept-link].removed'), (li) => Number(li.dataset.keptLink)));
}

function toggleKeptLink(button) {
  const item = button.closest('[data-kept-link]');
  const removed = item.classList.toggle('removed');
  item.querySelector('.fundKeptMark').textContent = removed ? 'removed when you save' : '';
  button.textContent = removed ? 'Keep' : 'Remove';
}

// The names of the people the lists offer, as the editor opens.
function fundedEditorNames(offered) {
  return new Map(Array.from(offered, (id) => [id, (facMap[id] && facMap[id].name) || '']));
}

function openFundedProjectEditor(id) {
  const p = fundedProjectById(id);
  if (!p) return;
  const links = p.faculty || [];
  const offered = fundedEditorOfferedIDs();
  const pis = new Set(links.filter((l) => isPIRole(l.role)).map((l) => l.facultyId));
  const others = new Set(links.filter((l) => !isPIRole(l.role)).map((l) => l.facultyId));
  const statusSelect = fundedStatusSelect(editorStatus(p));
  const kept = fundedKeptLinks(p, offered);
  const values = { ...p, organization: p.organization || 'QRU', source: p.source || 'Manual / verified source' };
  const people = (key, chosen) => el('select', { id: 'fp_' + key, multiple: true, size: 6, data: { fundField: key, fundKind: 'people' } },
    fundedProjectFacultyOptions(chosen));
  openModal(el('div', { class: 'fundEditor', data: { fundEditor: p.id } },
    el('h2', {}, 'Edit funded project'),
    el('p', { class: 'muted small' }, 'People come from the faculty roster. Corrections to source records stay authoritative on later refreshes.'),
    el('div', { class: 'editorGrid' },
      FUNDED_HEAD_FIELDS.map(([key, label, type]) => fundedField(key, label, type, values[key])),
      el('label', { class: 'field' }, 'Status', statusSelect),
      FUNDED_TAIL_FIELDS.map(([key, label, type]) => fundedField(key, label, type, values[key])),
      el('label', { class: 'field check' },
        el('input', { id: 'fpAtQRU', type: 'checkbox', checked: Boolean(p.atQru), data: { fundField: 'atQru', fundKind: 'check' } }),
        'QRU is award recipient / QRU amount known'),
      el('label', { class: 'field' }, 'Principal investigators', people('pis', pis)),
      el('label', { class: 'field' }, 'Co-investigators', people('copis', others))),
    el('p', { id: 'fp_changedElsewhere', class: 'notice small', role: 'status', hidden: true }),
    fundedKeptLinksPanel(kept),
    el('label', { class: 'field' }, 'Abstract',
      el('textarea', { id: 'fp_abstract', rows: 3, data: { fundField: 'abstract', fundKind: 'text' } }, p.abstract || '')),
    el('label', { class: 'field' }, 'Notes',
      el('textarea', { id: 'fp_notes', rows: 2, data: { fundField: 'notes', fundKind: 'text' } }, p.notes || '')),
    el('div', { class: 'actions' }, el('button', { class: 'btn gold', type: 'button', data: { fundSave: p.id } }, 'Save project'),
      el('span', { id: 'fp_saveRefusal', class: 'fieldRefusal', role: 'alert', hidden: true }))));
  for (const node of fundedEditorControls()) node.dataset.shown = editorReading(node);
  FUNDED_EDITOR = { id: p.id, links, offered, names: fundedEditorNames(offered), dialog: shownDialog() };
}

// The open editor, or null once the user closed it or opened another dialog.
function openFundedEditor() {
  return FUNDED_EDITOR && dialogStillShown(FUNDED_EDITOR.dialog) ? FUNDED_EDITOR : null;
}

// After every read of the state: what changed under the open editor (in
// another tab, by a refresh) is said in it. The form still holds what the
// user saw and did, which is what Save stores.
function noteFundedEditorChanges() {
  const editor = openFundedEditor();
  const line = byId('fp_changedElsewhere');
  if (!editor || !line) return;
  const notes = fundedEditorChanges(editor);
  line.textContent = notes.join(' ');
  line.hidden = !notes.length;
}

function fundedEditorChanges(editor) {
  const p = fundedProjectById(editor.id);
  if (!p) return ['This award was deleted since you opened it; it can no longer be saved.'];
  const notes = [];
  if (JSON.stringify(p.faculty || []) !== JSON.stringify(editor.links)) {
    notes.push('The people of this award changed since you opened it. Save stores the people as this form shows them; close and open the editor again to start from the stored ones.');
  }
  const chosen = [...selectedMulti('fp_pis'), ...selectedMulti('fp_copis')];
  const gone = [...new Set(chosen)].filter((id) => !facMap[id]).map((id) => editor.names.get(id) || id);
  if (gone.length) {
    notes.push('No longer on the roster: ' + gone.join(', ') + '. A person this award holds stays linked as stored unless you take them out of the lists; a person you added cannot be saved.');
  }
  return notes;
}

function fundedEditorControls() {
  return Array.from(document.querySelectorAll('#modal .fundEditor [data-fund-field]'));
}

// What a control holds, as one text, to tell whether the user changed it.
function editorReading(node) {
  if (node.type === 'checkbox') return String(node.checked);
  if (node.multiple) return Array.from(node.selectedOptions, (o) => o.value).join('\n');
  return node.value;
}

// Why the page cannot send what a field holds: an amount the browser cannot
// read as a number ("1e", "--5") or a date with some of its parts cleared
// give an empty value, which must not reach the program as $0 or no date.
function unreadableFieldReason(node) {
  const kind = node.dataset.fundKind;
  if (kind === 'number' && (node.validity.badInput || !Number.isFinite(Number(node.value)))) {
    return 'is not an amount the page can read: enter whole dollars in digits, such as 250000.';
  }
  if (kind === 'date' && node.validity.badInput) return 'is incomplete: fill in the month, day and year, or clear the whole date.';
  return '';
}

// The request's value of a changed field; an emptied amount is $0.
function editorRequestValue(node) {
  switch (node.dataset.fundKind) {
    case 'number': return node.value === '' ? 0 : Number(node.value);
    case 'check': return node.checked;
    case 'choice': return node.value;
    default: return node.value.trim();
  }
}

function userLink(id, role, names) {
  return { facultyId: id, facultyName: names.get(id) || '', role, confidence: 100, matchBasis: 'User verified' };
}

// The award's links as the form leaves them, from the editor as opened
// (FUNDED_EDITOR). Each stored link keeps its place: as stored while its
// person stays in the list the link put them in (a person the lists cannot
// show: until removed), with the new role when moved to the other list, gone
// when in neither. Then the people newly chosen, PIs first. A person in both
// lists is PI; a person is listed once, even one the award holds twice.
function fundedEditorLinks({ links: stored, offered, names }, piIDs, coIDs, removed) {
  const pis = new Set(piIDs), cos = new Set(coIDs);
  const seen = new Set();
  const links = [];
  // Whether the person is not listed yet; a link without a person id never is.
  const once = (id) => {
    if (!id) return true;
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  };
  stored.forEach((link, i) => {
    const id = link.facultyId;
    if (!offered.has(id)) {
      if (!removed.has(i) && once(id)) links.push(link);
      return;
    }
    const role = pis.has(id) ? 'PI' : cos.has(id) ? 'Co-PI' : '';
    if (!role || !once(id)) return;
    links.push((role === 'PI') === isPIRole(link.role) ? link : userLink(id, role, names));
  });
  for (const [ids, role] of [[piIDs, 'PI'], [coIDs, 'Co-PI']]) {
    for (const id of ids) {
      if (once(id)) links.push(userLink(id, role, names));
    }
  }
  return links;
}

// The links of the award in the open editor as the form leaves them.
function fundedEditorFormLinks(editor) {
  return fundedEditorLinks(editor, selectedMulti('fp_pis'), selectedMulti('fp_copis'), fundedRemovedKeptLinks());
}

// The edit the form asks for: the id and only the fields the user changed,
// so every other field keeps its stored value; or, when a field cannot be
// read, the refusals [control, message] and no request.
function fundedEditorRequest(editor) {
  const body = { id: editor.id };
  const refusals = [];
  let peopleChanged = false;
  for (const node of fundedEditorControls()) {
    const key = node.dataset.fundField;
    const reason = unreadableFieldReason(node);
    if (reason) refusals.push([node, fundedFieldLabel(key) + ' ' + reason]);
    else if (editorReading(node) === node.dataset.shown) continue;
    else if (node.dataset.fundKind === 'people') peopleChanged = true;
    else body[key] = editorRequestValue(node);
  }
  if (peopleChanged || fundedRemovedKeptLinks().size) body.faculty = fundedEditorFormLinks(editor);
  return { body, refusals };
}

function fundedFieldLabel(key) {
  const known = FUNDED_FIELD_LABELS.find(([name]) => name === key);
  return known ? known[1] : key;
}

// Shows each refusal beside its field, clears the others, and focuses the
// first refused field.
function showFundedFieldRefusals(refusals) {
  const refused = new Map(refusals);
  for (const node of fundedEditorControls()) showFundedFieldRefusal(node, refused.get(node) || '');
  if (refusals.length) refusals[0][0].focus();
}

function showFundedFieldRefusal(node, message) {
  const box = byId(node.id + '_refusal');
  if (!box) return;
  box.textContent = message;
  box.hidden = !message;
  if (message) node.setAttribute('aria-invalid', 'true');
  else node.removeAttribute('aria-invalid');
}

// Beside Save, while the editor is open: why the last save did not go through.
function showFundedSaveRefusal(refusal) {
  const line = byId('fp_saveRefusal');
  line.textContent = 'Not saved: ' + refusal;
  line.hidden = false;
}

async function saveFundedProject() {
  const editor = openFundedEditor();
  if (!editor) return;
  const { body, refusals } = fundedEditorRequest(editor);
  showFundedFieldRefusals(refusals);
  if (refusals.length) return;
  if (!byId('fp_title').value.trim()) {
    alert('Project title is required.');
    return;
  }
  if (!fundedEditorFormLinks(editor).length && !confirm('No faculty are assigned to this project. Save it anyway?')) return;
  // On any failure the editor stays open with what the user entered.
  const { reply, failure, unreachable } = await requestOutcome(() => fetch('/api/funded-project', {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  }), FUNDED_FIELD_LABELS);
  // A slow answer speaks only to its own editor: meanwhile the user may have
  // closed it and opened another dialog, which stays.
  const stillOpen = openFundedEditor() === editor;
  if (reply) {
    if (stillOpen) closeModal();
    await reloadState();
    return;
  }
  const refusal = failure.trim() + (unreachable && stillOpen ? ' Your changes are still in the form.' : '');
  if (stillOpen) showFundedSaveRefusal(refusal);
  alert('Could not save the project: ' + refusal);
}

async function deleteFundedProject(id) {
  const p = fundedProjectById(id);
  if (!p) return;
  const question = 'Delete funded-project record "' + (p.title || '') + '"?\n\n' +
    'If this came from an official source, ORVANTA will remember the deletion and will not re-add it on the next refresh.';
  if (!confirm(question)) return;
  const { reply, failure } = await requestOutcome(() => fetch('/api/funded-project?id=' + encodeURIComponent(id), { method: 'DELETE' }));
  if (!reply) {
    alert('The award was not deleted: ' + failure.trim());
    return;
  }
  await reloadState();
}

async function rejectFundedProjectMatch(projectId, facultyId) {
  const p = fundedProjectById(projectId);
  if (!p) return;
  const link = (p.faculty || []).find((l) => l.facultyId === facultyId);
  const name = (link && link.facultyName) || (facMap[facultyId] && facMap[facultyId].name) || 'this faculty member';
  const question = 'Tag this source association as a wrong faculty match?\n\n' + name + ' will no longer be linked to this ' +
    (p.source || 'source') + ' award on future refreshes. The underlying award, other investigators, and SPA/other-source records are not deleted.';
  if (!confirm(question)) return;
  const reason = prompt('Optional note about why this association is wrong:', '');
  if (reason === null) return;
  if (!(await postOrAlert('/api/reject-funded-project-match', { projectId, facultyId, reason }, 'The match was not tagged as wrong: '))) return;
  await reloadState();
}

function wireFundingEditor() {
  delegate(byId('modal'), 'click', '[data-fund-save]', saveFundedProject);
  delegate(byId('modal'), 'click', '.fundEditor [data-kept-toggle]', toggleKeptLink);
  // A refusal beside a field goes once the field is edited.
  delegate(byId('modal'), 'input', '.fundEditor [data-fund-field]', (node) => showFundedFieldRefusal(node, ''));
}
