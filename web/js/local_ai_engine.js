// The page side of the built-in AI's embedding worker (served at
// /local-ai/worker.js), the live inference test, the opportunity vector cache
// in IndexedDB and the neural scores an idea match carries to the program.

const LOCAL_AI_DIM = 384;
const LOCAL_AI_VERIFY_TEXT =
  'Orvanta live neural verification: cybersecurity research and scientific funding.';
const LOCAL_AI_DB_NAME = 'orvanta-local-ai-v1';
const LOCAL_AI_STORE = 'embeddings';
// Opportunities per embedding request (two texts each).
const LOCAL_AI_OPPS_PER_REQUEST = 2;

let LOCAL_AI_WORKER = null;
let LOCAL_AI_WORKER_READY = false;
let LOCAL_AI_WORKER_LOADING = null;
let LOCAL_AI_WORKER_SEQ = 0;
const LOCAL_AI_WORKER_PENDING = new Map(); // id -> {resolve, reject}

let LOCAL_AI_VERIFIED = false;
let LOCAL_AI_VERIFYING = false; // or the test in flight
let LOCAL_AI_VERIFY_ERROR = '';
let LOCAL_AI_VECTOR_DONE = 0;
let LOCAL_AI_VECTOR_TOTAL = 0;
// The open cache database, as a promise of it (null when unavailable).
let LOCAL_AI_DB = null;

function localAIErrorText(err, fallback) {
  return String((err && err.message) || err || fallback);
}

// ---- worker

function localAIRejectPending(message) {
  const waiting = Array.from(LOCAL_AI_WORKER_PENDING.values());
  LOCAL_AI_WORKER_PENDING.clear();
  for (const request of waiting) request.reject(new Error(message));
}

function localAIResetWorker() {
  if (LOCAL_AI_WORKER) LOCAL_AI_WORKER.terminate();
  LOCAL_AI_WORKER = null;
  LOCAL_AI_WORKER_READY = false;
  localAIRejectPending('AI worker reset');
}

function localAIWorkerReply(event) {
  const reply = event.data || {};
  const request = LOCAL_AI_WORKER_PENDING.get(reply.id);
  if (!request) return;
  LOCAL_AI_WORKER_PENDING.delete(reply.id);
  if (reply.type === 'error') request.reject(new Error(reply.error || 'AI worker error'));
  else request.resolve(reply);
}

// One request to the worker; resolves with its reply, matched by id.
function localAIWorkerRequest(type, fields = {}) {
  if (!LOCAL_AI_WORKER) return Promise.reject(new Error('AI background worker is not running'));
  const id = 'ai' + ++LOCAL_AI_WORKER_SEQ;
  return new Promise((resolve, reject) => {
    LOCAL_AI_WORKER_PENDING.set(id, { resolve, reject });
    LOCAL_AI_WORKER.postMessage({ ...fields, type, id, base: '' });
  });
}

function createLocalAIWorker() {
  const worker = new Worker('/local-ai/worker.js');
  worker.onmessage = localAIWorkerReply;
  worker.onerror = (event) => {
    // A worker already replaced has nothing pending of its own.
    if (LOCAL_AI_WORKER !== worker) return;
    LOCAL_AI_WORKER_READY = false;
    localAIRejectPending((event && event.message) || 'AI worker crashed');
  };
  LOCAL_AI_WORKER = worker;
}

async function startLocalAIRuntime() {
  try {
    if (!localAIState().ready) await prepareLocalAI(false);
    localAIResetWorker();
    createLocalAIWorker();
    const reply = await localAIWorkerRequest('init');
    if (Number(reply.dim) !== LOCAL_AI_DIM) {
      throw new Error('Built-in AI returned ' + reply.dim + ' dimensions; expected ' + LOCAL_AI_DIM);
    }
    LOCAL_AI_WORKER_READY = true;
  } catch (err) {
    localAIResetWorker();
    throw err;
  }
}

// The ready worker; one start at a time, shared by every caller.
function ensureLocalAIRuntime() {
  if (LOCAL_AI_WORKER && LOCAL_AI_WORKER_READY) return Promise.resolve();
  if (!LOCAL_AI_WORKER_LOADING) {
    LOCAL_AI_WORKER_LOADING = startLocalAIRuntime().finally(() => {
      LOCAL_AI_WORKER_LOADING = null;
    });
  }
  return LOCAL_AI_WORKER_LOADING;
}

// One vector per text, in order.
async function localAIEmbedBatch(texts) {
  if (!texts || texts.length === 0) return [];
  await ensureLocalAIRuntime();
  const reply = await localAIWorkerRequest('embed', { texts });
  const vectors = Array.isArray(reply.vectors) ? reply.vectors : [];
  if (vectors.length !== texts.length) {
    throw new Error('AI worker returned ' + vectors.length + ' vectors for ' + texts.length + ' texts');
  }
  return vectors;
}

// ---- live test

async function runLocalAIVerification(force) {
  try {
    if (force) localAIResetWorker();
    const [vector] = await localAIEmbedBatch([LOCAL_AI_VERIFY_TEXT]);
    const size = Array.isArray(vector) ? vector.length : 0;
    if (size !== LOCAL_AI_DIM) {
      throw new Error('Neural model returned ' + size + ' dimensions instead of ' + LOCAL_AI_DIM);
    }
    if (!vector.every((v) => typeof v === 'number' && Number.isFinite(v))) {
      throw new Error('Neural model returned a non-finite embedding');
    }
    LOCAL_AI_VERIFIED = true;
    LOCAL_AI_VERIFY_ERROR = '';
    return true;
  } catch (err) {
    LOCAL_AI_VERIFIED = false;
    LOCAL_AI_VERIFY_ERROR = localAIErrorText(err, 'Built-in AI inference failed');
    throw err;
  }
}

