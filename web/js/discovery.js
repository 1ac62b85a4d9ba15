// Funded Project Discovery: the index panel, the search of the local
// historical funded-project index and its results with programme signals.

const DISCOVERY_FOLDER_TEXT = 'ORVANTA_Funding_Intelligence_data\\discovery_index';
const DISCOVERY_TOP = 50;
const DISCOVERY_MIN_CHARS = 3;

let FUNDED_DISCOVERY_RUNNING = false;
let FUNDED_DISCOVERY_RESPONSE = null;
// The last search's failure message, shown until the next search.
let FUNDED_DISCOVERY_ERROR = '';

function discoveryCount(n) {
  return (Number(n) || 0).toLocaleString('en-US');
}

function discoverySourcesText(sources) {
  return Object.entries(sources || {})
    .map(([name, s]) => name.toUpperCase() + ' ' + discoveryCount(s && s.projects))
    .join(' · ');
}

function renderFundedDiscoveryGate() {
  const gate = byId('fundedDiscoveryGate');
  const badge = byId('fundedDiscoveryIndexBadge');
  const s = discoveryIndexState();
  if (badge) badge.textContent = s.ready === true ? discoveryCount(s.projectCount) + ' projects indexed' : 'Index unavailable';
  if (!gate) return;
  gate.classList.toggle('ready', s.ready === true);
  if (s.ready !== true) {
    return setChildren(gate, el('b', {}, 'Funded Project Discovery unavailable'), ' ',
      el('span', { class: 'muted' }, s.message || 'This view is enabled only when ' + DISCOVERY_FOLDER_TEXT + ' is available and valid.'));
  }
  let counts = discoveryCount(s.projectCount) + ' funded projects';
  if (s.earliestYear && s.latestYear) counts += ' · ' + s.earliestYear + '–' + s.latestYear;
  const sources = discoverySourcesText(s.sources);
  setChildren(gate, el('b', {}, 'Historical discovery index ready'), ' ',
    el('span', {}, counts), sources ? el('span', { class: 'muted' }, ' · ' + sources) : null,
    el('div', { class: 'muted small' }, DISCOVERY_FOLDER_TEXT));
}

function fundedDiscoveryIdeaText() {
  return String(selected(null, 'fundedDiscoveryIdea') || '').trim();
}

function updateFundedDiscoveryControls() {
  const s = discoveryIndexState();
  const idea = fundedDiscoveryIdeaText();
  const words = byId('fundedDiscoveryWords');
  if (words) words.textContent = ideaWordsText(ideaMatchWordCount(idea));
  const button = byId('fundedDiscoveryRunBtn');
  if (button) button.disabled = !(s.ready === true && !FUNDED_DISCOVERY_RUNNING && idea.length >= DISCOVERY_MIN_CHARS);
  const status = byId('fundedDiscoveryRunStatus');
  if (status && !FUNDED_DISCOVERY_RUNNING && !FUNDED_DISCOVERY_ERROR && !FUNDED_DISCOVERY_RESPONSE) {
    status.textContent = s.ready === true
      ? 'Search ' + discoveryCount(s.projectCount) + ' indexed historical funded projects locally. A detailed idea gives the strongest similarity ranking.'
      : 'The discovery index must be available before historical funded-project search can run.';
  }
}

function fundedDiscoveryInputChanged() {
  updateFundedDiscoveryControls();
}

// Up to three distinct programme names: the project's own, then its refs'.
function discoveryProjectProgram(p) {
  const names = [p && p.program, ...((p && p.programRefs) || []).map((r) => r && r.label)]
    .map((n) => String(n || '').trim())
    .filter(Boolean);
  return [...new Set(names)].slice(0, 3).join(' · ');
}

function discoveryAbstract(text) {
  const s = String(text || '').trim();
  return s.length > 900 ? s.slice(0, 900) + '…' : s;
}

function discoverySignalCard(sig) {
  return el('div', { class: 'discoverySignal' },
    el('b', {}, sig.program || 'Program not stated'),
    el('div', { class: 'muted small' }, sig.agency || 'Agency'),
    el('div', { class: 'small' }, ideaNumber(sig.projects) + ' of top results · strongest ' + ideaNumber(sig.strongest) + '% · avg ' + ideaNumber(sig.average) + '%'));
}

