// Reads one JSON text from its bytes as they arrive and gives the value
// JSON.parse gives for the whole text. The outer containers are built here;
// every value inside them (each opportunity of the state, say) is cut out
// and parsed alone. So no string of the whole text is ever made: a reply of
// many megabytes, decoded as one string, costs the browser several times the
// parse itself. The parse also keeps pace with the download.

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

// The end of a value that is cut out: its bytes are gathered over chunks and
// scanned for the byte that ends it.
class JSONValueCut {
  constructor(first) {
    this.parts = [];
    this.depth = 0; // open brackets inside the value
    this.inString = false;
    this.escaped = false;
    this.primitive = first !== JSON_QUOTE && first !== 0x7b && first !== 0x5b;
  }

  // Scans bytes from i; returns the index just past the value's end, or -1
  // when the value goes on in the next chunk (its bytes so far are kept).
  scan(bytes, i) {
    const start = i;
    const end = this.primitive ? this.primitiveEnd(bytes, i) : this.structuredEnd(bytes, i);
    this.parts.push(bytes.subarray(start, end < 0 ? bytes.length : end));
    return end;
  }

  primitiveEnd(bytes, i) {
    for (; i < bytes.length; i++) {
      const c = bytes[i];
      if (c === 0x2c || c === 0x7d || c === 0x5d || isJSONBlank(c)) return i;
    }
    return -1;
  }

  // Quotes, backslashes and brackets never occur inside a UTF-8 sequence, so
  // the bytes are scanned as they are.
  structuredEnd(bytes, i) {
    let { depth, inString, escaped } = this;
    let end = -1;
    for (const n = bytes.length; i < n; i++) {
      const c = bytes[i];
      if (inString) {
        if (escaped) escaped = false;
        else if (c === JSON_BACKSLASH) escaped = true;
        else if (c === JSON_QUOTE) inString = false;
        else continue;
        if (!inString && depth === 0) {
          end = i + 1;
          break;
        }
      } else if (c === JSON_QUOTE) {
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

  value(decoder) {
    let bytes = this.parts[0];
    if (this.parts.length > 1) {
      bytes = new Uint8Array(this.parts.reduce((n, p) => n + p.length, 0));
      let at = 0;
      for (const p of this.parts) {
        bytes.set(p, at);
        at += p.length;
      }
    }
    return JSON.parse(decoder.decode(bytes));
  }
}

class JSONStreamReader {
  constructor(builtLevels = JSON_STREAM_BUILT_LEVELS) {
    this.builtLevels = builtLevels;
    this.decoder = new TextDecoder();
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
        const end = this.cut.scan(bytes, i);
        if (end < 0) return;
        i = end;
        this.finishCut();
        continue;
      }
      i = this.step(bytes, i);
    }
  }

  finish() {
    if (this.cut && this.cut.primitive && !this.cutIsKey) this.finishCut();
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

  finishCut() {
    const value = this.cut.value(this.decoder);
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

// The value of a fetch reply's JSON body, read as it arrives.
async function readJSONReply(res) {
  if (!res.body || typeof res.body.getReader !== 'function') return res.json();
  const body = res.body.getReader();
  const reader = new JSONStreamReader();
  try {
    for (;;) {
      const { done, value } = await body.read();
      if (done) return reader.finish();
      reader.push(value);
    }
  } catch (err) {
    body.cancel().catch(() => {});
    throw err;
  }
}
