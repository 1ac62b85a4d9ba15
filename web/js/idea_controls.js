// The Idea Matcher's inputs and controls: the word count, the run button and
// its status line, profile grounding, the input signature that drops a shown
// reply when the inputs change, the view chooser and the tab's render.

const IDEA_MIN_WORDS = 15;
const IDEA_PAGE_SIZES = [25, 50, 100];

let IDEA_MATCH_RESPONSE = null;
// The last run's failure {cancelled, message, title}, shown until the next run.
let IDEA_MATCH_FAILURE = null;
// The program's refusal of the idea itself {abstract, message}, shown beside
// the field while the idea is unchanged.
let IDEA_ABSTRACT_REFUSAL = null;
// The finished run's status line and its one line on the ranking shown,
// kept with its reply.
let IDEA_MATCH_DONE_TEXT = '';
let IDEA_MATCH_RANKING_NOTE = '';
let IDEA_MATCH_RUNNING = false;
let IDEA_MATCH_LAST_SIG = '';
let IDEA_PROFILE_NOTICE_SHOWN = false;
let IDEA_MATCH_PAGE = 0;
let IDEA_MATCH_PROGRESS = { stage: 'Idle', detail: '', percent: 0, completed: 0, total: 0 };
let IDEA_MATCH_STARTED_AT = 0;
let IDEA_MATCH_CLOCK_TIMER = null;
let IDEA_WORKSPACE_VIEW = 'matcher';

// The live test failed and has not passed since.
function ideaLocalAITestFailed() {
  return String(LOCAL_AI_VERIFY_ERROR || '') !== '' && !LOCAL_AI_VERIFIED;
}

