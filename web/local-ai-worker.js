'use strict';
// The embedding worker of the built-in AI. It loads ONNX Runtime Web, the
// WordPiece vocabulary and the sentence-embedding model from /local-ai/ and
// answers the page's requests: "init" (load and embed a test sentence),
// "embed" (one batch of texts) and "reset" (drop the loaded model). Every
// request gets exactly one answer carrying its id; a failure answers "error".

var ORVANTA_BASE = '';
var ORVANTA_SESSION = null;
var ORVANTA_VOCAB = null; // token -> id
var ORVANTA_LOADING = null; // the one runtime load in flight

var ORVANTA_MAX_SEQUENCE = 256;
var ORVANTA_MAX_WORD_CHARS = 100;
var ORVANTA_VERIFY_SENTENCE = 'Orvanta neural AI worker verification sentence.';

function setBase(base) {
  var text = typeof base === 'string' ? base : '';
  ORVANTA_BASE = text.endsWith('/') ? text.slice(0, -1) : text;
}

function assetURL(name) {
  return ORVANTA_BASE + '/local-ai/' + name;
}

// ---- tokeniser (BERT uncased WordPiece)

// Lines split at LF or CR LF; each non-empty line is a token whose id is its
// 0-based line number.
function parseVocab(text) {
  var vocab = new Map();
  var lines = text.split(/\r?\n/);
  for (var i = 0; i < lines.length; i++) {
    if (lines[i] !== '') vocab.set(lines[i], i);
  }
  return vocab;
}

