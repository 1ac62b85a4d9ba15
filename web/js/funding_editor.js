// The funded-project editor, deletion and the wrong-match rejection.

const FUNDED_TEXT_FIELDS = [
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
const FUNDED_NUMBER_FIELDS = ['awardAmount', 'attributedAmount', 'latestFYAmount'];

function fundedProjectById(id) {
  return (clientState().fundedProjects || []).find((p) => p.id === id);
}

function fundedField(key, label, type, value) {
  const attrs = { id: 'fp_' + key, type, value: value ?? '' };
  if (type === 'number') Object.assign(attrs, { min: 0, step: 1 });
  return el('label', { class: 'field' }, label, el('input', attrs));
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

function editorStatus(p) {
  if (p.status) return p.status;
  return p.endDate && fundedProjectActivityState(p) !== 'active' ? 'Completed' : 'Active';
}

function openFundedProjectEditor(id) {
  const p = fundedProjectById(id);
  if (!p) return;
  const links = p.faculty || [];
  const pis = new Set(links.filter((l) => /^pi$/i.test(String(l.role || '').trim())).map((l) => l.facultyId));
  const others = new Set(links.filter((l) => !/^pi$/i.test(String(l.role || '').trim())).map((l) => l.facultyId));
  const status = editorStatus(p);
  const statusSelect = el('select', { id: 'fp_status' },
    ['Active', 'Completed', 'Other'].map((s) => el('option', { value: s, selected: s === status }, s)));
  if (!['Active', 'Completed', 'Other'].includes(status)) statusSelect.selectedIndex = -1;
  const values = { ...p, organization: p.organization || 'QRU', source: p.source || 'Manual / verified source' };
  openModal(el('div', { class: 'fundEditor', data: { fundEditor: p.id } },
    el('h2', {}, 'Edit funded project'),
    el('p', { class: 'muted small' }, 'People come from the faculty roster. Corrections to source records stay authoritative on later refreshes.'),
    el('div', { class: 'editorGrid' },
      FUNDED_TEXT_FIELDS.map(([key, label, type]) => fundedField(key, label, type, values[key])),
      el('label', { class: 'field' }, 'Status', statusSelect),
      FUNDED_TAIL_FIELDS.map(([key, label, type]) => fundedField(key, label, type, values[key])),
      el('label', { class: 'field check' }, el('input', { id: 'fpAtQRU', type: 'checkbox', checked: Boolean(p.atQru) }),
        'QRU is award recipient / QRU amount known'),
      el('label', { class: 'field' }, 'Principal investigators', el('select', { id: 'fp_pis', multiple: true, size: 6 }, fundedProjectFacultyOptions(pis))),
      el('label', { class: 'field' }, 'Co-investigators', el('select', { id: 'fp_copis', multiple: true, size: 6 }, fundedProjectFacultyOptions(others)))),
    el('label', { class: 'field' }, 'Abstract', el('textarea', { id: 'fp_abstract', rows: 3 }, p.abstract || '')),
    el('label', { class: 'field' }, 'Notes', el('textarea', { id: 'fp_notes', rows: 2 }, p.notes || '')),
    el('div', { class: 'actions' }, el('button', { class: 'btn gold', type: 'button', data: { fundSave: p.id } }, 'Save project'))));
}

// PIs first, then co-investigators; a person in both lists stays PI.
function fundedEditorLinks(piIDs, coIDs) {
  const seen = new Set();
  const links = [];
  for (const [ids, role] of [[piIDs, 'PI'], [coIDs, 'Co-PI']]) {
    for (const id of ids) {
      if (seen.has(id)) continue;
      seen.add(id);
      const f = facMap[id];
      links.push({ facultyId: id, facultyName: (f && f.name) || '', role, confidence: 100, matchBasis: 'User verified' });
    }
  }
  return links;
}

function fundedEditorRequest(id) {
  const value = (key) => (byId('fp_' + key) ? byId('fp_' + key).value : '');
  const body = { id };
  for (const [key] of [...FUNDED_TEXT_FIELDS, ...FUNDED_TAIL_FIELDS]) {
    body[key] = FUNDED_NUMBER_FIELDS.includes(key) ? Number(value(key)) || 0 : key.endsWith('Date') ? value(key) : value(key).trim();
  }
  body.status = value('status');
  body.atQru = byId('fpAtQRU').checked;
  body.abstract = value('abstract').trim();
  body.notes = value('notes').trim();
  body.faculty = fundedEditorLinks(selectedMulti('fp_pis'), selectedMulti('fp_copis'));
  return body;
}

async function saveFundedProject(id) {
  const body = fundedEditorRequest(id);
  if (!body.title) {
    alert('Project title is required.');
    return;
  }
  if (!body.faculty.length && !confirm('No faculty are assigned to this project. Save it anyway?')) return;
  const reply = await fetch('/api/funded-project', {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!reply.ok) {
    alert(await reply.text());
    return;
  }
  closeModal();
  await reloadState();
}

async function deleteFundedProject(id) {
  const p = fundedProjectById(id);
  if (!p) return;
  const question = 'Delete funded-project record "' + (p.title || '') + '"?\n\n' +
    'If this came from an official source, ORVANTA will remember the deletion and will not re-add it on the next refresh.';
  if (!confirm(question)) return;
  const reply = await fetch('/api/funded-project?id=' + encodeURIComponent(id), { method: 'DELETE' });
  if (!reply.ok) {
    alert(await reply.text());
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
  if (!(await postOrAlert('/api/reject-funded-project-match', { projectId, facultyId, reason }, ''))) return;
  await reloadState();
}

function wireFundingEditor() {
  delegate(byId('modal'), 'click', '[data-fund-save]', (b) => saveFundedProject(b.dataset.fundSave));
}
