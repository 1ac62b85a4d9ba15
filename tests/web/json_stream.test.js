'use strict';
// The page's JSON stream reader: every way of cutting a text into chunks
// gives what JSON.parse gives for the whole text, and a text JSON.parse
// refuses is refused.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const file = path.join(__dirname, '..', '..', 'web', 'js', 'json_stream.js');
const ctx = vm.createContext({ TextDecoder });
vm.runInContext(fs.readFileSync(file, 'utf8') + '\nthis.JSONStreamReader = JSONStreamReader;', ctx);
const encoder = new TextEncoder();

function readChunks(chunks, levels) {
  const reader = new ctx.JSONStreamReader(levels);
  for (const c of chunks) reader.push(c);
  return reader.finish();
}

// The text's bytes cut at the given offsets.
function cutAt(bytes, offsets) {
  const out = [];
  let from = 0;
  for (const at of [...offsets, bytes.length]) {
    out.push(bytes.subarray(from, at));
    from = at;
  }
  return out;
}

// Same members in the same order (an own "__proto__" member included, which
// a prototype would not show).
function assertSameValue(got, text, what) {
  assert.equal(JSON.stringify(got), JSON.stringify(JSON.parse(text)), what);
}

const TEXTS = {
  'nested reply': '{"state":{"version":"2","faculty":[{"id":"f1","name":"Zoë Ångström","tags":[]}],' +
    '"opportunities":[{"id":"o1","matches":[{"score":72.5,"reasons":["a]b","c}d"]}]},{"id":"o2"}],' +
    '"empty":{},"none":null,"list":[]},"progress":{"running":false},"count":-12e-3}',
  'escapes and brackets in strings': '{"a":["\\"]}{[","\\\\","\\u003c\\u2028","tab\\tend"],"b\\"k":{"c":"}"}}',
  'multibyte text': '{"s":{"t":["— “quoted” é 😀 漢字","\\ud83d\\ude00"]}}',
  'blanks between tokens': ' \n{ "a" : [ 1 , { "b" : [ true , false , null ] } ] , "c" : "d" }\t\r\n',
  'integer-like and repeated keys': '{"b":1,"2":{"1":[3],"a":4},"b":{"x":[5]}}',
  'proto key': '{"__proto__":{"polluted":true},"x":{"__proto__":[1]}}',
  'top-level array': '[[[[1,[2]],{"a":[]}]],"x",0]',
  'top-level number': '  42.5e1 ',
  'top-level string': '"just \\"text\\""',
  'empty containers': '{"a":[],"b":{},"c":[[]],"d":[{}]}',
};

test('every cut into chunks reads as JSON.parse reads the whole text', () => {
  for (const [name, text] of Object.entries(TEXTS)) {
    const bytes = encoder.encode(text);
    for (const levels of [0, 1, 3, 6]) {
      assertSameValue(readChunks([bytes], levels), text, `${name}, one chunk, ${levels} levels`);
      for (let at = 0; at <= bytes.length; at++) {
        assertSameValue(readChunks(cutAt(bytes, [at]), levels), text, `${name}, cut at ${at}, ${levels} levels`);
      }
      const single = cutAt(bytes, Array.from({ length: bytes.length }, (_, i) => i));
      assertSameValue(readChunks(single, levels), text, `${name}, byte by byte, ${levels} levels`);
    }
  }
});

// Bytes that are not well-formed UTF-8 read as the decoder reads them (each
// bad sequence a replacement character), beside well-formed ones in the
// same value.
test('malformed UTF-8 reads as the decoder reads it', () => {
  const quoted = (...bytes) => [0x22, ...bytes, 0x22];
  const E_ACUTE = [0xc3, 0xa9];
  const EM_DASH = [0xe2, 0x80, 0x94];
  const texts = {
    'lone continuation': quoted(0x61, 0x80, ...E_ACUTE),
    'cut sequence': quoted(...EM_DASH.slice(0, 2), 0x61, ...E_ACUTE),
    'overlong': quoted(0xc0, 0xaf, ...E_ACUTE),
    'surrogate': quoted(0xed, 0xa0, 0x80, ...EM_DASH),
    'past U+10FFFF': quoted(0xf4, 0x90, 0x80, 0x80),
    'invalid lead': quoted(0xff, 0x61),
    'sequence at the end': quoted(0x61, 0xf0, 0x9f, 0x98),
    'four bytes': quoted(0xf0, 0x9f, 0x98, 0x80, 0x61),
  };
  for (const [name, inner] of Object.entries(texts)) {
    const bytes = Uint8Array.from([...encoder.encode('{"a":{"b":['), ...inner, ...encoder.encode(']}}')]);
    const text = new TextDecoder().decode(bytes);
    for (const levels of [0, 3]) {
      assertSameValue(readChunks([bytes], levels), text, `${name}, ${levels} levels`);
      for (let at = 0; at <= bytes.length; at++) {
        assertSameValue(readChunks(cutAt(bytes, [at]), levels), text, `${name}, cut at ${at}, ${levels} levels`);
      }
    }
  }
});

test('a text JSON.parse refuses is refused', () => {
  const bad = [
    '{"a":[1,2]', '{"a":1,}', '{"a":[1,]}', '[1 2]', '{"a" 1}', '{1:2}', '{"a":[1]}}', '{"a":1} x',
    '{"a":[1}', '{"a":tru}', '', '   ', '{"a":"unterminated}', '[{"a":1]', '{"a":{"b":[}]}',
  ];
  for (const text of bad) {
    assert.throws(() => JSON.parse(text), SyntaxError, `JSON.parse takes ${text}`);
    for (const levels of [0, 3]) {
      assert.throws(() => readChunks([encoder.encode(text)], levels), `${levels} levels: ${text}`);
    }
  }
});