function discoveryResultCard(r) {
  const p = r.project || {};
  const program = discoveryProjectProgram(p);
  const badges = [p.agency, p.year ? String(p.year) : '', p.organization, p.awardId ? 'Award ' + p.awardId : '']
    .filter(Boolean).map((b) => el('span', { class: 'badge discoveryBadge' }, b));
  return el('article', { class: 'card discoveryCard' },
    el('div', { class: 'ideaCardHead' },
      el('h3', {}, p.title || 'Historical funded project'),
      el('div', { class: 'ideaFit' }, el('b', {}, ideaNumber(r.similarity) + '%'), el('span', { class: 'muted small' }, 'Similarity'))),
    el('div', { class: 'discoveryBadges' }, badges),
    program ? el('div', { class: 'small' }, el('b', {}, 'Historical program signal:'), ' ', program) : null,
    p.abstract ? el('p', { class: 'small' }, discoveryAbstract(p.abstract)) : null,
    el('div', { class: 'cardFoot' },
      el('span', { class: 'muted small' }, p.source || 'Historical funded project'),
      safeHttpURL(p.url) ? el('a', { href: p.url, class: 'btn small' }, 'Official project ↗') : null));
}

function renderFundedDiscoveryResults() {
  const box = byId('fundedDiscoveryResults');
  const summary = byId('fundedDiscoveryResultsSummary');
  const panel = byId('fundedDiscoveryProgramPanel');
  if (!box || !summary || !panel) return;
  const reply = FUNDED_DISCOVERY_RESPONSE;
  const signals = (reply && reply.programSignals) || [];
  panel.hidden = signals.length === 0;
  setChildren(byId('fundedDiscoveryProgramSignals'), signals.map(discoverySignalCard));
  if (FUNDED_DISCOVERY_RUNNING) {
    summary.textContent = '';
    return setChildren(box, el('div', { class: 'panel ideaEmpty' }, 'Searching funded history…'));
  }
  if (FUNDED_DISCOVERY_ERROR) {
    summary.textContent = '';
    return setChildren(box, el('div', { class: 'panel ideaEmpty ideaFailure' }, el('b', {}, 'Funded Project Discovery could not run.'), el('p', {}, FUNDED_DISCOVERY_ERROR)));
  }
  if (!reply) {
    summary.textContent = '';
    return setChildren(box);
  }
  const results = reply.results || [];
  summary.textContent = results.length + ' similar projects · ' + discoveryCount(reply.projectCount) + ' indexed · ' + ideaNumber(reply.searchMs) + ' ms';
  if (!results.length) {
    return setChildren(box, ideaEmptyState('No similar historical funded projects were found.',
      'Try a more detailed research description with scientific methods, system/domain, and intended outcomes.'));
  }
  setChildren(box, results.map(discoveryResultCard));
}

function fundedDiscoveryStatus(text) {
  const status = byId('fundedDiscoveryRunStatus');
  if (status) status.textContent = text;
}

async function runFundedProjectDiscovery() {
  const query = fundedDiscoveryIdeaText();
  if (FUNDED_DISCOVERY_RUNNING || query.length < DISCOVERY_MIN_CHARS) return;
  FUNDED_DISCOVERY_RUNNING = true;
  FUNDED_DISCOVERY_RESPONSE = null;
  FUNDED_DISCOVERY_ERROR = '';
  fundedDiscoveryStatus('Searching the local historical funded-project index…');
  updateFundedDiscoveryControls();
  renderFundedDiscoveryResults();
  try {
    const res = await postJSON('/api/funded-project-discovery', { query, top: DISCOVERY_TOP });
    if (!res.ok) throw new Error(String(await res.text()).trim() || 'Discovery search HTTP ' + res.status);
    const reply = await res.json();
    FUNDED_DISCOVERY_RESPONSE = reply;
    fundedDiscoveryStatus('Historical discovery complete · ' + ideaNumber(reply.searchMs) + ' ms local search · ' +
      (reply.results || []).length + ' similar projects returned.');
  } catch (err) {
    FUNDED_DISCOVERY_ERROR = String((err && err.message) || err);
    fundedDiscoveryStatus('Historical discovery failed: ' + FUNDED_DISCOVERY_ERROR);
  } finally {
    FUNDED_DISCOVERY_RUNNING = false;
    updateFundedDiscoveryControls();
    renderFundedDiscoveryResults();
  }
}

function wireFundedDiscovery() {
  wireIdeaCharacterLimit(byId('fundedDiscoveryIdea'));
  byId('fundedDiscoveryIdea').addEventListener('input', fundedDiscoveryInputChanged);
  byId('fundedDiscoveryRunBtn').addEventListener('click', runFundedProjectDiscovery);
}
