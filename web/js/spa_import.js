// The workbook import panel: the chosen file, the staged progress with its
// five steps, and the upload that reports its progress.

const SPA_IMPORT_STEPS = [
  ['upload', 'Receive workbook'],
  ['structure', 'Inspect annual tabs & columns'],
  ['rows', 'Validate award-credit rows'],
  ['accounting', 'Reconcile SPA accounting'],
  ['save', 'Retain & index data'],
];
const SPA_IMPORT_DEFAULT_FAILURE = 'The workbook did not pass validation. Existing retained SPA data were preserved.';
const SPA_IMPORT_UNCHANGED = 'Nothing was imported; the retained SPA data are unchanged.';
let SPA_IMPORT_RUNNING = false;

function spaImportPanel() {
  return el('div', { class: 'panel spaImport' },
    el('h3', {}, 'Import a QRU SPA workbook'),
    el('div', { class: 'sub' }, 'Choose the annual-tab SPA Excel workbook (.xlsx). It is validated in full before any retained SPA data are replaced.'),
    el('div', { class: 'spaImportRow' },
      el('input', { id: 'spaFile', type: 'file', 'aria-label': 'SPA workbook (.xlsx)',
        accept: '.xlsx,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }),
      el('button', { id: 'spaImportBtn', class: 'btn gold', type: 'button', data: { spaAction: 'import' } }, 'Validate & load SPA workbook'),
      el('a', { id: 'spaDownload', href: location.origin + SPA_DOWNLOAD_PATH }, 'Download retained workbook')),
    el('div', { id: 'spaFileLine', class: 'muted small' }, 'No workbook selected.'),
    el('div', { class: 'spaProgressHead' }, el('b', { id: 'spaImportStage' }, 'Waiting for a workbook'),
      el('span', { id: 'spaImportPct' }, '0%')),
    el('div', { id: 'spaImportBar', class: 'spaProgress' }, el('div', { id: 'spaImportFill', class: 'spaProgressFill', style: 'width:0%' })),
    el('div', { id: 'spaImportStatus', class: 'small' }, 'Ready to upload and validate.'),
    el('ol', { id: 'spaImportSteps', class: 'spaSteps' }, SPA_IMPORT_STEPS.map(([key, label]) => el('li', { data: { step: key } }, label))),
    el('div', { id: 'spaImportError', class: 'spaImportError', role: 'alert', hidden: true }));
}

function spaSetText(id, text) {
  const node = byId(id);
  if (node) node.textContent = text;
}

function spaStepNode(step) {
  return document.querySelector('#spaImportSteps [data-step="' + step + '"]');
}

function spaMarkStep(step, state) {
  const node = spaStepNode(step);
  if (node) node.dataset.state = state;
}

// percent: a number, or null while the work has no measurable end.
function spaImportProgress(stage, status, percent) {
  spaSetText('spaImportStage', stage);
  spaSetText('spaImportStatus', status);
  const indeterminate = percent === null;
  spaSetText('spaImportPct', indeterminate ? '…' : percent + '%');
  const bar = byId('spaImportBar'), fill = byId('spaImportFill');
  if (bar) bar.classList.toggle('indeterminate', indeterminate);
  if (fill && !indeterminate) fill.style.width = percent + '%';
}

function spaImportReset(stage, status, percent) {
  for (const [key] of SPA_IMPORT_STEPS) spaMarkStep(key, 'none');
  spaImportProgress(stage, status, percent);
}

function spaImportSet(stage, status, percent, activeStep) {
  spaImportProgress(stage, status, percent);
  if (activeStep) spaMarkStep(activeStep, 'active');
}

function spaClearImportError() {
  const box = byId('spaImportError');
  if (box) {
    box.hidden = true;
    setChildren(box);
  }
}

function spaImportFail(step, message, details = [], stage = 'Import rejected', heading = 'Validation details') {
  spaMarkStep(step, 'error');
  const text = message || SPA_IMPORT_DEFAULT_FAILURE;
  spaImportProgress(stage, text, 0);
  spaSetText('spaImportPct', 'Failed');
  byId('spaImportBar')?.classList.add('failed');
  const box = byId('spaImportError');
  if (!box) return;
  const lines = details.length ? details : [text];
  setChildren(box, el('b', {}, heading), lines.map((d) => el('div', {}, '• ' + d)));
  box.hidden = false;
}

// How a refused import is told. Only a workbook that the program checked and
// found wanting fails its checks; a busy program, a file too large to take
// in and a storage failure say so in plain words, the checks untouched.
function spaImportRefusal(status, text) {
  const said = String(text || '').trim();
  if (status === 409 || status === 503) {
    const message = (status === 409 && said) || 'ORVANTA is busy receiving other uploads. Try again in a few seconds.';
    return { step: 'upload', stage: 'ORVANTA is busy', heading: 'Not imported', message, details: [message, SPA_IMPORT_UNCHANGED] };
  }
  if (status === 413) {
    const message = 'The workbook is larger than ORVANTA accepts (25 MB at most).';
    return { step: 'upload', stage: 'Workbook too large', heading: 'Not imported', message, details: [message, SPA_IMPORT_UNCHANGED] };
  }
  if (status >= 500) {
    const message = 'ORVANTA could not store the workbook: ' + (said || 'HTTP ' + status);
    return { step: 'save', passed: ['structure', 'rows', 'accounting'], stage: 'Import failed', heading: 'Storage failure',
      message, details: [message, SPA_IMPORT_UNCHANGED] };
  }
  return { step: 'structure', stage: 'Import rejected', heading: 'Validation details',
    message: 'The workbook did not pass SPA validation.', details: uploadRefusalDetails(text, status) };
}

function spaShowRefusal(status, text) {
  const refusal = spaImportRefusal(status, text);
  for (const [key] of SPA_IMPORT_STEPS.slice(1)) spaMarkStep(key, (refusal.passed || []).includes(key) ? 'done' : 'none');
  spaImportFail(refusal.step, refusal.message, refusal.details, refusal.stage, refusal.heading);
}

// Import and the file chooser wait while the page's import runs, so that a
// second file cannot start another one or reset the progress shown.
function spaSetImportBusy(busy) {
  SPA_IMPORT_RUNNING = busy;
  for (const id of ['spaImportBtn', 'spaFile']) {
    const node = byId(id);
    if (node) node.disabled = busy;
  }
}

function spaWorkbookSelected() {
  spaClearImportError();
  const file = byId('spaFile')?.files?.[0];
  spaSetText('spaFileLine', file ? file.name + ' · ' + (file.size / 1048576).toFixed(2) + ' MB' : 'No workbook selected.');
  byId('spaImportBar')?.classList.remove('failed');
  spaImportReset('Workbook selected', 'Ready to upload and validate.', 0);
}

// Posts the form; resolves with the finished request, rejects on a network
// failure. Progress callbacks: onUpload(loaded, total), onSent().
function spaUpload(file, onUpload, onSent) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', '/api/import-qru-spa-xlsx');
    xhr.upload.addEventListener('progress', (ev) => ev.lengthComputable && onUpload(ev.loaded, ev.total));
    xhr.upload.addEventListener('load', onSent);
    xhr.addEventListener('load', () => resolve(xhr));
    xhr.addEventListener('error', () => reject(new Error('Network/local service error while loading the workbook.')));
    xhr.addEventListener('abort', () => reject(new Error('The workbook upload was interrupted.')));
    const form = new FormData();
    form.append('file', file, file.name);
    xhr.send(form);
  });
}

