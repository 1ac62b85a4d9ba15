// The Idea Matcher's results: the run's progress card, the pager, the summary,
// the Program Memory and catalogue boxes, and one card per ranked
// opportunity with its scores, dimensions, explanation and evidence.

const IDEA_BANDS = [
  ['excellent', 'Direct match', 'excellent'],
  ['strong', 'Direct match', 'strong'],
  ['possible', 'Adjacent discovery', 'possible'],
];

const IDEA_DIMENSIONS = [
  ['Research objectives', 'objectives'],
  ['Program intent', 'programIntent'],
  ['Scientific problem', 'problem'],
  ['Research domain', 'domain'],
  ['Funding mechanism', 'mechanism'],
  ['Methods / approach', 'methods'],
  ['Expected outcomes', 'outcomes'],
  ['Retrieval evidence', 'retrieval'],
];

// [discovery type, badge class] from the words inside the band.
function ideaBandKind(band) {
  const text = String(band || '').toLowerCase();
  const row = IDEA_BANDS.find(([word]) => text.includes(word));
  return row ? [row[1], row[2]] : ['Exploratory bridge', 'exploratory'];
}

function ideaBandClass(band) {
  return ideaBandKind(band)[1];
}

function ideaDimClass(value) {
  const n = Number(value) || 0;
  if (n >= 70) return 'high';
  return n < 45 ? 'low' : '';
}

function ideaNumber(value) {
  return Math.round(Number(value) || 0);
}

// The shown page of a reply: its size, the page clamped to the last one, and
// the first and last rank on it (1-based).
function ideaMatchPageWindow(count, size, page) {
  const pages = Math.max(1, Math.ceil(count / size));
  const current = Math.min(Math.max(0, Number(page) || 0), pages - 1);
  const first = count ? current * size + 1 : 0;
  return { pages, page: current, first, last: Math.min(count, current * size + size) };
}

function ideaMatchProgressHTML(p, startedAt, now = Date.now()) {
  const percent = ideaNumber(p.percent);
  const counts = p.total > 0 ? p.completed + ' / ' + p.total + ' opportunities' : 'End-to-end Idea Match progress';
  return el('div', { class: 'panel ideaProgressCard', role: 'status' },
    el('div', { class: 'ideaProgressHead' }, el('b', {}, p.stage || 'Idea Match'), el('span', { class: 'ideaPercent' }, percent + '%')),
    el('div', { class: 'muted small' }, p.detail || 'Working…'),
    el('div', { class: 'progressBar' }, el('span', { class: 'progressFill', style: 'width:' + Math.max(1, percent) + '%' })),
    el('div', { class: 'ideaProgressFoot muted small' }, el('span', {}, counts), el('span', {}, ideaMatchElapsedText(startedAt ? now - startedAt : 0))));
}

function ideaEmptyState(title, hint, ...more) {
  return el('div', { class: 'panel ideaEmpty' }, el('b', {}, title), el('p', { class: 'muted' }, hint), ...more);
}

function ideaFailureHTML(f) {
  const repair = !f.repair ? null : el('button', { type: 'button', class: 'btn', data: { localAiAction: 'repair' } }, 'Repair AI');
  return el('div', { class: 'panel ideaEmpty ideaFailure' }, el('b', {}, f.title), el('p', {}, f.message), repair);
}

function ideaSummaryText(r, w, count) {
  let text = 'Showing ' + w.first + '–' + w.last + ' of ' + count + ' ranked result' + (count === 1 ? '' : 's') +
    ' · ' + ideaNumber(r.strongMatches) + ' strong/excellent · ' + ideaNumber(r.openOpportunities) + ' open · ' +
    ideaNumber(r.deepAnalyzed) + ' deeply analyzed';
  if (r.aiEngine === 'builtin-neural') text += ' · VERIFIED multi-view neural AI · ' + ideaNumber(r.aiEmbedded) + ' opportunities';
  if (r.mode === 'researcher-grounded' && r.profile) text += ' · grounded in ' + (r.profile.name || '');
  return text;
}

