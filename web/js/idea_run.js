// An Idea Match run: when the built-in AI is ready it is tested and every
// open opportunity gets neural scores in the browser; otherwise, or when the
// user chose it, the server's deterministic ranking alone is shown. The run
// says which ranking it shows, and its progress only moves forward.

// The fixed steps of a run: stage, detail, percent and the status line
// (null leaves the line as it is).
const IDEA_RUN_STEPS = {
  start: ['Idea Match · Starting', 'Checking the built-in AI and current open opportunity catalog', 1, null],
  verify: [
    'AI verification',
    'Running a live local 384-dimensional MiniLM inference test in the background worker',
    16,
    'Verifying the built-in neural AI with a live local inference test…',
  ],
  verified: [
    'AI verification complete',
    '384-d neural inference passed. Preparing multi-view opportunity vectors; cached vectors are reused.',
    20,
    'Built-in AI verified: 384-d neural inference passed. Preparing opportunity vectors (multi-view) in the background worker; cached vectors are reused…',
  ],
  sent: [
    'Catalog analysis · Starting',
    'Neural vectors are ready. Deep-analyzing every open opportunity for scientific fit, program intent, and funding mechanism on the server.',
    66,
    null,
  ],
  done: ['Idea Match complete', 'Full ranked catalog is ready.', 100, null],
};

// The vector step spans 20..64 % of a run.
function ideaVectorStep(done, total) {
  const pending = done < total;
  return [
    'Local neural AI · Opportunity vectors',
    pending ? 'Creating/caching multi-view neural vectors in the background worker' : 'Opportunity vectors ready; embedding the proposal and fusing neural signals',
    20 + Math.round((44 * done) / Math.max(1, total)),
    pending
      ? 'Built-in AI worker · preparing opportunity vectors (multi-view) ' + done + '/' + total + ' · cached vectors are reused…'
      : 'Built-in AI verified · fusing scientific, domain, mechanism, and semantic evidence…',
  ];
}

function ideaCompletedStatusText(scored) {
  if (!scored) return 'Completed with the deterministic ranking · full ranked catalog available in 25/50/100-result pages.';
  return 'Completed with VERIFIED Built-in Neural AI · ' + scored +
    ' multi-view opportunity embeddings · full ranked catalog available in 25/50/100-result pages.';
}

// The one line above the results: which ranking they show and how to get
// the other one.
function ideaRankingNoteText(plan) {
  const head = 'Ranking: deterministic, ';
  const then = ', then run again to add the neural ranking.';
  switch (plan.reason) {
    case '':
      return 'Ranking: built-in neural AI fused with the deterministic analysis. Choose \u201cDeterministic ranking only\u201d under Ranking to see the deterministic ranking alone.';
    case 'chosen':
      return head + 'as chosen. Choose \u201cBuilt-in neural AI + deterministic analysis\u201d under Ranking to add the neural ranking.';
    case 'installing':
      return head + 'because the built-in AI is still downloading. Wait until the AI box reads \u201cBuilt-in AI verified working\u201d' + then;
    case 'offline':
      return head + 'because the built-in AI is not installed and ORVANTA is offline. Connect once and use Prepare and test' + then;
    case 'not-installed':
      return head + 'because the built-in AI is not installed. Use Prepare and test in the built-in AI box' + then;
    default:
      return head + 'because the built-in AI failed' + (plan.message ? ' (' + plan.message + ')' : '') + '. Use Repair AI in the built-in AI box' + then;
  }
}

function ideaCoverageError(scored, open) {
  if (scored > 0 && scored >= open) return '';
  return 'Built-in Neural AI produced semantic scores for ' + scored + ' of ' + open +
    ' open opportunities. ORVANTA stopped instead of silently substituting another matcher. Use Repair AI and retry.';
}

// The next progress of a run: percentages never go down and stay in 0..100.
function nextIdeaMatchProgress(previous, stage, detail, percent, completed, total) {
  const p = Math.round(Math.min(100, Math.max(0, Number(percent) || 0)));
  return {
    stage: stage || previous.stage || 'Idea Match',
    detail: detail === undefined ? previous.detail : detail,
    percent: Math.max(Number(previous.percent) || 0, p),
    completed: completed === undefined ? previous.completed : completed,
    total: total === undefined ? previous.total : total,
  };
}