// Embeds a known sentence and checks the vector; one test in flight, shared.
function verifyLocalAIInference(force = false) {
  if (LOCAL_AI_VERIFIED && !force) return Promise.resolve(true);
  if (LOCAL_AI_VERIFYING) return LOCAL_AI_VERIFYING;
  LOCAL_AI_VERIFYING = runLocalAIVerification(force).finally(() => {
    LOCAL_AI_VERIFYING = false;
    localAIStatusChanged();
  });
  localAIStatusChanged();
  return LOCAL_AI_VERIFYING;
}

// ---- vector cache

function openLocalAIDB() {
  return new Promise((resolve) => {
    if (typeof indexedDB === 'undefined') return resolve(null);
    let request;
    try {
      request = indexedDB.open(LOCAL_AI_DB_NAME, 1);
    } catch {
      return resolve(null);
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(LOCAL_AI_STORE)) db.createObjectStore(LOCAL_AI_STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
    request.onblocked = () => resolve(null);
  });
}

// The cache database, or null when the browser offers none: vectors are
// then computed every time.
function localAIDB() {
  if (!LOCAL_AI_DB) LOCAL_AI_DB = openLocalAIDB();
  return LOCAL_AI_DB;
}

// The records of the keys, in one transaction; null for a missing one.
async function localAIGetCache(keys) {
  const db = await localAIDB();
  if (!db || keys.length === 0) return keys.map(() => null);
  return new Promise((resolve) => {
    const found = keys.map(() => null);
    try {
      const tx = db.transaction(LOCAL_AI_STORE, 'readonly');
      const store = tx.objectStore(LOCAL_AI_STORE);
      keys.forEach((key, i) => {
        const get = store.get(key);
        get.onsuccess = () => {
          found[i] = get.result ?? null;
        };
      });
      tx.oncomplete = () => resolve(found);
      tx.onerror = () => resolve(found);
      tx.onabort = () => resolve(found);
    } catch {
      resolve(found);
    }
  });
}

// Stores a record; callers do not wait, and a failure loses only the reuse.
async function localAISetCache(key, value) {
  const db = await localAIDB();
  if (!db) return;
  try {
    db.transaction(LOCAL_AI_STORE, 'readwrite').objectStore(LOCAL_AI_STORE).put(value, key);
  } catch (err) {
    console.error('Built-in AI cache write failed', err);
  }
}

// ---- vectors and scores

function localAIYield() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function localAICachedPair(record) {
  return record && Array.isArray(record.full) && Array.isArray(record.identity) ? record : null;
}

// Keeps the counters the status box shows, then tells the caller.
function localAIVectorProgress(done, total, onProgress) {
  LOCAL_AI_VECTOR_DONE = done;
  LOCAL_AI_VECTOR_TOTAL = total;
  renderLocalAIStatus();
  if (onProgress) onProgress(done, total);
}

// id -> {full, identity} for the opportunities given: cached ones read back,
// the others embedded two opportunities per request, with onProgress(done,
// total) after each request.
async function localAIGetOpportunityVectors(opportunities, onProgress) {
  await ensureLocalAIRuntime();
  const modelId = localAIState().modelId;
  const views = opportunities.map((o) => {
    const full = localAIOppFullText(o);
    const identity = localAIOppIdentityText(o);
    return { id: o.id, full, identity, key: localAIOpportunityKey(modelId, o.id, full, identity) };
  });
  const cached = await localAIGetCache(views.map((v) => v.key));
  const vectors = new Map();
  const missing = [];
  views.forEach((v, i) => {
    const pair = localAICachedPair(cached[i]);
    if (pair) vectors.set(v.id, pair);
    else missing.push(v);
  });
  for (let start = 0; start < missing.length; start += LOCAL_AI_OPPS_PER_REQUEST) {
    const chunk = missing.slice(start, start + LOCAL_AI_OPPS_PER_REQUEST);
    const result = await localAIEmbedBatch(chunk.flatMap((v) => [v.full, v.identity]));
    chunk.forEach((v, i) => {
      const pair = { full: result[2 * i], identity: result[2 * i + 1] };
      vectors.set(v.id, pair);
      localAISetCache(v.key, pair);
    });
    localAIVectorProgress(Math.min(vectors.size, views.length), views.length, onProgress);
    await localAIYield();
  }
  return vectors;
}

function localAIOpenOpportunities() {
  const s = (DATA && DATA.state) || {};
  return (s.opportunities || []).filter((o) => o && !opportunityIsClosed(o));
}

// The neural scores of an idea against every open opportunity:
// {scores: id -> blend 0..100, signals: id -> {global, core, identity}}.
// onProgress(done, total) follows the opportunity vectors.
async function localAIScoresForIdea(abstract, onProgress) {
  const open = localAIOpenOpportunities();
  const scores = {};
  const signals = {};
  if (open.length === 0) return { scores, signals };
  localAIVectorProgress(0, open.length, onProgress);
  const vectors = await localAIGetOpportunityVectors(open, onProgress);
  const [full, core, methods] = await localAIEmbedBatch([
    localAIIdeaText(abstract),
    localAIIdeaCoreText(abstract),
    localAIIdeaMethodsText(abstract),
  ]);
  const idea = { full, core: core || full };
  idea.methods = methods || idea.core;
  for (const o of open) {
    const pair = vectors.get(o.id);
    if (!pair || !pair.full || !pair.identity) continue;
    const signal = localAISignal(idea, pair);
    signals[o.id] = signal;
    scores[o.id] = localAIBlend(signal.global, signal.core, signal.identity);
  }
  return { scores, signals };
}