function ideaPagerHTML(w, count) {
  return el('div', { class: 'ideaPager' },
    el('button', { type: 'button', class: 'btn small', disabled: w.page === 0, data: { ideaPage: w.page - 1 } }, 'Previous'),
    el('span', { class: 'muted small' }, 'Ranked ' + w.first + '–' + w.last + ' of ' + count + ' returned results · page ' + (w.page + 1) + ' of ' + w.pages),
    el('button', { type: 'button', class: 'btn small', disabled: w.page >= w.pages - 1, data: { ideaPage: w.page + 1 } }, 'Next'));
}

function ideaProgramMemoryHTML(r) {
  if (!r.awardMemoryStatus && !r.awardMemoryWarning) return null;
  return el('div', { class: 'panel ideaMemoryBox' + (r.awardMemoryWarning ? ' warning' : '') },
    el('b', {}, 'Program Memory'),
    r.awardMemoryStatus ? el('p', {}, r.awardMemoryStatus) : null,
    r.awardMemoryWarning ? el('p', { class: 'ideaWarning' }, r.awardMemoryWarning) : null);
}

function ideaCatalogBoxHTML(r) {
  const weak = ideaNumber(r.strongMatches) === 0;
  return el('div', { class: 'panel ideaCatalogBox' + (weak ? ' weak' : '') },
    el('b', {}, 'Catalog assessment'),
    el('p', {}, r.catalogAssessment || 'ORVANTA ranked the closest current opportunities.'),
    el('p', { class: 'muted small' }, 'Exploratory results stay visible so that adjacent and bridging programs can still be reviewed.'));
}

function ideaChip(label, value) {
  return el('span', { class: 'ideaScoreChip' }, el('b', {}, ideaNumber(value) + '%'), ' ', label);
}

function ideaScoreChips(x, reply) {
  const ai = reply.aiAssisted === true;
  const grounded = reply.mode === 'researcher-grounded';
  const chips = [];
  const add = (cond, label, value) => cond && chips.push(ideaChip(label, value));
  add(ai && x.aiJudgeFit > 0, 'Fused scientific / mechanism fit', x.aiJudgeFit);
  add(ai && x.aiEmbeddingFit > 0, 'Multi-view neural fit', x.aiEmbeddingFit);
  add(ai && x.aiCoreSemanticFit > 0, 'Neural scientific-core fit', x.aiCoreSemanticFit);
  add(ai && x.aiProgramIdentityFit > 0, 'Neural program-identity fit', x.aiProgramIdentityFit);
  add(true, 'Current solicitation fit', x.currentSolicitationFit || x.ideaFit);
  const bonus = Number(x.programMemoryBonus) || 0;
  add(x.programMemoryFit > 0, 'Historical Program Memory' + (bonus > 0 ? ' · +' + bonus + ' pts' : ' · evidence only'), x.programMemoryFit);
  if (grounded && ai && x.aiInvestigatorFit > 0) add(true, 'Investigator / mechanism fit', x.aiInvestigatorFit);
  else if (grounded) {
    add(true, 'Researcher credibility', x.researcherFit);
    add(true, 'Idea → research profile', x.ideaProfileFit);
  }
  add(true, 'Analysis confidence', x.analysisConfidence);
  return el('div', { class: 'ideaChips' }, chips);
}

function ideaDimensionHTML(dimensions) {
  const d = dimensions || {};
  return el('div', { class: 'ideaDims' }, IDEA_DIMENSIONS.map(([label, key]) => {
    const value = ideaNumber(d[key]);
    return el('div', { class: ('ideaDim ' + ideaDimClass(value)).trim() },
      el('span', { class: 'ideaDimLabel' }, label), el('span', { class: 'ideaDimValue' }, value + '%'),
      el('span', { class: 'ideaDimBar' }, el('span', { style: 'width:' + Math.max(0, Math.min(100, value)) + '%' })));
  }));
}