function setIdeaMatchProgress(stage, detail, percent, completed, total) {
  IDEA_MATCH_PROGRESS = nextIdeaMatchProgress(IDEA_MATCH_PROGRESS, stage, detail, percent, completed, total);
  if (IDEA_MATCH_RUNNING) callPageFunction('renderIdeaMatchResults');
}

function ideaRunStatus(text) {
  const line = byId('ideaRunStatus');
  if (line && text !== null) line.textContent = text;
}

function ideaRunStep([stage, detail, percent, status], completed, total) {
  setIdeaMatchProgress(stage, detail, percent, completed, total);
  ideaRunStatus(status);
}

function ideaMatchElapsedText(ms) {
  const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000));
  return s < 60 ? s + 's elapsed' : Math.floor(s / 60) + 'm ' + (s % 60) + 's elapsed';
}

// The server's progress while it ranks the catalogue. Until the program has
// started this run, its progress is the last job's, finished: showing it
// would jump the bar to 100 %, where a bar that never goes back would stay.
function syncIdeaMatchServerProgress(p) {
  if (!IDEA_MATCH_RUNNING || !p || !p.running) return;
  const stage = String(p.stage || '');
  if (!stage.startsWith('Idea Match')) return;
  const percent = p.percent === undefined || p.percent === null ? 66 : p.percent;
  setIdeaMatchProgress(stage, p.detail || '', percent, p.completed, p.total);
}

function startIdeaMatchClock() {
  clearInterval(IDEA_MATCH_CLOCK_TIMER);
  IDEA_MATCH_CLOCK_TIMER = setInterval(() => callPageFunction('renderIdeaMatchResults'), 1000);
}

function stopIdeaMatchClock() {
  clearInterval(IDEA_MATCH_CLOCK_TIMER);
  IDEA_MATCH_CLOCK_TIMER = null;
  IDEA_MATCH_STARTED_AT = 0;
}

function ideaMatchRequestBody() {
  const grounded = ideaChecked('ideaUseProfile');
  return {
    abstract: selected(null, 'ideaAbstract'),
    useResearchProfile: grounded,
    facultyId: grounded ? selected(null, 'ideaFaculty') : '',
    useNsfAwardMemory: ideaChecked('ideaUseNSFMemory'),
    useAI: false,
    aiEngine: 'deterministic',
    maxResults: 1000,
  };
}

function ideaLocalAIModelText() {
  const ai = localAIState();
  return (ai.model || 'ORVANTA MiniLM-L6-v2 INT8') + ' v' + (ai.version || '1.0') + ' · multi-view 384-d inference';
}

// The neural scores of every open opportunity, as {scores, signals}; throws
// when the built-in AI fails its test or leaves an open opportunity unscored.
async function ideaNeuralScores(abstract) {
  ideaRunStep(IDEA_RUN_STEPS.verify);
  await ensureLocalAIRuntime();
  await verifyLocalAIInference(false);
  ideaRunStep(IDEA_RUN_STEPS.verified);
  const neural = await localAIScoresForIdea(abstract, (done, total) => ideaRunStep(ideaVectorStep(done, total), done, total));
  const coverage = ideaCoverageError(Object.keys(neural.scores).length, localAIOpenOpportunities().length);
  if (coverage) throw new Error(coverage);
  return neural;
}

