// The built-in AI's pure parts: the texts it embeds for an idea and for an
// opportunity, the cache key hash, and the scores computed from the vectors.
// Nothing here touches the page, so node tests load this file alone.

const LOCAL_AI_SAMPLE_LIMIT = 1500;
const LOCAL_AI_SAMPLE_PART = 430;
const LOCAL_AI_JOIN_LIMIT = 1500;
const LOCAL_AI_IDENTITY_SYNOPSIS = 520;

// Whole words, except the stems (analys/analyz, investigat, examin,
// disseminat, classif) that match every word they begin.
const LOCAL_AI_CORE_PATTERN =
  /\b(?:research|develop|analy[sz]\w*|study|investigat\w*|measure|detect|dataset|data set|system|method|framework|model|signal|experiment|evaluate|examin\w*|algorithm|attack|scam|fraud|security|privacy|interface|behavior|behaviour|voice)\b/i;
const LOCAL_AI_IMPACT_PATTERN =
  /\b(?:broader|significance|importance|public awareness|educational workshop|workshops|outreach|community resilience|disseminat\w*|education resources?)\b/i;
const LOCAL_AI_METHODS_PATTERN =
  /\b(?:develop|analy[sz]\w*|study|collect|dataset|data set|method|framework|system|model|measure|detect|leverage|signal|experiment|evaluate|examin\w*|construct|build|deploy|interface|algorithm|classif\w*|predict)\b/i;

function localAICollapse(text) {
  return String(text ?? '').replace(/\s+/g, ' ');
}

// A long text becomes its start, its middle and its end, 430 characters each.
function localAISampleLongText(text) {
  const t = localAICollapse(text).trim();
  if (t.length <= LOCAL_AI_SAMPLE_LIMIT) return t;
  const part = LOCAL_AI_SAMPLE_PART;
  const half = Math.floor(t.length / 2);
  const middle = t.slice(half - part / 2, half + part / 2);
  return t.slice(0, part) + ' … ' + middle + ' … ' + t.slice(t.length - part);
}

// Each run of characters up to and including one ".", "!" or "?".
function localAISentenceList(text) {
  return (localAICollapse(text).match(/[^.!?]+[.!?]?/g) || [])
    .map((s) => s.trim())
    .filter(Boolean);
}

// The items joined with blanks while the text stays within limit; the first
// item is always taken.
function localAIJoinLimited(items, limit) {
  let out = '';
  for (const raw of items) {
    const item = String(raw ?? '').trim();
    if (!item) continue;
    if (!out) {
      out = item;
      continue;
    }
    if (out.length + 1 + item.length > limit) break;
    out += ' ' + item;
  }
  return out;
}

function localAIIdeaText(abstract) {
  return localAISampleLongText(abstract);
}

// The sentences about the research itself, leaving out broader-impact ones.
function localAIIdeaCoreText(abstract) {
  const sentences = localAISentenceList(abstract);
  let picked = sentences.filter((s) => LOCAL_AI_CORE_PATTERN.test(s) && !LOCAL_AI_IMPACT_PATTERN.test(s));
  if (picked.length === 0) picked = sentences.slice(0, 6);
  const joined = localAIJoinLimited(picked, LOCAL_AI_JOIN_LIMIT);
  return localAISampleLongText(joined || abstract);
}

// The sentences about methods; without any, the core view.
function localAIIdeaMethodsText(abstract) {
  const picked = localAISentenceList(abstract).filter((s) => LOCAL_AI_METHODS_PATTERN.test(s));
  if (picked.length === 0) return localAIIdeaCoreText(abstract);
  return localAISampleLongText(localAIJoinLimited(picked, LOCAL_AI_JOIN_LIMIT));
}

function localAIJoinLines(lines) {
  return lines
    .map((line) => localAICollapse(line).trim())
    .filter(Boolean)
    .join('\n');
}

function localAIOppFullText(o) {
  return localAIJoinLines([
    o.title, o.title, o.sponsor, o.agency, o.number, o.opportunityType, o.directorate,
    localAISampleLongText(o.synopsis), localAISampleLongText(o.eligibility),
  ]);
}

// What the call is: its title weighed three times and the start of its synopsis.
function localAIOppIdentityText(o) {
  return localAIJoinLines([
    o.title, o.title, o.title, o.number, o.sponsor, o.agency, o.opportunityType, o.directorate,
    localAICollapse(o.synopsis).trim().slice(0, LOCAL_AI_IDENTITY_SYNOPSIS),
  ]);
}

// 32-bit FNV-1a over UTF-16 code units, lower-case hex without padding.
function localAIHash(text) {
  const s = String(text ?? '');
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619) >>> 0;
  return h.toString(16);
}

// The cache key of an opportunity's two views under a model.
function localAIOpportunityKey(modelId, id, full, identity) {
  return (modelId || 'minilm') + '|multiview2|' + id + '|' + localAIHash(full + '\n--IDENTITY--\n' + identity);
}

// Dot product of unit vectors over the shorter one, within -1..1.
function localAICosine(a, b) {
  if (!a || !b) return 0;
  const n = Math.min(a.length, b.length);
  let dot = 0;
  for (let i = 0; i < n; i++) dot += a[i] * b[i];
  return Math.max(-1, Math.min(1, dot));
}

// A cosine of 0.20 or less is 0, one of 0.85 or more is 100.
function localAIScore(c) {
  const score = Math.round(((c - 0.2) / 0.65) * 100);
  return Math.max(0, Math.min(100, score));
}

// round(0.22 global + 0.55 core + 0.23 identity), half up, computed in
// hundredths so that no float error moves a .5 down.
function localAIBlend(global, core, identity) {
  const hundredths = 22 * global + 55 * core + 23 * identity;
  return Math.max(0, Math.min(100, Math.floor((hundredths + 50) / 100)));
}

// The neural signal of one opportunity from the idea's three views
// ({full, core, methods}) and the opportunity's two ({full, identity}).
function localAISignal(idea, opp) {
  const score = (a, b) => localAIScore(localAICosine(a, b));
  return {
    global: score(idea.full, opp.full),
    core: Math.max(score(idea.core, opp.full), score(idea.methods, opp.full)),
    identity: Math.max(score(idea.core, opp.identity), score(idea.full, opp.identity)),
  };
}

// "0 MB"; one decimal from 10 MB up, two below.
function localAIFormatBytes(bytes) {
  const n = Number(bytes) || 0;
  if (n === 0) return '0 MB';
  const mb = n / 1048576;
  return mb.toFixed(n >= 10485760 ? 1 : 2) + ' MB';
}
