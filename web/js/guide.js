// How Matching Works: the fixed text lives in the page; this fills the live
// figures, the strong-match band and the model badge.

const GUIDE_DEFAULT_MODEL = 'ORVANTA Evidence Fit v7';

function guideStat(value, label) {
  return el('div', { class: 'stat' }, el('b', {}, String(value)), el('span', {}, label));
}

function guideNeed(title, label, hint) {
  return el('div', { class: 'stat' }, el('b', { class: 'need' }, title), el('span', {}, hint || label));
}

function renderMatchingGuide() {
  if (!byId('guideStats')) return;
  const s = clientState();
  const data = globalThis.DATA || {};
  const flags = dashFlags();
  byId('guideStrongBand').textContent = '≥' + STRONG_MATCH_THRESHOLD;
  byId('guideModel').textContent = s.scoringModel || GUIDE_DEFAULT_MODEL;
  const scholarly = (value, label) => (flags.scholarly ? guideStat(value, label) : guideNeed('Scholarly evidence refresh needed', label));
  setChildren(byId('guideStats'),
    flags.facultyVerification ? guideStat(enabledFacultyCount(s.faculty), 'Enabled faculty and researchers')
      : guideNeed('Faculty verification needed', 'Enabled faculty and researchers', 'Run Update Scholarly Evidence'),
    flags.opportunities ? guideStat(openOpportunities(s).length, 'Current canonical opportunities')
      : guideNeed('Opportunity refresh needed', 'Current canonical opportunities'),
    flags.funding ? guideStat((s.fundedProjects || []).length, 'Verified funded projects in award evidence')
      : guideNeed('Funding refresh needed', 'Verified funded projects in award evidence'),
    scholarly(Number(data.openAlexProfiles) || 0, 'Faculty with fresh OpenAlex evidence'),
    scholarly(Number(data.crossrefProfiles) || 0, 'Faculty with fresh Crossref evidence'));
}
