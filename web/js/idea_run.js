// An Idea Match run: the built-in AI is prepared and tested, every open
// opportunity gets neural scores in the browser, the server ranks the
// catalogue, and the run's progress only moves forward.

// The fixed steps of a run: stage, detail, percent and the status line
// (null leaves the line as it is).
const IDEA_RUN_STEPS = {
  start: ['Idea Match · Starting', 'Checking the built-in AI and current open opportunity catalog', 1, null],
  prepare: [
    'AI setup · Preparing',
    'Downloading the built-in model/runtime data. This is a one-time setup; later runs reuse the local cache.',
    2,
    'Downloading built-in AI. This is a one-time download; later Idea Match runs work offline.',
  ],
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
  return 'Completed with VERIFIED Built-in Neural AI · ' + scored +
    ' multi-view opportunity embeddings · full ranked catalog available in 25/50/100-result pages.';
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

// The server's progress while it ranks the catalogue.
function syncIdeaMatchServerProgress(p) {
  if (!IDEA_MATCH_RUNNING || !p) return;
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
    useAI: true,
    aiEngine: 'builtin',
    maxResults: 1000,
  };
}

function ideaLocalAIModelText() {
  const ai = localAIState();
  return (ai.model || 'ORVANTA MiniLM-L6-v2 INT8') + ' v' + (ai.version || '1.0') + ' · multi-view 384-d inference';
}

// The neural scores of every open opportunity, as {scores, signals}.
async function ideaNeuralScores(abstract) {
  if (localAIState().ready !== true) {
    ideaRunStep(IDEA_RUN_STEPS.prepare);
    await prepareLocalAI(false);
  }
  ideaRunStep(IDEA_RUN_STEPS.verify);
  await ensureLocalAIRuntime();
  await verifyLocalAIInference(false);
  ideaRunStep(IDEA_RUN_STEPS.verified);
  return localAIScoresForIdea(abstract, (done, total) => ideaRunStep(ideaVectorStep(done, total), done, total));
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
    throw new Error(text || 'Idea Match HTTP ' + res.status);
  }
  return res.json();
}

async function runIdeaMatch() {
  if (IDEA_MATCH_RUNNING) return;
  const body = ideaMatchRequestBody();
  const signature = ideaMatchCurrentSignature();
  IDEA_MATCH_RUNNING = true;
  IDEA_MATCH_PAGE = 0;
  IDEA_MATCH_STARTED_AT = Date.now();
  IDEA_MATCH_PROGRESS = { stage: 'Idea Match', detail: '', percent: 0, completed: 0, total: 0 };
  IDEA_MATCH_RESPONSE = null;
  IDEA_MATCH_FAILURE = null;
  IDEA_MATCH_DONE_TEXT = '';
  startIdeaMatchClock();
  updateIdeaMatchControls();
  ideaRunStep(IDEA_RUN_STEPS.start);
  try {
    const { scores, signals } = await ideaNeuralScores(body.abstract);
    const scored = Object.keys(scores).length;
    const coverage = ideaCoverageError(scored, localAIOpenOpportunities().length);
    if (coverage) throw new Error(coverage);
    Object.assign(body, { localAiScores: scores, localAiSignals: signals, localAiModel: ideaLocalAIModelText(), localAiEmbedded: scored });
    ideaRunStep(IDEA_RUN_STEPS.sent);
    const reply = await postIdeaMatch(body);
    IDEA_MATCH_RESPONSE = reply;
    IDEA_MATCH_LAST_SIG = signature;
    IDEA_MATCH_DONE_TEXT = ideaCompletedStatusText(scored);
    ideaRunStep(IDEA_RUN_STEPS.done);
  } catch (err) {
    IDEA_MATCH_FAILURE = ideaMatchFailure(err);
  } finally {
    IDEA_MATCH_RUNNING = false;
    stopIdeaMatchClock();
    updateIdeaMatchControls();
    callPageFunction('renderIdeaMatchResults');
  }
}

// A failed or cancelled run: the counters and any reply go; what is shown.
function ideaMatchFailure(err) {
  LOCAL_AI_VECTOR_DONE = 0;
  LOCAL_AI_VECTOR_TOTAL = 0;
  IDEA_MATCH_RESPONSE = null;
  IDEA_MATCH_LAST_SIG = '';
  const message = String((err && err.message) || err || 'Idea Match failed');
  const cancelled = /cancel/i.test(message);
  IDEA_MATCH_PROGRESS = { ...IDEA_MATCH_PROGRESS, stage: cancelled ? 'Idea Match cancelled' : 'Idea Match failed' };
  return {
    cancelled,
    message,
    title: cancelled ? 'Idea Match was cancelled.' : 'Idea Match could not run with Built-in Neural AI.',
  };
}