function isAsciiWordChar(ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// Accents removed and lower-cased; runs of ASCII letters and digits, and
// every other single character but white space and "_", are the tokens.
function basicTokens(text) {
  var clean = String(text == null ? '' : text)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
  var tokens = [];
  var run = '';
  for (var ch of clean) {
    if (isAsciiWordChar(ch)) {
      run += ch;
      continue;
    }
    if (run) tokens.push(run);
    run = '';
    if (ch !== '_' && !/\s/u.test(ch)) tokens.push(ch);
  }
  if (run) tokens.push(run);
  return tokens;
}

function specialId(vocab, token, fallback) {
  return vocab.has(token) ? vocab.get(token) : fallback;
}

// Greedy longest-match-first; a position that no piece matches makes the
// whole token one unknown id.
function wordPiece(token, vocab) {
  var unknown = specialId(vocab, '[UNK]', 100);
  if (vocab.has(token)) return [vocab.get(token)];
  var chars = Array.from(token);
  if (chars.length > ORVANTA_MAX_WORD_CHARS) return [unknown];
  var ids = [];
  var start = 0;
  while (start < chars.length) {
    var end = chars.length;
    var found = -1;
    for (; end > start; end--) {
      var piece = (start > 0 ? '##' : '') + chars.slice(start, end).join('');
      if (vocab.has(piece)) {
        found = vocab.get(piece);
        break;
      }
    }
    if (found < 0) return [unknown];
    ids.push(found);
    start = end;
  }
  return ids;
}

// [CLS], the pieces while the sequence is shorter than 255, then [SEP].
function tokenize(text, vocab) {
  var ids = [specialId(vocab, '[CLS]', 101)];
  var tokens = basicTokens(text);
  for (var t = 0; t < tokens.length && ids.length < ORVANTA_MAX_SEQUENCE - 1; t++) {
    var pieces = wordPiece(tokens[t], vocab);
    for (var p = 0; p < pieces.length && ids.length < ORVANTA_MAX_SEQUENCE - 1; p++) {
      ids.push(pieces[p]);
    }
  }
  ids.push(specialId(vocab, '[SEP]', 102));
  return ids;
}

// ---- runtime

function ensureRuntime() {
  if (ORVANTA_SESSION && ORVANTA_VOCAB) return Promise.resolve();
  if (!ORVANTA_LOADING) {
    ORVANTA_LOADING = loadRuntime().finally(function () {
      ORVANTA_LOADING = null;
    });
  }
  return ORVANTA_LOADING;
}

async function loadRuntime() {
  importScripts(assetURL('ort.wasm.min.js'));
  var ort = self.ort;
  if (!ort) throw new Error('ONNX Runtime did not initialize inside the AI worker');
  ort.env.wasm.wasmPaths = ORVANTA_BASE + '/local-ai/';
  ort.env.wasm.numThreads = 1;
  var vocab = await fetchVocab();
  var session = await ort.InferenceSession.create(assetURL('model_quantized.onnx'), {
    executionProviders: ['wasm'],
    graphOptimizationLevel: 'all',
  });
  ORVANTA_VOCAB = vocab;
  ORVANTA_SESSION = session;
}

async function fetchVocab() {
  var reply = null;
  try {
    reply = await fetch(assetURL('vocab.txt'), { cache: 'force-cache' });
  } catch (err) {
    reply = null;
  }
  if (!reply || !reply.ok) throw new Error('Built-in AI vocabulary is unavailable');
  return parseVocab(await reply.text());
}

// ---- inference

function unitVector(values) {
  var sum = 0;
  for (var i = 0; i < values.length; i++) sum += values[i] * values[i];
  var length = Math.sqrt(sum) || 1;
  return values.map(function (v) {
    return v / length;
  });
}

// Token vectors averaged under the attention mask, then made unit length.
function meanPool(data, batch, sequence, width, mask) {
  var vectors = [];
  for (var b = 0; b < batch; b++) {
    var sum = new Array(width).fill(0);
    var weight = 0;
    for (var s = 0; s < sequence; s++) {
      var m = Number(mask[b * sequence + s]);
      if (!m) continue;
      weight += m;
      var offset = (b * sequence + s) * width;
      for (var d = 0; d < width; d++) sum[d] += Number(data[offset + d]) * m;
    }
    var divisor = weight || 1;
    vectors.push(
      unitVector(
        sum.map(function (v) {
          return v / divisor;
        })
      )
    );
  }
  return vectors;
}

function batchTensors(ort, sequences) {
  var batch = sequences.length;
  var length = Math.max.apply(null, sequences.map((s) => s.length));
  var ids = new BigInt64Array(batch * length);
  var mask = new BigInt64Array(batch * length);
  sequences.forEach(function (seq, b) {
    seq.forEach(function (id, s) {
      ids[b * length + s] = BigInt(id);
      mask[b * length + s] = 1n;
    });
  });
  var shape = [batch, length];
  return {
    length: length,
    mask: mask,
    input_ids: new ort.Tensor('int64', ids, shape),
    attention_mask: new ort.Tensor('int64', mask, shape),
    token_type_ids: new ort.Tensor('int64', new BigInt64Array(batch * length), shape),
  };
}

async function embedBatch(texts) {
  await ensureRuntime();
  if (texts.length === 0) return [];
  var session = ORVANTA_SESSION;
  var vocab = ORVANTA_VOCAB;
  var t = batchTensors(
    self.ort,
    texts.map(function (text) {
      return tokenize(text, vocab);
    })
  );
  var feeds = { input_ids: t.input_ids, attention_mask: t.attention_mask };
  if (session.inputNames.indexOf('token_type_ids') >= 0) feeds.token_type_ids = t.token_type_ids;
  var outputs = await session.run(feeds);
  var output =
    outputs.sentence_embedding || outputs.last_hidden_state || outputs[session.outputNames[0]];
  var dims = output.dims;
  var width = dims[dims.length - 1];
  if (dims.length === 2) {
    var rows = [];
    for (var r = 0; r < dims[0]; r++) {
      rows.push(unitVector(Array.from(output.data.slice(r * width, (r + 1) * width), Number)));
    }
    return rows;
  }
  return meanPool(output.data, texts.length, t.length, width, t.mask);
}

// ---- messages

async function answer(request) {
  var id = request && request.id != null ? request.id : '';
  try {
    switch (request && request.type) {
      case 'init': {
        setBase(request.base);
        var vectors = await embedBatch([ORVANTA_VERIFY_SENTENCE]);
        return { type: 'ready', id: id, dim: vectors[0].length };
      }
      case 'embed': {
        if (!ORVANTA_BASE) setBase(request.base);
        var texts = Array.isArray(request.texts) ? request.texts : [];
        return { type: 'result', id: id, vectors: await embedBatch(texts) };
      }
      case 'reset':
        ORVANTA_SESSION = null;
        ORVANTA_VOCAB = null;
        return { type: 'reset', id: id };
      default:
        return null;
    }
  } catch (err) {
    return { type: 'error', id: id, error: String((err && err.message) || err) };
  }
}

self.onmessage = function (event) {
  answer(event.data).then(function (reply) {
    if (reply) self.postMessage(reply);
  });
};
