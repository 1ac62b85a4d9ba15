// The faculty workbook import of the Faculty tab: the upload, its status line
// and the completion window. The texts are pure functions of the program's
// import summary (node's test runner loads this file).

function importCount(summary, member) {
  return Number((summary || {})[member]) || 0;
}

const IMPORT_CHANGE_MEMBERS = [
  'institutionsCreated', 'institutionsUpdated', 'collegesCreated', 'collegesUpdated', 'departmentsCreated',
  'departmentsUpdated', 'facultyCreated', 'facultyUpdated',
];

// The workbook was imported before: rows were read, every one was unchanged,
// and nothing was created or updated.
function facultyImportAlreadyPresent(summary) {
  const rows = importCount(summary, 'rowsProcessed');
  return (
    rows > 0 &&
    importCount(summary, 'facultyUnchanged') === rows &&
    IMPORT_CHANGE_MEMBERS.every((m) => importCount(summary, m) === 0)
  );
}

function facultyImportStatusText(summary) {
  const n = (member) => importCount(summary, member);
  if (facultyImportAlreadyPresent(summary)) {
    const unchanged = n('facultyUnchanged');
    return 'Already imported and up to date: ' + unchanged + ' faculty record' + (unchanged === 1 ? ' is' : 's are') +
      ' already in ORVANTA. Import completed successfully; no changes were needed.';
  }
  return 'Import completed successfully: ' + n('facultyCreated') + ' new faculty · ' + n('facultyUpdated') + ' updated · ' +
    n('facultyUnchanged') + ' already imported/up to date · ' + n('institutionsCreated') + ' institutions added · ' +
    n('collegesCreated') + ' colleges added · ' + n('departmentsCreated') + ' departments added.';
}

// The hierarchy line of the completion window.
function facultyImportHierarchyText(summary) {
  const n = (member) => importCount(summary, member);
  const added = n('institutionsCreated') + n('collegesCreated') + n('departmentsCreated');
  const updated = n('institutionsUpdated') + n('collegesUpdated') + n('departmentsUpdated');
  return added + ' institution/college/department record(s) added · ' + updated + ' hierarchy record(s) updated.';
}

// kind: working, error, info or success.
function setFacultyImportStatus(kind, text) {
  const node = byId('facultyImportResult');
  node.className = 'facultyImportStatus show ' + kind;
  node.textContent = text;
}

function reportImportFailure(statusText, alertHead, detail) {
  setFacultyImportStatus('error', statusText);
  alert(alertHead + '\n\n' + detail);
}

// A refused workbook: the status line lists the program's problems, one per
// line, as the other refused uploads of the page do.
function showFacultyImportRefusal(details) {
  const node = byId('facultyImportResult');
  node.className = 'facultyImportStatus show error';
  setChildren(node, el('b', {}, 'Import rejected. No changes were made.'),
    el('ul', { class: 'importProblems' }, details.map((d) => el('li', {}, d))));
}

async function importFacultyExcel() {
  const input = byId('facultyImportFile');
  const file = input.files && input.files[0];
  if (!file) {
    alert('Choose an .xlsx file first.');
    return;
  }
  setFacultyImportStatus('working', 'Validating workbook and checking for new, updated, or already imported records…');
  const form = new FormData();
  form.append('file', file);
  let reply;
  try {
    reply = await fetch('/api/import-faculty-xlsx', { method: 'POST', body: form });
  } catch (err) {
    const why = err && err.message ? err.message : String(err);
    reportImportFailure('Import could not be completed: ' + why, 'Excel import could not be completed. No changes were made.', why);
    return;
  }
  if (!reply.ok) {
    const text = await reply.text().catch(() => '');
    showFacultyImportRefusal(uploadRefusalDetails(text, reply.status));
    return;
  }
  const body = await reply.json().catch(() => ({}));
  const summary = (body && body.summary) || {};
  setFacultyImportStatus(facultyImportAlreadyPresent(summary) ? 'info' : 'success', facultyImportStatusText(summary));
  input.value = '';
  await load();
  openFacultyImportComplete(summary);
  pollProgress();
}

function openFacultyImportComplete(summary) {
  const already = facultyImportAlreadyPresent(summary);
  const lead = already
    ? [el('b', {}, 'Everything in this workbook was already imported and is up to date.'), ' No new records were needed.']
    : ['ORVANTA validated the workbook and completed the import without a problem.'];
  const n = (member) => importCount(summary, member);
  openModal(el('div', { class: 'importComplete' },
    el('div', { class: 'importCheck' }, '✓'),
    el('h2', {}, 'Import completed successfully'),
    el('p', {}, lead),
    el('div', { class: 'stats' },
      statTile(n('rowsProcessed'), 'Rows processed'),
      statTile(n('facultyCreated'), 'New faculty'),
      statTile(n('facultyUpdated'), 'Faculty updated'),
      statTile(n('facultyUnchanged'), 'Already imported / up to date')),
    el('p', {}, el('b', {}, 'Hierarchy:'), ' ', facultyImportHierarchyText(summary)),
    el('div', { class: 'actions' }, el('button', { type: 'button', class: 'btn gold', data: { rosterAction: 'close-window' } }, 'Done'))));
}