// White space as the program counts it (JavaScript's \s differs: it takes
// U+FEFF and leaves U+0085), so the page and the program see the same words.
const IDEA_SPACE_RUN = /[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/;
const IDEA_SPACE_ENDS = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;

// The white-space separated words of the trimmed text.
function ideaMatchWordCount(text) {
  const trimmed = String(text || '').replace(IDEA_SPACE_ENDS, '');
  return trimmed ? trimmed.split(IDEA_SPACE_RUN).length : 0;
}

// The idea boxes hold at most 20,000 characters counted as the program counts
// them, in code points. A textarea's maxlength counts UTF-16 units, so it cut
// an idea with emoji or mathematical letters copied from a PDF well short of
// what the program accepts.
const IDEA_MAX_CHARS = 20000;

function ideaCodePoints(text) {
  let n = 0;
  for (const _ of String(text)) n++;
  return n;
}

// The first max code points of a text.
function ideaFirstCodePoints(text, max) {
  let n = 0, end = 0;
  for (const c of String(text)) {
    if (n === max) break;
    n++;
    end += c.length;
  }
  return String(text).slice(0, end);
}

// What an insertion into a box would put in, as the browser gives it.
function ideaInsertedText(event) {
  if (event.data != null) return event.data;
  if (event.dataTransfer) return event.dataTransfer.getData('text/plain');
  return event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph' ? '\n' : '';
}

// Says beside the box how much of what the user put in was left out, so that
// nobody runs a cut text unknowingly; 0 takes the note away.
function ideaShowCutNote(box, leftOut) {
  const note = byId(box.id + 'Cut');
  if (!note) return;
  const cut = leftOut === 1 ? 'the last character' : 'the last ' + leftOut.toLocaleString('en-US') + ' characters';
  note.textContent = leftOut > 0
    ? 'This box holds at most ' + IDEA_MAX_CHARS.toLocaleString('en-US') + ' characters: ' + cut +
      ' of what you pasted or typed ' + (leftOut === 1 ? 'was' : 'were') + ' left out. Only the text in the box is used.'
    : '';
  note.hidden = !(leftOut > 0);
}

// As maxlength does in units: an insertion that would take an idea box past
// IDEA_MAX_CHARS is cut to the room left, and the box says so; the text
// already there stays. An edit that cuts nothing takes the note away.
function ideaLimitInsertion(event) {
  const box = event.target;
  if (!String(event.inputType || '').startsWith('insert')) return ideaShowCutNote(box, 0);
  const inserted = ideaInsertedText(event);
  const start = box.selectionStart, end = box.selectionEnd;
  const kept = box.value.length - (end - start);
  if (kept + inserted.length <= IDEA_MAX_CHARS) return ideaShowCutNote(box, 0);  // fewer units, fewer code points
  const room = Math.max(0, IDEA_MAX_CHARS - ideaCodePoints(box.value.slice(0, start)) - ideaCodePoints(box.value.slice(end)));
  const length = ideaCodePoints(inserted);
  if (length <= room) return ideaShowCutNote(box, 0);
  event.preventDefault();
  box.setRangeText(ideaFirstCodePoints(inserted, room), start, end, 'end');
  ideaShowCutNote(box, length - room);
  box.dispatchEvent(new Event('input', { bubbles: true }));
}

// What no insertion event announced (an input method's composition) is cut
// at the end once it lands.
function ideaKeepWithinLimit(event) {
  const box = event.target;
  if (box.value.length <= IDEA_MAX_CHARS) return;
  const length = ideaCodePoints(box.value);
  if (length <= IDEA_MAX_CHARS) return;
  box.value = ideaFirstCodePoints(box.value, IDEA_MAX_CHARS);
  ideaShowCutNote(box, length - IDEA_MAX_CHARS);
}

function wireIdeaCharacterLimit(box) {
  box.addEventListener('beforeinput', ideaLimitInsertion);
  box.addEventListener('input', ideaKeepWithinLimit);
}

function ideaWordsText(n) {
  return n + ' word' + (n === 1 ? '' : 's');
}

function ideaChecked(id) {
  const node = byId(id);
  return Boolean(node && node.checked);
}

function ideaSelectedFaculty() {
  const id = selected(null, 'ideaFaculty');
  return id ? facMap[id] || null : null;
}

// Every input a reply depends on, joined with "||".
function ideaMatchSignatureOf(inputs) {
  const s = inputs.state || {};
  return [
    String(inputs.abstract || '').trim(),
    inputs.grounded ? '1' : '0',
    inputs.grounded ? inputs.facultyId || '' : '',
    inputs.nsfMemory ? '1' : '0',
    inputs.ranking || 'builtin',
    s.lastOpportunityRefresh || '',
    inputs.grounded ? s.lastExpertiseRefresh || '' : '',
    s.lastFundedProjectRefresh || '',
  ].join('||');
}

function ideaMatchCurrentSignature() {
  return ideaMatchSignatureOf({
    abstract: selected(null, 'ideaAbstract'),
    grounded: ideaChecked('ideaUseProfile'),
    facultyId: selected(null, 'ideaFaculty'),
    nsfMemory: ideaChecked('ideaUseNSFMemory'),
    ranking: ideaRankingChoice(),
    state: clientState(),
  });
}

// A shown reply whose inputs changed is dropped (never during a run).
function invalidateIdeaMatchIfInputsChanged() {
  if (IDEA_MATCH_RUNNING || !IDEA_MATCH_RESPONSE) return false;
  if (ideaMatchCurrentSignature() === IDEA_MATCH_LAST_SIG) return false;
  IDEA_MATCH_RESPONSE = null;
  IDEA_MATCH_LAST_SIG = '';
  IDEA_MATCH_PAGE = 0;
  callPageFunction('renderIdeaMatchResults');
  return true;
}

function ideaMatchPageSize() {
  const n = Number(selected(null, 'ideaMaxResults'));
  return IDEA_PAGE_SIZES.includes(n) ? n : 25;
}

function ideaMatchPageSizeChanged() {
  IDEA_MATCH_PAGE = 0;
  callPageFunction('renderIdeaMatchResults');
}

function ideaMatchPageGo(page) {
  IDEA_MATCH_PAGE = Math.max(0, Number(page) || 0);
  callPageFunction('renderIdeaMatchResults');
  const results = byId('ideaResults');
  if (results && results.scrollIntoView) results.scrollIntoView({ block: 'start', behavior: 'smooth' });
}

function ideaMatchInputChanged() {
  invalidateIdeaMatchIfInputsChanged();
  updateIdeaMatchControls();
}

function showIdeaProfileValidationNotice() {
  IDEA_PROFILE_NOTICE_SHOWN = true;
  openModal(
    el('h3', {}, 'Faculty validation required for Idea Match'),
    el('p', {}, 'Researcher-grounded matching weighs the idea against a person\u2019s stored publications and topics. Those are only trusted when the person was validated with OpenAlex or Crossref in the last 30 days, so unvalidated people are listed but cannot be chosen.'),
    el('p', {}, 'Validate people on the Faculty tab (OpenAlex or Crossref), then update their scholarly evidence before grounding an idea in their profile.'),
    el('div', { class: 'modalActions' },
      el('button', { type: 'button', class: 'btn', data: { ideaNotice: 'close' } }, 'I understand'),
      el('button', { type: 'button', class: 'btn gold', data: { ideaNotice: 'faculty' } }, 'Go to Faculty'))
  );
}

function ideaNoticeAction(button) {
  closeModal();
  if (button.dataset.ideaNotice === 'faculty') goTab('people');
}

function renderIdeaGroundingState() {
  const grounded = ideaChecked('ideaUseProfile');
  const list = byId('ideaFaculty');
  if (list) list.disabled = !grounded;
  const note = byId('ideaGroundWeights');
  if (note) note.hidden = !grounded;
}

function ideaMatchProfileToggleChanged() {
  renderIdeaGroundingState();
  if (ideaChecked('ideaUseProfile') && !IDEA_PROFILE_NOTICE_SHOWN) showIdeaProfileValidationNotice();
  ideaMatchInputChanged();
}

function ideaMatchFacultyChanged() {
  ideaMatchInputChanged();
}

function ideaMatchSettingsChanged() {
  ideaMatchInputChanged();
}

function ideaMatchProfileDescription(f) {
  const x = (f && f.expertise) || {};
  const dept = deptMap[f.departmentId];
  return [
    f.name,
    dept && dept.name,
    (Number(x.evidenceConfidence) || 0) + '/100 evidence confidence',
    (Number(x.publicationCount) || (x.publications || []).length) + ' stored publication(s)',
    ideaActiveTopics(x).length + ' active topic(s)',
  ].filter((p) => String(p || '').trim() !== '').join(' · ');
}

function ideaProfileDetailText(grounded, f) {
  if (!grounded) return '';
  if (!f) return 'Select a validated researcher whose scholarly evidence should ground this idea.';
  if (!ideaMatchFacultyValidatedUI(f)) {
    return f.name + ' is not currently validated. Validate this faculty member with OpenAlex or Crossref before using profile grounding.';
  }
  if (!ideaMatchFacultyHasEvidenceUI(f)) {
    return f.name + ' is validated but does not yet have usable scholarly evidence. Update Scholarly Evidence before grounding.';
  }
  return ideaMatchProfileDescription(f);
}

// The ranking the user chose: "builtin" (the built-in neural AI fused with
// the deterministic analysis, when the AI is ready) or "deterministic".
function ideaRankingChoice() {
  return selected(null, 'ideaRanking') === 'deterministic' ? 'deterministic' : 'builtin';
}

// The facts the run button and its status line depend on.
function ideaMatchControlFacts() {
  const ai = localAIState();
  return {
    oppsReady: ideaMatchOpportunityReadyUI(),
    words: ideaMatchWordCount(selected(null, 'ideaAbstract')),
    running: IDEA_MATCH_RUNNING,
    aiReady: ai.ready === true,
    aiInstalling: ai.installing === true,
    aiError: String(ai.error || LOCAL_AI_AUTO_PREPARE_ERROR || ''),
    online: orvantaOnline(),
    testFailed: ideaLocalAITestFailed(),
    testError: String(LOCAL_AI_VERIFY_ERROR || ''),
    verified: LOCAL_AI_VERIFIED === true,
    deterministicChosen: ideaRankingChoice() === 'deterministic',
    grounded: ideaChecked('ideaUseProfile'),
    faculty: ideaSelectedFaculty(),
    nsfMemory: ideaChecked('ideaUseNSFMemory'),
  };
}

// The deterministic ranking needs no AI, so the built-in AI's state never
// keeps a run from starting: it only decides which ranking the run shows.
function ideaMatchRunEnabled(c) {
  const personOK = !c.grounded || (c.faculty !== null && ideaMatchFacultyReadyUI(c.faculty));
  return c.oppsReady && c.words >= IDEA_MIN_WORDS && !c.running && personOK;
}

// What a run will rank with: the built-in AI when it is ready (a run first
// tests it and falls back when the test fails), else the deterministic
// ranking, with the reason (ideaRankingNoteText words it).
function ideaRankingPlan(c) {
  const deterministic = (reason, message = '') => ({ engine: 'deterministic', reason, message });
  if (c.deterministicChosen) return deterministic('chosen');
  if (c.aiReady && c.testFailed) return deterministic('failed', c.testError);
  if (c.aiReady) return { engine: 'builtin', reason: '', message: '' };
  if (c.aiInstalling) return deterministic('installing');
  if (c.aiError) return deterministic('failed', c.aiError);
  return deterministic(c.online ? 'not-installed' : 'offline');
}

// Before a run: which ranking it will show.
function ideaRankingStatusText(c) {
  const plan = ideaRankingPlan(c);
  switch (plan.reason) {
    case 'chosen':
      return 'Idea Match will show the deterministic ranking, as chosen under Ranking.';
    case 'failed':
      return c.aiReady
        ? 'Built-in AI files exist, but the live neural inference test failed. Idea Match shows the deterministic ranking until Retry test or Repair AI passes.'
        : 'Built-in AI is not ready. Idea Match shows the deterministic ranking until Repair AI passes.';
    case 'installing':
      return 'Built-in AI is downloading. Idea Match shows the deterministic ranking until it is ready.';
    case 'offline':
      return 'Built-in AI has not been downloaded yet. Connect once to prepare the model; after that it works offline. Until then Idea Match shows the deterministic ranking.';
    case 'not-installed':
      return 'Built-in AI has not been prepared yet. Idea Match shows the deterministic ranking until Prepare and test has passed.';
    default:
      return c.verified ? 'Built-in Neural AI is VERIFIED and ready.' : 'Built-in Neural AI will run a live self-test before matching.';
  }
}

function ideaMatchStatusText(c) {
  if (!c.oppsReady) return 'Refresh Opportunities first. Idea Match only runs against a completed open opportunity catalog.';
  if (c.words < IDEA_MIN_WORDS) return 'Paste at least 15 words describing the research idea.';
  if (c.grounded && !c.faculty) return 'Select a validated faculty member to use researcher-grounded matching.';
  if (c.grounded && !ideaMatchFacultyValidatedUI(c.faculty)) {
    return 'Faculty validation is required: use OpenAlex or Crossref validation before grounded matching can run.';
  }
  if (c.grounded && !ideaMatchFacultyHasEvidenceUI(c.faculty)) {
    return 'The validated faculty profile still needs usable scholarly evidence before grounded matching can run.';
  }
  let text = ideaRankingStatusText(c);
  if (c.nsfMemory) text += ' NSF historical awards will be used as supporting Program Memory, not as a raw neural score.';
  return text + ' No API key or cloud AI service is used. Idea Match does not modify ORVANTA\u2019s normal matching results.';
}

// The refusal beside the idea box; it goes once the idea is edited.
function renderIdeaAbstractRefusal() {
  const box = byId('ideaAbstractRefusal');
  const field = byId('ideaAbstract');
  if (!box || !field) return;
  if (IDEA_ABSTRACT_REFUSAL && IDEA_ABSTRACT_REFUSAL.abstract !== field.value) IDEA_ABSTRACT_REFUSAL = null;
  const message = IDEA_ABSTRACT_REFUSAL ? IDEA_ABSTRACT_REFUSAL.message : '';
  // The program's text is a clause; beside the field it reads as a sentence.
  box.textContent = message ? (message.charAt(0).toUpperCase() + message.slice(1)).replace(/[^.!?]$/, '$&.') : '';
  box.hidden = !message;
  if (message) field.setAttribute('aria-invalid', 'true');
  else field.removeAttribute('aria-invalid');
}

function updateIdeaMatchControls() {
  renderIdeaAbstractRefusal();
  const c = ideaMatchControlFacts();
  const words = byId('ideaAbstractWords');
  if (words) words.textContent = ideaWordsText(c.words);
  const button = byId('ideaRunBtn');
  if (button) {
    button.disabled = !ideaMatchRunEnabled(c);
    button.textContent = c.running ? 'Matching & discovering…' : 'Match & Discover Funding';
  }
  const detail = byId('ideaProfileDetail');
  if (detail) detail.textContent = ideaProfileDetailText(c.grounded, c.faculty);
  // During a run the status line follows the run's steps.
  const status = byId('ideaRunStatus');
  if (status && !c.running) status.textContent = (IDEA_MATCH_RESPONSE && IDEA_MATCH_DONE_TEXT) || ideaMatchStatusText(c);
}

function setIdeaWorkspaceView(view) {
  const wanted = view === 'history' && discoveryIndexState().ready === true ? 'history' : 'matcher';
  IDEA_WORKSPACE_VIEW = wanted;
  renderIdeaWorkspaceChooser();
  if (wanted === 'history') {
    setTimeout(() => {
      const idea = byId('fundedDiscoveryIdea');
      if (idea) idea.focus();
    }, 20);
  }
}

function renderIdeaWorkspaceChooser() {
  const status = discoveryIndexState();
  if (status.ready !== true) IDEA_WORKSPACE_VIEW = 'matcher';
  const history = IDEA_WORKSPACE_VIEW === 'history';
  const matcherBtn = byId('ideaViewMatcherBtn');
  const historyBtn = byId('ideaViewHistoryBtn');
  if (!matcherBtn || !historyBtn) return;
  matcherBtn.classList.toggle('active', !history);
  matcherBtn.setAttribute('aria-pressed', String(!history));
  historyBtn.classList.toggle('active', history);
  historyBtn.setAttribute('aria-pressed', String(history));
  historyBtn.disabled = status.ready !== true;
  historyBtn.title = status.ready === true ? 'Search the historical funded-project index' : status.message || 'Historical discovery index required';
  byId('ideaMatcherView').hidden = history;
  byId('fundedDiscoveryView').hidden = !history;
  callPageFunction('renderFundedDiscoveryGate');
}

function renderIdeaMatchReadiness() {
  const panel = byId('ideaMatchReadiness');
  if (!panel) return;
  const open = localAIOpenOpportunities().length;
  const ready = ideaMatchOpportunityReadyUI();
  panel.classList.toggle('ready', ready);
  panel.classList.toggle('locked', !ready);
  if (ready) {
    setChildren(panel, el('b', {}, 'Idea Match & Discovery ready'), ' ',
      el('span', {}, open + (open === 1 ? ' open opportunity' : ' open opportunities') +
        ' available for direct matching and discovery. Profile grounding is optional.'));
  } else {
    setChildren(panel, el('b', {}, 'Opportunity data required'), ' ',
      el('span', {}, 'Run Refresh Opportunities and load at least one open opportunity to activate Idea Match.'));
  }
}

function renderIdeaMatch() {
  renderIdeaMatchAvailability();
  renderIdeaWorkspaceChooser();
  renderIdeaMatchReadiness();
  renderIdeaMatchFacultyList();
  callPageFunction('renderLocalAIStatus');
  renderIdeaGroundingState();
  invalidateIdeaMatchIfInputsChanged();
  updateIdeaMatchControls();
  callPageFunction('renderIdeaMatchResults');
  callPageFunction('renderFundedDiscoveryResults');
  callPageFunction('updateFundedDiscoveryControls');
}

function wireIdeaMatch() {
  wireIdeaCharacterLimit(byId('ideaAbstract'));
  byId('ideaAbstract').addEventListener('input', ideaMatchInputChanged);
  byId('ideaUseProfile').addEventListener('change', ideaMatchProfileToggleChanged);
  byId('ideaFaculty').addEventListener('change', ideaMatchFacultyChanged);
  byId('ideaUseNSFMemory').addEventListener('change', ideaMatchSettingsChanged);
  byId('ideaRanking').addEventListener('change', ideaMatchSettingsChanged);
  byId('ideaMaxResults').addEventListener('change', ideaMatchPageSizeChanged);
  byId('ideaRunBtn').addEventListener('click', () => callPageFunction('runIdeaMatch'));
  const chooser = byId('ideaViewMatcherBtn').parentElement;
  delegate(chooser, 'click', '[data-idea-view]', (b) => setIdeaWorkspaceView(b.dataset.ideaView));
  const results = byId('ideaResults');
  delegate(results, 'click', '[data-idea-page]', (b) => ideaMatchPageGo(b.dataset.ideaPage));
  delegate(results, 'click', '[data-idea-action="opportunities"]', () => goTab('opportunities'));
  delegate(byId('modalContent'), 'click', '[data-idea-notice]', ideaNoticeAction);
  callPageFunction('wireFundedDiscovery');
}