// Adds the neural scores to the request when the plan uses the built-in AI;
// a failing AI turns the plan into the deterministic ranking. Gives the plan
// the run followed and the number of opportunities scored.
async function ideaAddNeuralScores(body, plan) {
  if (plan.engine !== 'builtin') return { plan, scored: 0 };
  try {
    const { scores, signals } = await ideaNeuralScores(body.abstract);
    const scored = Object.keys(scores).length;
    Object.assign(body, {
      useAI: true, aiEngine: 'builtin',
      localAiScores: scores, localAiSignals: signals, localAiModel: ideaLocalAIModelText(), localAiEmbedded: scored,
    });
    return { plan, scored };
  } catch (err) {
    LOCAL_AI_VECTOR_DONE = 0;
    LOCAL_AI_VECTOR_TOTAL = 0;
    console.error('Built-in AI could not score the idea; the deterministic ranking is shown', err);
    return { plan: { engine: 'deterministic', reason: 'failed', message: localAIErrorText(err, 'Built-in AI failed') }, scored: 0 };
  }
}

async function postIdeaMatch(body) {
  const reply = postJSON('/api/idea-match', body);
  pollProgress();
  const res = await reply;
  // The job has ended with the reply: the job box follows at once rather
  // than at the next poll.
  pollTick();
  if (!res.ok) {
    const text = String(await res.text()).trim();
    const err = new Error(text || 'Idea Match HTTP ' + res.status);
    err.status = res.status;
    throw err;
  }
  return res.json();
}

async function runIdeaMatch() {
  if (IDEA_MATCH_RUNNING) return;
  const body = ideaMatchRequestBody();
  const signature = ideaMatchCurrentSignature();
  const planned = ideaRankingPlan(ideaMatchControlFacts());
  IDEA_MATCH_RUNNING = true;
  IDEA_MATCH_PAGE = 0;
  IDEA_MATCH_STARTED_AT = Date.now();
  IDEA_MATCH_PROGRESS = { stage: 'Idea Match', detail: '', percent: 0, completed: 0, total: 0 };
  IDEA_MATCH_RESPONSE = null;
  IDEA_MATCH_FAILURE = null;
  IDEA_ABSTRACT_REFUSAL = null;
  IDEA_MATCH_DONE_TEXT = '';
  IDEA_MATCH_RANKING_NOTE = '';
  startIdeaMatchClock();
  updateIdeaMatchControls();
  ideaRunStep(IDEA_RUN_STEPS.start);
  let plan = planned;
  try {
    const neural = await ideaAddNeuralScores(body, planned);
    plan = neural.plan;
    ideaRunStep(IDEA_RUN_STEPS.sent);
    const reply = await postIdeaMatch(body);
    IDEA_MATCH_RESPONSE = reply;
    IDEA_MATCH_LAST_SIG = signature;
    IDEA_MATCH_DONE_TEXT = ideaCompletedStatusText(neural.scored);
    IDEA_MATCH_RANKING_NOTE = ideaRankingNoteText(plan);
    ideaRunStep(IDEA_RUN_STEPS.done);
  } catch (err) {
    // The program refused the idea itself (400): the message goes beside
    // the idea box, where the user edits it.
    const failure = ideaMatchFailure(err, plan.engine === 'builtin');
    if (err && err.status === 400) IDEA_ABSTRACT_REFUSAL = { abstract: body.abstract, message: failure.message };
    else IDEA_MATCH_FAILURE = failure;
  } finally {
    IDEA_MATCH_RUNNING = false;
    stopIdeaMatchClock();
    updateIdeaMatchControls();
    callPageFunction('renderIdeaMatchResults');
  }
}

// A failed or cancelled run: the counters and any reply go; what is shown.
function ideaMatchFailure(err, withAI) {
  LOCAL_AI_VECTOR_DONE = 0;
  LOCAL_AI_VECTOR_TOTAL = 0;
  IDEA_MATCH_RESPONSE = null;
  IDEA_MATCH_LAST_SIG = '';
  const message = String((err && err.message) || err || 'Idea Match failed');
  const cancelled = /cancel/i.test(message);
  IDEA_MATCH_PROGRESS = { ...IDEA_MATCH_PROGRESS, stage: cancelled ? 'Idea Match cancelled' : 'Idea Match failed' };
  let title = 'Idea Match could not run.';
  if (cancelled) title = 'Idea Match was cancelled.';
  else if (withAI) title = 'Idea Match could not run with Built-in Neural AI.';
  return { cancelled, repair: withAI && !cancelled, message, title };
}
