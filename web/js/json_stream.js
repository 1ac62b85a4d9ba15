// Reads one JSON text from its bytes as they arrive and gives the value
// JSON.parse gives for the whole text. The outer containers are built here;
// every value inside them (each opportunity of the state, say) is cut out
// and parsed alone. So no string of the whole text is ever made: a reply of
// many megabytes, decoded as one string, costs the browser several times the
// parse itself. The parse also keeps pace with the download. Each value is
// decoded as ASCII text (its few other characters written as escapes) from
// buffers used again for every value and chunk: two-byte strings and fresh
// memory are what a large reply costs most.

// Containers this deep (the reply, its state and the state's lists) are built
// here; deeper values are parsed whole.
const JSON_STREAM_BUILT_LEVELS = 3;

const JSON_QUOTE = 0x22;
const JSON_BACKSLASH = 0x5c;

function isJSONBlank(c) {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
}

function jsonStreamError(what) {
  return new SyntaxError('JSON stream: ' + what);
}

// A member set the way JSON.parse sets it: "__proto__" too is an own member.
function setJSONMember(object, key, value) {
  if (key === '__proto__') {
    Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
  } else {
    object[key] = value;
  }
}

// Bytes gathered in one buffer that grows as needed and is used again: on a
// large reply, the first touches of fresh pages cost more than the copying.
class JSONByteBuffer {
  constructor(size) {
    this.bytes = new Uint8Array(size);
    this.length = 0;
  }

  reserve(more) {
    const need = this.length + more;
    if (need <= this.bytes.length) return;
    const bigger = new Uint8Array(Math.max(need, this.bytes.length * 2));
    bigger.set(this.view());
    this.bytes = bigger;
  }

  append(bytes) {
    this.reserve(bytes.length);
    this.bytes.set(bytes, this.length);
    this.length += bytes.length;
  }

  view() {
    return this.bytes.subarray(0, this.length);
  }
}

// The end of a value that is cut out: its bytes are scanned for the byte
// that ends it, and carried over when it goes on in the next chunk.
class JSONValueCut {
  constructor(first) {
    this.depth = 0; // open brackets inside the value
    this.inString = false;
    this.escaped = false;
    this.primitive = first !== JSON_QUOTE && first !== 0x7b && first !== 0x5b;
    this.carried = false; // its first bytes came in an earlier chunk
    this.end = -1; // where it ended in the last chunk scanned
    // Where the value's non-ASCII characters start, from its first byte.
    this.wide = [];
  }

  // Scans bytes from i; returns the value's bytes when it ends in this
  // chunk, or null when it goes on in the next one (its bytes so far are
  // carried).
  scan(bytes, i, carry) {
    if (!this.carried) carry.length = 0;
    const end = this.primitive ? this.primitiveEnd(bytes, i) : this.structuredEnd(bytes, i, carry.length - i);
    if (end < 0 || this.carried) carry.append(bytes.subarray(i, end < 0 ? bytes.length : end));
    if (end < 0) {
      this.carried = true;
      return null;
    }
    this.end = end;
    return this.carried ? carry.view() : bytes.subarray(i, end);
  }

  primitiveEnd(bytes, i) {
    for (; i < bytes.length; i++) {
      const c = bytes[i];
      if (c === 0x2c || c === 0x7d || c === 0x5d || isJSONBlank(c)) return i;
    }
    return -1;
  }

  // Quotes, backslashes and brackets never occur inside a UTF-8 sequence, so
  // the bytes are scanned as they are. base + i is byte i's place in the value.
  structuredEnd(bytes, i, base) {
    let { depth, inString, escaped } = this;
    let end = -1;
    const n = bytes.length;
    for (; i < n; i++) {
      if (inString) {
        if (escaped) {
          escaped = false;
          continue;
        }
        i = this.plainRunEnd(bytes, i, base);
        if (i === n) break;
        if (bytes[i] === JSON_BACKSLASH) {
          escaped = true;
          continue;
        }
        inString = false;
        if (depth === 0) {
          end = i + 1;
          break;
        }
        continue;
      }
      const c = bytes[i];
      if (c === JSON_QUOTE) {
        inString = true;
      } else if (c === 0x7b || c === 0x5b) {
        depth++;
      } else if ((c === 0x7d || c === 0x5d) && --depth === 0) {
        end = i + 1;
        break;
      }
    }
    Object.assign(this, { depth, inString, escaped });
    return end;
  }

