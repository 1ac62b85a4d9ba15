'use strict';
// Starts tests/local_ai_web_host over a fresh folder: the program's routes,
// whose local AI installer fetches a tiny ONNX model (make_tiny_model.py), a
// small vocabulary and the real runtime files from a fake hub and CDN.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const hostPath = path.join(h.buildDir, 'tests', 'local_ai_web_host');
const runtimeDist = path.join(__dirname, 'node_modules', 'onnxruntime-web', 'dist');
const TINY_VOCAB = ['[PAD]', '[UNK]', '[CLS]', '[SEP]', 'secure', 'voice', 'fraud', 'data', 'model', '##s', '.'];

// holdRuntime holds the runtime .wasm download (the last file) until the
// test calls release(); state, when given, is the state record the host
// serves. Resolves with the base URL, release and a stop function that also
// removes the folder.
async function startLocalAIHost({ holdRuntime = false, vocab = TINY_VOCAB, state = null } = {}) {
  const dir = h.tempDir('orvanta-local-ai-host-');
  const model = path.join(dir, 'model.onnx');
  const vocabFile = path.join(dir, 'vocab.txt');
  execFileSync('/usr/bin/python3', [path.join(__dirname, 'make_tiny_model.py'), model]);
  fs.writeFileSync(vocabFile, vocab.join('\n') + '\n');
  const args = [path.join(dir, 'data'), model, vocabFile, runtimeDist, holdRuntime ? 'hold' : 'go'];
  if (state) {
    args.push(path.join(dir, 'state.json'));
    fs.writeFileSync(args[args.length - 1], JSON.stringify(state));
  }
  const server = await h.startServer(hostPath, args, { input: true });
  return {
    url: server.url,
    release() {
      server.child.stdin.write('release\n');
    },
    stop() {
      server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { hostPath, startLocalAIHost };
