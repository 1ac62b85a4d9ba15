// The Sources & Coverage tab: the data folder, the two settings, the NSF
// coverage audit and the health card of every opportunity source.

const COVERAGE_METRICS = [
  ['canonicalNsf', 'Canonical NSF'],
  ['robotsSitemaps', 'robots.txt sitemaps'],
  ['sitemapFiles', 'Sitemap files read'],
  ['sitemapCandidates', 'NSF funding URLs'],
  ['sitemapActive', 'NSF-direct current'],
  ['grantsGovNsf', 'Grants.gov NSF validated'],
  ['grantsGovNsfFiltered', 'NSF server-filter hits'],
  ['grantsGovAllPostedScanned', 'All posted scanned'],
  ['grantsGovXmlNsf', 'XML extract NSF'],
  ['overlap', 'Cross-source overlaps'],
  ['grantsGovOnly', 'Grants.gov-only'],
];

const COVERAGE_EXPLANATION =
  'The canonical NSF count comes from the sitemap roots NSF lists in robots.txt, the NSF funding pages found recursively from them, the NSF feeds\' changes and the complete Grants.gov posted catalogue with NSF recognised on the program\'s side. Every posted Grants.gov opportunity of every agency is stored and its relevance is judged later by the evidence-fit score. The server-filtered NSF query serves only as a diagnostic. Duplicate records stay linked to every source stream.';

// The first 19 characters of a stored time, "T" as a blank.
function sourceTime(text) {
  return String(text || '').slice(0, 19).replace('T', ' ');
}

function sourceCard(src) {
  const status = String(src.status || '') || 'NOT RUN';
  const checked = src.lastChecked
    ? el('div', { class: 'small muted' }, 'Last checked ' + sourceTime(src.lastChecked) + (src.lastSuccess ? ' · Last success ' + sourceTime(src.lastSuccess) : ''))
    : null;
  return el('div', { class: 'sourceCard' },
    el('div', {}, favicon(src.url) ? el('img', { class: 'favicon', src: favicon(src.url), alt: '' }) : null, el('b', {}, src.name || src.id || '')),
    el('div', { class: 'small' },
      el('span', { class: 'sourceStatus ' + status.replace(/\s+/g, '_') }, status), ' · ', src.class || '',
      src.needsRetry ? [' · ', el('span', { class: 'amberText' }, 'Failed last refresh')] : null),
    el('div', { class: 'small muted' }, src.method || ''),
    el('div', { class: 'small' }, src.message || 'Not checked yet'),
    checked,
    el('a', { href: src.url, class: 'sourceLink' }, 'Source ↗'));
}

function renderLocalData() {
  const data = globalThis.DATA || {};
  setChildren(byId('localData'),
    el('div', {}, el('b', {}, 'Data folder:'), ' ', data.dataDir || 'unknown'),
    el('div', { class: 'small' }, 'State: state.json · Excel exports: browser downloads · log: orvanta.log · runtime URL: runtime_url.txt'),
    data.dataWarning ? el('div', { class: 'amberText' }, data.dataWarning) : null);
}

function renderCoverage(s) {
  if (!dashFlags().opportunities) {
    setChildren(byId('coverage'), dataNeededHTML('opportunities', 'Run Refresh Opportunities to populate NSF and Grants.gov coverage metrics.'));
    byId('coverageNote').textContent = 'Coverage strategy: ' + prerequisiteNeed('opportunities').title + '.';
    return;
  }
  const c = s.nsfCoverage || {};
  setChildren(byId('coverage'), COVERAGE_METRICS.map(([key, label]) =>
    el('div', { class: 'metric' }, el('b', {}, String(Number(c[key]) || 0)), el('span', {}, label))));
  setChildren(byId('coverageNote'),
    el('div', {}, el('b', {}, 'Coverage strategy:'), ' ', c.strategy || 'Completed refresh returned no strategy note'),
    el('div', { class: 'small' }, COVERAGE_EXPLANATION));
}

// The button follows the stored setting, which the program keeps only when
// the task really changed; a refusal stays beside it.
function renderScheduler() {
  const on = backgroundUpdatesEnabled();
  byId('schedulerBtn').textContent = on ? 'Disable 4-hour background updates' : 'Enable 4-hour background updates';
  const usual = on ? 'Windows Task Scheduler refresh is enabled.' : 'Optional: refresh automatically even when the dashboard is closed.';
  byId('schedulerText').textContent = SCHEDULER_REFUSAL || usual;
  byId('schedulerText').classList.toggle('amberText', Boolean(SCHEDULER_REFUSAL));
}

// The switch shows the stored setting.
function renderStopWithBrowser() {
  byId('stopWithBrowser').checked = clientState().stopWithBrowser === true;
}

// The sources a retry started from this page asked again; its outcome stays
// above the rows until the page is reloaded or another retry starts.
let SOURCE_RETRY_IDS = null;

// The program answered that the job started: until the first poll the job box
// shows the start, so that no earlier job's outcome reads as the retry's.
function noteSourceRetryStarted(ids) {
  SOURCE_RETRY_IDS = [...ids];
  DATA.progress = { running: true, stage: 'Retry failed opportunity sources', detail: 'Retrying ' + ids.length + ' failed source(s)', percent: 2 };
  renderProgress();
}

// Offered while the last opportunity refresh left sources failed.
function sourceRetryOffer(s) {
  const failed = failedOpportunitySourceCount(s);
  if (!failed || currentProgress().running) return null;
  return el('div', {},
    el('span', { class: 'amberText' }, failed + ' source(s) failed in the last opportunity refresh'), ' ',
    retryFailedSourcesButton({ sourceAction: 'retry' }));
}

// What the last retry did: the job's outcome and each retried row as it
// stands now.
function sourceRetryResult(s) {
  if (!SOURCE_RETRY_IDS) return null;
  const p = currentProgress();
  if (p.running) return el('div', { class: 'small muted' }, 'Retrying ' + SOURCE_RETRY_IDS.length + ' failed source(s)…');
  const rows = new Map((s.sources || []).map((src) => [src.id, src]));
  return el('div', { class: 'sourceRetryResult' },
    el('div', {}, el('b', {}, 'Last retry: '), [p.stage, p.detail].filter(Boolean).join(' · ')),
    el('ul', { class: 'small' }, SOURCE_RETRY_IDS.map((id) => {
      const src = rows.get(id) || { id };
      const status = String(src.status || '') || 'NOT RUN';
      return el('li', { data: { retriedSource: id } },
        el('b', {}, src.name || id), ': ',
        el('span', { class: 'sourceStatus ' + status.replace(/\s+/g, '_') }, status),
        ' · ' + (Number(src.count) || 0) + ' record(s) · ' + (src.message || ''));
    })));
}

function renderSourceRetry(s) {
  const offer = sourceRetryOffer(s);
  const result = sourceRetryResult(s);
  setChildren(byId('sourceRetry'), offer || result ? el('div', { class: 'sourceRetry' }, result, offer) : null);
}

function renderSources() {
  if (!byId('sourceGrid')) return;
  const s = clientState();
  renderLocalData();
  renderStopWithBrowser();
  renderCoverage(s);
  renderScheduler();
  renderSourceRetry(s);
  setChildren(byId('sourceGrid'), (s.sources || []).map(sourceCard));
}

function wireSources() {
  const tab = byId('sources');
  if (!tab) return;
  byId('stopWithBrowser').addEventListener('change', (event) => setStopWithBrowser(event.target.checked));
  byId('schedulerBtn').addEventListener('click', toggleScheduler);
  delegate(tab, 'click', '[data-source-action="retry"]', retryFailedOpportunitySources);
}