  // The end of a run of plain string bytes (the next quote or backslash, or
  // the chunk's end), noting where its non-ASCII characters start.
  plainRunEnd(bytes, i, base) {
    for (const n = bytes.length; i < n; i++) {
      const c = bytes[i];
      if (c === JSON_QUOTE || c === JSON_BACKSLASH) return i;
      if (c >= 0xc0) this.wide.push(base + i);
    }
    return bytes.length;
  }

  value(bytes, decoder, scratch) {
    const ascii = this.wide.length > 0 ? asciiEscaped(bytes, this.wide, scratch) : bytes;
    return JSON.parse(decoder.decode(ascii || bytes));
  }
}

const HEX_DIGITS = [48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 97, 98, 99, 100, 101, 102];

// The code point of the UTF-8 sequence at bytes[at], or -1 where it is not
// a well-formed one.
function utf8CodePoint(bytes, at) {
  const c = bytes[at];
  let more, code, least;
  if (c >= 0xc2 && c <= 0xdf) [more, code, least] = [1, c & 0x1f, 0x80];
  else if (c >= 0xe0 && c <= 0xef) [more, code, least] = [2, c & 0x0f, 0x800];
  else if (c >= 0xf0 && c <= 0xf4) [more, code, least] = [3, c & 0x07, 0x10000];
  else return -1;
  if (at + more >= bytes.length) return -1;
  for (let k = 1; k <= more; k++) {
    const d = bytes[at + k];
    if ((d & 0xc0) !== 0x80) return -1;
    code = (code << 6) | (d & 0x3f);
  }
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return -1;
  return code;
}

