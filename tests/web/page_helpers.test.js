'use strict';
// The page's pure helpers, loaded in a vm context without a DOM, and a scan
// of the page scripts for markup built from strings.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const jsDir = path.join(__dirname, '..', '..', 'web', 'js');

// Loads the pure page files into a fresh context; process.env.TZ applies.
function loadHelpers() {
  const context = vm.createContext({ URL, console });
  for (const file of ['format.js', 'controls.js', 'actions.js', 'read_status.js']) {
    vm.runInContext(fs.readFileSync(path.join(jsDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

const pg = loadHelpers();
// Values made in the context have its prototypes; compare their plain form.
const plain = (v) => JSON.parse(JSON.stringify(v));

// Today's local date moved by n days, as an ISO date.
function isoInDays(n) {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return pg.normalizeOpportunityDateValue(d.toDateString());
}

test('money', () => {
  const cases = [
    [0, 'Not stated'],
    [undefined, 'Not stated'],
    ['n/a', 'Not stated'],
    [750, '$750'],
    ['250000', '$250K'],
    [999999, '$1000K'],
    [2000000, '$2M'],
    [2500000, '$2.5M'],
    [1.5e9, '$1.5B'],
  ];
  for (const [value, want] of cases) assert.equal(pg.money(value), want, String(value));
});

test('award', () => {
  assert.equal(pg.award({ awardFloor: 100000, awardCeiling: 500000 }), '$100K–$500K');
  assert.equal(pg.award({ awardCeiling: 500000 }), '$500K');
  assert.equal(pg.award({ awardFloor: 50000 }), '$50K');
  assert.equal(pg.award({}), 'Not stated');
});

test('e escapes the five markup characters', () => {
  assert.equal(pg.e(`<a href="x">Tom's & co</a>`), '&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; co&lt;/a&gt;');
  assert.equal(pg.e(null), '');
  assert.equal(pg.e(0), '0');
});

test('date normalisation', () => {
  const cases = [
    ['03/07/2026', '2026-03-07'],
    ['3/7/2026', '2026-03-07'],
    ['2026-03-07T23:30:00Z', '2026-03-07'],
    ['  2026-03-07  ', '2026-03-07'],
    ['March 7, 2026', '2026-03-07'],
    ['soon', ''],
    ['', ''],
  ];
  for (const [text, want] of cases) assert.equal(pg.normalizeOpportunityDateValue(text), want, text);
  assert.equal(pg.days('soon'), 99999);
  assert.equal(pg.days(''), 99999);
});

test('days counts calendar days across a daylight-saving change', () => {
  const script = `
    const realDate = Date;
    // Fix "now" at noon on 2026-03-07 local time: New York springs forward on 8 March.
    const fixed = new realDate(2026, 2, 7, 12, 0, 0).getTime();
    globalThis.Date = class extends realDate {
      constructor(...a) { super(...(a.length ? a : [fixed])); }
      static now() { return fixed; }
    };
    [days('2026-03-07'), days('03/09/2026'), days('2026-03-14'), days('2026-03-06')];`;
  const { execFileSync } = require('node:child_process');
  const out = execFileSync(
    process.execPath,
    ['-e', `${fs.readFileSync(path.join(jsDir, 'format.js'), 'utf8')}\nconsole.log(JSON.stringify(eval(${JSON.stringify(script)})))`],
    { env: { ...process.env, TZ: 'America/New_York' } }
  );
  assert.deepEqual(JSON.parse(out), [0, 2, 7, -1]);
});

test('countdown and dueClass', () => {
  const cases = [
    [{ rolling: true, nextActionDate: isoInDays(-3) }, 'Rolling / anytime', 'dueSoon'],
    [{ nextActionDate: '' }, 'Deadline not stated', ''],
    [{ nextActionDate: isoInDays(-1) }, 'Closed', 'dueSoon'],
    [{ nextActionDate: isoInDays(0) }, 'Due today', 'dueSoon'],
    [{ nextActionDate: isoInDays(1) }, 'Due tomorrow', 'dueSoon'],
    [{ nextActionDate: isoInDays(5) }, '5 days remaining', 'dueSoon'],
    [{ nextActionDate: isoInDays(30) }, '30 days remaining', 'dueSoon'],
    [{ nextActionDate: isoInDays(31) }, '31 days remaining', 'dueMid'],
    [{ nextActionDate: isoInDays(60) }, '60 days remaining', 'dueMid'],
    [{ nextActionDate: isoInDays(61) }, '61 days remaining', ''],
  ];
  for (const [o, text, cls] of cases) {
    assert.equal(pg.countdown(o), text, JSON.stringify(o));
    assert.equal(pg.dueClass(o), cls, JSON.stringify(o));
  }
});

test('favicon and fmtElapsed', () => {
  assert.equal(pg.favicon('https://www.nsf.gov/funding/x?y=1'), 'https://www.nsf.gov/favicon.ico');
  assert.equal(pg.favicon('not a url'), '');
  assert.equal(pg.favicon('javascript:alert(1)'), '');
  assert.equal(pg.fmtElapsed(42), '42s');
  assert.equal(pg.fmtElapsed(187), '3m 7s');
  assert.equal(pg.fmtElapsed(-5), '0s');
});

test('work hints and cancel details: the first matching row wins', () => {
  const cases = [
    [{ stage: 'QRU SPA reports', detail: 'NSF' }, /^SPA report download/, /^Stopping the active QRU SPA/],
    [{ stage: 'Funded projects', detail: 'NSF awards' }, /^NSF requests/, /active NSF task/],
    [{ stage: 'NIH RePORTER' }, /^NIH RePORTER requests/, /active NIH RePORTER task/],
    // No cancel row for the faculty directory: it falls through to opportunities.
    [{ stage: 'Faculty refresh', detail: 'matching' }, /^faculty directory/, /active opportunity refresh/],
    [{ stage: 'Scholarly', detail: 'OpenAlex' }, /^scholarly-provider/, /scholarly-evidence refresh/],
    [{ stage: 'Refreshing opportunities' }, /^matching, scoring/, /active opportunity refresh/],
    [{ stage: 'Saving' }, /^network requests/, /^Stopping the active task and keeping completed work$/],
  ];
  for (const [p, hint, cancel] of cases) {
    assert.match(pg.progressWorkHint(p), hint, JSON.stringify(p));
    assert.match(pg.cancelProgressDetail(p), cancel, JSON.stringify(p));
  }
});

test('a search keeps its first 32 distinct words, lower-cased', () => {
  assert.deepEqual(plain(pg.searchTerms('  Coral REEF  coral\tgenomics ')), ['coral', 'reef', 'genomics']);
  assert.deepEqual(plain(pg.searchTerms(' \n ')), []);
  const pasted = 'Alpha alpha ' + Array.from({ length: 40 }, (_, i) => 'w' + i).join(' ');
  const terms = pg.searchTerms(pasted);
  assert.equal(terms.length, 32);
  assert.deepEqual([terms[0], terms[31]], ['alpha', 'w30']);
  // Words past the 32nd no longer narrow the search.
  assert.equal(pg.matchesEveryTerm('alpha ' + terms.slice(1).join(' '), pasted + ' w99 nowhere'), true);
  assert.equal(pg.matchesEveryTerm('alpha', 'alpha beta'), false);
});

test('a refusal names its field as the form labels it', () => {
  const labels = [['email', 'Email'], ['profile URL', 'Profile URL'], ['profileUrl', 'Profile URL'], ['name', 'Name']];
  const cases = [
    ['email: must be a valid email address', 'Email must be a valid email address'],
    ['profile URL: must use http or https', 'Profile URL must use http or https'],
    ['profileUrl is too long (2,000 character maximum)', 'Profile URL is too long (2,000 character maximum)'],
    ['name must not contain control characters', 'Name must not contain control characters'],
    ['name taken', 'name taken'],
    ['profileUrl must be a string, not null', 'Profile URL must be a string, not null'],
    ['name is not a number', 'Name is not a number'],
    ['emailing is not a number', 'emailing is not a number'],
    ['faculty not found', 'faculty not found'],
  ];
  for (const [text, want] of cases) assert.equal(pg.refusalInFormWords(text, labels), want, text);
  assert.equal(pg.refusalInFormWords('email: x', undefined), 'email: x');
});

test("a request's outcome: the reply, the refusal's text or why nothing answered", async () => {
  const answer = (status, text) => async () => ({ ok: status < 300, status, text: async () => text });
  const refused = async () => {
    throw new TypeError('Failed to fetch');
  };
  const cases = [
    ['success', answer(200, '{"ok":true}'), undefined],
    ['refusal', answer(500, 'save state: disk full\n'), 'save state: disk full\n'],
    ['refusal naming a field', answer(400, 'email: must be a valid email address'), 'Email must be a valid email address'],
    ['refusal without a text', answer(502, ' \n'), 'ORVANTA answered 502 without a reason.'],
    ['record gone', answer(404, 'faculty not found\n'),
      'faculty not found: it was deleted or changed elsewhere (in another tab or by a refresh) since this page read it. Reload the page to see it as stored.'],
    ['other 404 refusal', answer(404, 'no such report\n'), 'no such report\n'],
    ['not found but not 404', answer(400, 'expertise category not found\n'), 'expertise category not found\n'],
    ['nothing answered', refused,
      'ORVANTA could not be reached (Failed to fetch). Check that the program is still running, then try again.'],
  ];
  for (const [name, send, failure] of cases) {
    const outcome = await pg.requestOutcome(send, [['email', 'Email']]);
    assert.equal(outcome.failure, failure, name);
    assert.equal(Boolean(outcome.reply), failure === undefined, name);
  }
  assert.equal(pg.failureSentence('disk full\n'), 'disk full.');
  assert.equal(pg.failureSentence('Try again.'), 'Try again.');
});

test('Retry-After: seconds or an HTTP date, within 1 s..60 s, else 5 s', () => {
  const now = Date.parse('Wed, 21 Oct 2026 07:28:00 GMT');
  const cases = [
    ['2', 2000],
    [' 30 ', 30000],
    ['0', 1000],
    ['3600', 60000],
    ['Wed, 21 Oct 2026 07:28:07 GMT', 7000],
    ['Wed, 21 Oct 2026 07:20:00 GMT', 1000],
    ['Wed, 21 Oct 2026 09:28:00 GMT', 60000],
    [null, 5000],
    ['', 5000],
    ['-3', 5000],
    ['1.5', 5000],
    ['soon', 5000],
  ];
  for (const [value, ms] of cases) assert.equal(pg.retryAfterMs(value, now), ms, String(value));
});

test('export query: the view filters, one parameter per chosen value', () => {
  const plainQuery = (...args) => plain(pg.exportQuery(...args));
  const opp = [['q', ' ai '], ['sponsor', '   '], ['institution', ['qru', 'nfu']], ['dept', []], ['sort', 'deadline'],
    ['pastRecipient', '1'], ['fit', null]];
  assert.deepEqual(plainQuery('opportunities', undefined, opp), [
    ['tab', 'opportunities'],
    ['q', ' ai '],
    ['institution', 'qru'],
    ['institution', 'nfu'],
    ['sort', 'deadline'],
    ['pastRecipient', '1'],
  ]);
  assert.deepEqual(plainQuery('opportunities', 'raw', opp), [
    ['tab', 'opportunities'],
    ['mode', 'raw'],
  ]);
  assert.deepEqual(plainQuery('dashboard', undefined, []), [['tab', 'dashboard']]);
});

test('page scripts build no markup from strings', () => {
  const banned = /\binnerHTML\b|\bouterHTML\b|insertAdjacentHTML|document\.write|\son[a-z]+\s*=\s*["']/;
  for (const file of fs.readdirSync(jsDir).filter((f) => f.endsWith('.js'))) {
    const lines = fs.readFileSync(path.join(jsDir, file), 'utf8').split('\n');
    lines.forEach((line, i) => assert.doesNotMatch(line, banned, `${file}:${i + 1}`));
  }
  const html = fs.readFileSync(path.join(jsDir, '..', 'index.html'), 'utf8');
  assert.doesNotMatch(html, /\son[a-z]+\s*=/i, 'inline handler in index.html');
});

test('exports of the gated tabs follow their light', () => {
  const ctx = loadHelpers();
  ctx.matchingEvidenceMetrics = () => ({ oppGreen: false, facultyGreen: true, fundingGreen: false });
  const cases = [
    ['opportunities', false],
    ['people', true],
    ['funded-projects', false],
    ['dashboard', true],
    ['news', true],
  ];
  for (const [tab, open] of cases) assert.equal(ctx.coreExportReady(tab), open, tab);
});