function ideaListHTML(title, items) {
  const list = (items || []).filter((t) => String(t || '').trim() !== '');
  if (!list.length) return null;
  return el('div', { class: 'ideaBlock' }, el('h4', {}, title), el('ul', {}, list.map((t) => el('li', {}, t))));
}

function ideaEvidenceMapHTML(rows) {
  const usable = (rows || []).filter((m) => m && m.ideaExcerpt && m.opportunityText && Number(m.alignment) > 0);
  if (!usable.length) return null;
  return el('div', { class: 'ideaBlock' }, el('h4', {}, 'Evidence mapping'), usable.map((m) =>
    el('div', { class: 'ideaMapRow' },
      el('div', { class: 'ideaMapHead' }, el('b', {}, m.dimension || 'Evidence'), ' ', ideaNumber(m.alignment) + '% alignment'),
      el('div', { class: 'small' }, el('span', { class: 'muted' }, 'From the idea: '), m.ideaExcerpt),
      el('div', { class: 'small' }, el('span', { class: 'muted' }, 'From the opportunity: '), m.opportunityText))));
}

function ideaExplanationHTML(x) {
  const url = safeHttpURL(x.url);
  return el('div', { class: 'ideaExplain' },
    x.strategicAssessment ? el('div', { class: 'ideaBlock' }, el('h4', {}, 'Strategic assessment'), el('p', {}, x.strategicAssessment)) : null,
    ideaListHTML('Why this was selected', x.why),
    ideaEvidenceMapHTML(x.evidenceMap),
    ideaListHTML('Fit gaps / what to check', x.concerns),
    ideaListHTML('How to position the idea', x.positioning),
    el('div', { class: 'cardActions' },
      url ? el('a', { href: url, class: 'btn small' }, 'Official source') : null,
      el('button', { type: 'button', class: 'btn small', data: { ideaAction: 'opportunities' } }, 'Open Opportunities tab')));
}

function ideaProgramPrecedentHTML(items) {
  if (!(items || []).length) return null;
  return el('div', { class: 'ideaBlock' }, el('h4', {}, 'Historical program precedent'), items.map((a) =>
    el('div', { class: 'ideaPrecedent small' },
      el('a', { href: a.url || '' }, a.title || 'Historical award'),
      el('div', { class: 'muted' }, [ideaNumber(a.similarity) + '% idea similarity', ideaNumber(a.linkScore) + '% program identity', a.program]
        .filter(Boolean).join(' · ')))));
}

function ideaProfileEvidenceHTML(items) {
  const list = items || [];
  return el('div', { class: 'ideaBlock' }, el('h4', {}, 'Publications supporting both the idea and this call'),
    list.length
      ? list.map((p) => el('div', { class: 'ideaPrecedent small' },
          el('b', {}, p.title || 'Publication'), p.year ? ' (' + p.year + ')' : '',
          el('div', { class: 'muted' }, ideaNumber(p.ideaFit) + '% idea fit · ' + ideaNumber(p.opportunityFit) + '% opportunity fit · ' +
            ideaNumber(p.combinedFit) + '% combined evidence')))
      : el('p', { class: 'muted small' }, 'No individual stored publication produced strong two-sided evidence for both this idea and this opportunity.'));
}