function utf8Length(code) {
  return code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

function writeUnitEscape(out, at, unit) {
  out[at] = JSON_BACKSLASH;
  out[at + 1] = 0x75;
  for (let k = 0; k < 4; k++) out[at + 2 + k] = HEX_DIGITS[(unit >> (12 - 4 * k)) & 15];
  return at + 6;
}

function writeCodeEscape(out, at, code) {
  if (code < 0x10000) return writeUnitEscape(out, at, code);
  const v = code - 0x10000;
  return writeUnitEscape(out, writeUnitEscape(out, at, 0xd800 + (v >> 10)), 0xdc00 + (v & 0x3ff));
}

// The value's bytes with each non-ASCII character (they stand inside
// strings) written as a \u escape: the same value once parsed, but its text
// decodes to one-byte strings, half the memory of the two-byte ones a
// single "é" or "—" would make of the whole value. Null where a sequence is
// malformed (the decoder's replacement then applies as before).
function asciiEscaped(bytes, wide, out) {
  const codes = [];
  let size = bytes.length;
  for (const at of wide) {
    const code = utf8CodePoint(bytes, at);
    if (code < 0) return null;
    codes.push(code);
    size += (code < 0x10000 ? 6 : 12) - utf8Length(code);
  }
  out.length = 0;
  out.reserve(size);
  let from = 0;
  let to = 0;
  wide.forEach((at, k) => {
    out.bytes.set(bytes.subarray(from, at), to);
    to = writeCodeEscape(out.bytes, to + at - from, codes[k]);
    from = at + utf8Length(codes[k]);
  });
  out.bytes.set(bytes.subarray(from), to);
  out.length = size;
  return out.view();
}

class JSONStreamReader {
  constructor(builtLevels = JSON_STREAM_BUILT_LEVELS) {
    this.builtLevels = builtLevels;
    this.decoder = new TextDecoder();
    this.carry = new JSONByteBuffer(1 << 16); // a value's bytes over chunks
    this.scratch = new JSONByteBuffer(1 << 16); // a value's bytes made ASCII
    this.stack = []; // the containers being built: { container, isArray, key, empty }
    this.root = undefined;
    this.done = false;
    this.cut = null; // the value being cut out, a key when cutIsKey
    this.cutIsKey = false;
    // What the outer level waits for: 'value', 'key', ':' or ',' (',' also
    // takes the closing bracket).
    this.expect = 'value';
  }

  push(bytes) {
    let i = 0;
    while (i < bytes.length) {
      if (this.cut) {
        const valueBytes = this.cut.scan(bytes, i, this.carry);
        if (!valueBytes) return;
        i = this.cut.end;
        this.finishCut(valueBytes);
        continue;
      }
      i = this.step(bytes, i);
    }
  }

  finish() {
    if (this.cut && this.cut.primitive && !this.cutIsKey && this.cut.carried) this.finishCut(this.carry.view());
    if (!this.done || this.cut) throw jsonStreamError('the text ends early');
    return this.root;
  }

  // One byte of the outer levels.
  step(bytes, i) {
    const c = bytes[i];
    if (isJSONBlank(c)) return i + 1;
    if (this.done) throw jsonStreamError('text after the value');
    const frame = this.stack[this.stack.length - 1];
    switch (this.expect) {
      case 'key':
        if (c === 0x7d && frame.empty) return this.close(frame, c, i);
        if (c !== JSON_QUOTE) throw jsonStreamError('a key expected');
        this.startCut(c, true);
        return i;
      case ':':
        if (c !== 0x3a) throw jsonStreamError('":" expected');
        this.expect = 'value';
        return i + 1;
      case ',':
        if (c === 0x2c) {
          this.expect = frame.isArray ? 'value' : 'key';
          frame.empty = false;
          return i + 1;
        }
        return this.close(frame, c, i);
      default:
        if (c === 0x5d && frame && frame.isArray && frame.empty) return this.close(frame, c, i);
        if ((c === 0x7b || c === 0x5b) && this.stack.length < this.builtLevels) return this.open(c, i);
        this.startCut(c, false);
        return i;
    }
  }

  open(c, i) {
    const isArray = c === 0x5b;
    const container = isArray ? [] : {};
    this.place(container);
    this.stack.push({ container, isArray, key: '', empty: true });
    this.expect = isArray ? 'value' : 'key';
    return i + 1;
  }

  close(frame, c, i) {
    if (c !== (frame.isArray ? 0x5d : 0x7d)) throw jsonStreamError('"," or a closing bracket expected');
    this.stack.pop();
    this.expect = ',';
    if (this.stack.length === 0) this.done = true;
    return i + 1;
  }

  startCut(first, isKey) {
    this.cut = new JSONValueCut(first);
    this.cutIsKey = isKey;
  }

  finishCut(bytes) {
    const value = this.cut.value(bytes, this.decoder, this.scratch);
    const isKey = this.cutIsKey;
    this.cut = null;
    if (isKey) {
      if (typeof value !== 'string') throw jsonStreamError('a key expected');
      this.stack[this.stack.length - 1].key = value;
      this.expect = ':';
      return;
    }
    this.place(value);
    this.expect = ',';
    if (this.stack.length === 0) this.done = true;
  }

  // Puts a finished value (or a container being built) where it belongs.
  place(value) {
    const frame = this.stack[this.stack.length - 1];
    if (!frame) {
      if (this.done) throw jsonStreamError('text after the value');
      this.root = value;
      return;
    }
    frame.empty = false;
    if (frame.isArray) frame.container.push(value);
    else setJSONMember(frame.container, frame.key, value);
  }
}

// The chunks of a reply's body. Where the body is a byte stream, every read
// fills the same buffer again.
async function* replyChunks(body) {
  let byob = null;
  try {
    byob = body.getReader({ mode: 'byob' });
  } catch {
    // Not a byte stream: each read brings a new chunk.
  }
  const reader = byob || body.getReader();
  let buffer = new ArrayBuffer(1 << 16);
  try {
    for (;;) {
      const { done, value } = await (byob ? reader.read(new Uint8Array(buffer)) : reader.read());
      if (done) return;
      yield value;
      if (byob) buffer = value.buffer;
    }
  } finally {
    reader.cancel().catch(() => {});
  }
}

// The value of a fetch reply's JSON body, read as it arrives.
async function readJSONReply(res) {
  if (!res.body || typeof res.body.getReader !== 'function') return res.json();
  const reader = new JSONStreamReader();
  for await (const chunk of replyChunks(res.body)) reader.push(chunk);
  return reader.finish();
}