function spaUploadSent() {
  spaMarkStep('upload', 'done');
  spaImportSet('Validating workbook', 'ORVANTA is inspecting fiscal-year tabs, required columns, award-credit rows, dates, and accounting identities.',
    null, 'structure');
}

async function importSPAWorkbook() {
  if (SPA_IMPORT_RUNNING) return;
  const input = byId('spaFile');
  const file = input && input.files && input.files[0];
  if (!file) {
    alert('Choose the QRU SPA .xlsx workbook first.');
    return;
  }
  spaSetImportBusy(true);
  try {
    await spaRunImport(input, file);
  } finally {
    spaSetImportBusy(false);
  }
}

async function spaRunImport(input, file) {
  spaClearImportError();
  byId('spaImportBar')?.classList.remove('failed');
  spaImportReset('Preparing workbook', 'Starting local SPA import.', 0);
  spaImportSet('Receiving workbook', 'Loading ' + file.name + ' into ORVANTA…', 1, 'upload');
  let sent = false;
  let xhr;
  try {
    xhr = await spaUpload(file, (loaded, total) => {
      if (sent) return;
      spaImportSet('Receiving workbook', 'Uploaded ' + Math.floor((loaded / total) * 100) + '% of ' + file.name, spaUploadPercent(loaded, total));
    }, () => {
      sent = true;
      spaUploadSent();
    });
  } catch (err) {
    spaImportFail('upload', 'Error: ' + err.message);
    return;
  }
  if (!sent) spaUploadSent();
  if (xhr.status < 200 || xhr.status >= 300) {
    spaShowRefusal(xhr.status, xhr.responseText);
    return;
  }
  for (const [key] of SPA_IMPORT_STEPS.slice(1)) spaMarkStep(key, 'done');
  spaImportProgress('SPA data loaded', 'Validation complete. The retained workbook, normalized ledger, dashboard, and matching history are updated.', 100);
  input.value = '';
  spaSetText('spaFileLine', 'Import complete. Choose another workbook only when you want to replace the retained SPA data.');
  resetSPACompareSelections();
  setFundingView('spa');
  await load();
  setFundingView('spa');
}
