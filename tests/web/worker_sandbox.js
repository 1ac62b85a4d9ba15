'use strict';
// Runs the embedding worker script in a plain V8 context with a stub
// runtime, so its tokeniser and message handling can be checked in node.

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const workerPath = path.join(__dirname, '..', '..', 'web', 'local-ai-worker.js');

// A stub of ONNX Runtime Web: its session records the feeds it was given and
// answers with a [batch, sequence, width] output of ones.
function stubRuntime(width = 4) {
  const runs = [];
  class Tensor {
    constructor(type, data, dims) {
      Object.assign(this, { type, data, dims });
    }
  }
  const session = {
    inputNames: ['input_ids', 'attention_mask', 'token_type_ids'],
    outputNames: ['last_hidden_state'],
    async run(feeds) {
      runs.push(feeds);
      const [batch, sequence] = feeds.input_ids.dims;
      const data = new Float32Array(batch * sequence * width).fill(1);
      return { last_hidden_state: new Tensor('float32', data, [batch, sequence, width]) };
    },
  };
  return {
    runs,
    creations: 0,
    ort: null,
    install(context) {
      const stub = this;
      context.ort = {
        env: { wasm: {} },
        Tensor,
        InferenceSession: {
          async create() {
            stub.creations++;
            return session;
          },
        },
      };
    },
  };
}

// The worker script in a fresh context. vocab is the text of vocab.txt, or
// null for a vocabulary that cannot be fetched.
function loadWorker({ vocab, runtime = stubRuntime() }) {
  const posted = [];
  const context = {
    console,
    postMessage: (m) => posted.push(m),
    importScripts: () => runtime.install(context),
    fetch: async () =>
      vocab == null
        ? { ok: false, text: async () => '' }
        : { ok: true, text: async () => vocab },
  };
  context.self = context;
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(workerPath, 'utf8'), context, { filename: workerPath });
  // Sends one request and resolves with its answer.
  const request = async (message) => {
    const before = posted.length;
    context.onmessage({ data: message });
    for (let i = 0; i < 100 && posted.length === before; i++) {
      await new Promise((resolve) => setImmediate(resolve));
    }
    // A plain copy: objects of the worker's context have their own prototypes.
    return posted[before] === undefined ? undefined : JSON.parse(JSON.stringify(posted[before]));
  };
  return { context, request, runtime, posted };
}

module.exports = { loadWorker, stubRuntime };