function ideaEvidenceHTML(x, grounded) {
  const concepts = (x.matchedConcepts || []).filter(Boolean);
  const quality = ['Analysis confidence ' + ideaNumber(x.analysisConfidence) + '%', 'Opportunity evidence quality ' + ideaNumber(x.evidenceQuality) + '%'];
  if (Number(x.programMemoryFit) > 0) quality.push('Program Memory ' + ideaNumber(x.programMemoryFit) + '%');
  return el('div', { class: 'ideaEvidence' },
    el('h4', {}, grounded ? 'Profile-grounded evidence' : 'Evidence base'),
    el('div', { class: 'small muted' }, 'Matched research concepts'),
    el('div', { class: 'ideaConcepts' }, concepts.length ? concepts.map((c) => el('span', { class: 'ideaConcept' }, c)) : el('span', { class: 'muted small' }, 'No named concept bridge')),
    el('div', { class: 'small' }, quality.join(' · ')),
    ideaProgramPrecedentHTML(x.programMemoryEvidence),
    grounded
      ? ideaProfileEvidenceHTML(x.profileEvidence)
      : el('p', { class: 'muted small' }, 'This result used the idea text, the current solicitation and, when enabled, historical Program Memory; no researcher profile was used.'));
}

function ideaResultCardHTML(x, rank, reply) {
  const [kind, badge] = ideaBandKind(x.band);
  const facts = [x.sponsor, x.number, x.deadline ? 'Deadline ' + x.deadline : x.rolling ? 'Rolling' : ''].filter(Boolean).join(' · ');
  return el('article', { class: 'card ideaCard band-' + badge, data: { opportunityId: x.opportunityId || '' } },
    el('div', { class: 'ideaCardHead' },
      el('div', {}, el('h3', {}, el('span', { class: 'ideaRank' }, '#' + rank), ' ', x.title || 'Untitled opportunity'),
        el('div', { class: 'muted small' }, facts),
        el('div', { class: 'ideaKinds' }, el('span', { class: 'ideaKind' }, kind), el('span', { class: 'ideaBand ' + badge }, x.band || 'Exploratory'))),
      el('div', { class: 'ideaFit' }, el('b', {}, ideaNumber(x.overallFit) + '%'), el('span', { class: 'muted small' }, 'Overall fit'))),
    ideaScoreChips(x, reply),
    ideaDimensionHTML(x.dimensions),
    el('div', { class: 'ideaColumns' }, ideaExplanationHTML(x), ideaEvidenceHTML(x, reply.mode === 'researcher-grounded')));
}

function ideaResultsBody(reply, summary) {
  const results = reply.results || [];
  const count = results.length;
  if (!count) {
    summary.textContent = '';
    return ideaEmptyState('No ranked opportunities are available.', 'Refresh Opportunities or provide a more detailed research idea.');
  }
  const size = ideaMatchPageSize();
  const w = ideaMatchPageWindow(count, size, IDEA_MATCH_PAGE);
  IDEA_MATCH_PAGE = w.page;
  summary.textContent = ideaSummaryText(reply, w, count);
  const cards = results.slice(w.first - 1, w.last).map((x, i) => ideaResultCardHTML(x, w.first + i, reply));
  const note = IDEA_MATCH_RANKING_NOTE ? el('p', { class: 'ideaRankingNote', role: 'note' }, IDEA_MATCH_RANKING_NOTE) : null;
  return [note, ideaProgramMemoryHTML(reply), ideaCatalogBoxHTML(reply), ideaPagerHTML(w, count), cards, ideaPagerHTML(w, count)];
}

function renderIdeaMatchResults() {
  const box = byId('ideaResults');
  const summary = byId('ideaResultsSummary');
  if (!box || !summary) return;
  if (IDEA_MATCH_RUNNING) {
    summary.textContent = '';
    return setChildren(box, ideaMatchProgressHTML(IDEA_MATCH_PROGRESS, IDEA_MATCH_STARTED_AT));
  }
  if (!IDEA_MATCH_RESPONSE) {
    summary.textContent = '';
    if (IDEA_MATCH_FAILURE) return setChildren(box, ideaFailureHTML(IDEA_MATCH_FAILURE));
    return setChildren(box, ideaEmptyState('No Idea Match has been run yet.',
      'A run returns up to 1,000 ranked opportunities, browsable 25, 50 or 100 at a time.'));
  }
  setChildren(box, ideaResultsBody(IDEA_MATCH_RESPONSE, summary));
}
