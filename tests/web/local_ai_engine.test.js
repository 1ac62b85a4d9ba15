'use strict';
// The page side of the embedding worker's protocol and the neural scores,
// in a vm context with a scripted stand-in for the worker and no IndexedDB
// (so every vector is computed: the cache is optional).

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');

// A worker whose replies a test scripts: answer(message) returns the reply
// (or nothing to leave the request waiting).
class ScriptedWorker {
  constructor(url) {
    this.url = url;
    this.posted = [];
    this.terminated = false;
    ScriptedWorker.created.push(this);
  }
  postMessage(message) {
    this.posted.push(message);
    const reply = ScriptedWorker.answer(message, this);
    if (reply) setImmediate(() => this.onmessage({ data: reply }));
  }
  terminate() {
    this.terminated = true;
  }
}

const unit = (i) => Array.from({ length: 384 }, (_, d) => (d === i % 384 ? 1 : 0));

// Embeds text n (its first number, else 0) as the unit vector n.
function embedReply(message) {
  if (message.type === 'init') return { type: 'ready', id: message.id, dim: 384 };
  if (message.type === 'embed') {
    const vectors = message.texts.map((t) => unit(Number((/\d+/.exec(t) || ['0'])[0])));
    return { type: 'result', id: message.id, vectors };
  }
  return null;
}

// Page variables declared with let live outside the context object.
const pageVar = (context, name) => vm.runInContext(name, context);

function loadEngine() {
  ScriptedWorker.created = [];
  ScriptedWorker.answer = embedReply;
  const context = vm.createContext({
    console: { error() {} },
    setTimeout,
    Worker: ScriptedWorker,
    DATA: { state: { opportunities: [] }, localAI: { ready: true, modelId: 'm1' } },
    localAIState: () => context.DATA.localAI,
    prepareLocalAI: async () => context.DATA.localAI,
    renderLocalAIStatus() {},
    localAIStatusChanged() {},
    opportunityIsClosed: (o) => o.status === 'closed',
  });
  for (const file of ['local_ai_text.js', 'local_ai_engine.js']) {
    vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

test('worker requests carry ids "ai" + n and are matched by id', async () => {
  const ai = loadEngine();
  await assert.rejects(ai.localAIWorkerRequest('embed'), { message: 'AI background worker is not running' });
  await ai.ensureLocalAIRuntime();
  // A start in progress or done is shared: one worker, one init.
  await Promise.all([ai.ensureLocalAIRuntime(), ai.ensureLocalAIRuntime()]);
  assert.equal(ScriptedWorker.created.length, 1);
  const worker = ScriptedWorker.created[0];
  assert.equal(worker.url, '/local-ai/worker.js');
  assert.deepEqual({ ...worker.posted[0] }, { type: 'init', id: 'ai1', base: '' });

  // Replies out of order reach their own request; unknown ids are ignored.
  ScriptedWorker.answer = () => null;
  const first = ai.localAIWorkerRequest('embed', { texts: ['a'] });
  const second = ai.localAIWorkerRequest('embed', { texts: ['b'] });
  worker.onmessage({ data: { type: 'result', id: 'ai99', vectors: [] } });
  worker.onmessage({ data: { type: 'result', id: 'ai3', vectors: ['B'] } });
  worker.onmessage({ data: { type: 'error', id: 'ai2', error: 'bad text' } });
  assert.deepEqual([...(await second).vectors], ['B']);
  await assert.rejects(first, { message: 'bad text' });

  // A crash rejects what waits and marks the worker not ready; reset too.
  const crashed = ai.localAIWorkerRequest('embed', { texts: ['c'] });
  worker.onerror({});
  await assert.rejects(crashed, { message: 'AI worker crashed' });
  assert.equal(pageVar(ai, 'LOCAL_AI_WORKER_READY'), false);
  const dropped = ai.localAIWorkerRequest('embed', { texts: ['d'] });
  ai.localAIResetWorker();
  await assert.rejects(dropped, { message: 'AI worker reset' });
  assert.equal(worker.terminated, true);
});

test('the worker start and the live test refuse wrong vectors', async () => {
  const cases = [
    [(m) => ({ type: 'ready', id: m.id, dim: 768 }), 'Built-in AI returned 768 dimensions; expected 384'],
    [(m) => (m.type === 'init' ? embedReply(m) : { type: 'result', id: m.id, vectors: [] }), 'AI worker returned 0 vectors for 1 texts'],
    [(m) => (m.type === 'init' ? embedReply(m) : { type: 'result', id: m.id, vectors: [[1, 2]] }), 'Neural model returned 2 dimensions instead of 384'],
    [
      (m) => (m.type === 'init' ? embedReply(m) : { type: 'result', id: m.id, vectors: [[...unit(1).slice(1), NaN]] }),
      'Neural model returned a non-finite embedding',
    ],
  ];
  for (const [answer, message] of cases) {
    const ai = loadEngine();
    ScriptedWorker.answer = answer;
    await assert.rejects(ai.verifyLocalAIInference(), { message });
    assert.equal(pageVar(ai, 'LOCAL_AI_VERIFIED'), false);
    assert.equal(pageVar(ai, 'LOCAL_AI_VERIFY_ERROR'), message);
  }
  const ai = loadEngine();
  const [a, b] = [ai.verifyLocalAIInference(), ai.verifyLocalAIInference()];
  assert.equal(a, b, 'one test in flight, shared');
  assert.equal(await a, true);
  assert.equal(pageVar(ai, 'LOCAL_AI_VERIFIED'), true);
  const before = ScriptedWorker.created[0].posted.length;
  assert.deepEqual([...(await ai.localAIEmbedBatch([]))], []);
  assert.equal(ScriptedWorker.created[0].posted.length, before, 'no texts, no request');
});

test('scores cover the open opportunities without a cache database', async () => {
  const ai = loadEngine();
  // Opportunity n embeds as unit vector n (full and identity alike); the idea as unit 5.
  ai.DATA.state.opportunities = [
    { id: 'a', title: 'Call 5' },
    { id: 'b', title: 'Call 7' },
    { id: 'c', title: 'Call 5', status: 'closed' },
  ];
  const progress = [];
  const { scores, signals } = await ai.localAIScoresForIdea('Idea 5 research.', (done, total) => progress.push([done, total]));
  assert.deepEqual(JSON.parse(JSON.stringify({ scores, signals })), {
    scores: { a: 100, b: 0 },
    signals: { a: { global: 100, core: 100, identity: 100 }, b: { global: 0, core: 0, identity: 0 } },
  });
  assert.deepEqual(progress, [[0, 2], [2, 2]]);
  // Without a database every call embeds again.
  await ai.localAIScoresForIdea('Idea 5 research.');
  const embeds = ScriptedWorker.created[0].posted.filter((m) => m.type === 'embed');
  assert.deepEqual(embeds.map((m) => m.texts.length), [4, 3, 4, 3]);

  ai.DATA.state.opportunities = [];
  assert.deepEqual(JSON.parse(JSON.stringify(await ai.localAIScoresForIdea('x'))), { scores: {}, signals: {} });
});
