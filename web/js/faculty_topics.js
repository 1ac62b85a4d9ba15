// Expertise topics of a person: which provider stands behind a topic or a
// publication, the card's balanced preview, the bubbles, and the category
// edits (rename, delete, restore) that go to the program. The pure parts run
// in node's test runner without a DOM.

// Whether a topic's or publication's source names the provider
// ("openalex" or "crossref"); one source can name both.
function evidenceSourceHasProvider(source, provider) {
  return String(source ?? '').toLowerCase().includes(provider);
}

function topicSourceClass(t) {
  if (evidenceSourceHasProvider(t && t.source, 'openalex')) return 'oa';
  if (evidenceSourceHasProvider(t && t.source, 'crossref')) return 'cr';
  return 'manual';
}

function topicSourceLabel(t) {
  const cls = topicSourceClass(t);
  if (cls === 'oa') return 'OpenAlex';
  if (cls === 'cr') return 'Crossref';
  return String((t && t.source) || '') || 'Unknown';
}

function personTopics(f) {
  return (f && f.expertise && f.expertise.topics) || [];
}

function activeTopics(f) {
  return personTopics(f).filter((t) => t && !t.deleted);
}

function topicsOfProvider(topics, provider) {
  return topics.filter((t) => evidenceSourceHasProvider(t.source, provider));
}

// Up to four topics for a card: two of each provider when both have some,
// else the first four, then filled from all in order; a key (or, without
// one, a name) is taken once, ignoring case.
function balancedFacultyTopicPreview(f) {
  const active = activeTopics(f);
  const openAlex = topicsOfProvider(active, 'openalex');
  const crossref = topicsOfProvider(active, 'crossref');
  const first = openAlex.length && crossref.length ? [...openAlex.slice(0, 2), ...crossref.slice(0, 2)] : active.slice(0, 4);
  const taken = new Set();
  const preview = [];
  for (const t of [...first, ...active]) {
    if (preview.length >= 4) break;
    const key = String(t.sourceKey || t.name || '').toLowerCase();
    if (taken.has(key)) continue;
    taken.add(key);
    preview.push(t);
  }
  return preview;
}

function bubbleControl(symbol, title, action, facultyId, t) {
  return el('button', {
    type: 'button', class: 'topicControl', title, 'aria-label': title,
    data: { personAction: action, personId: facultyId, topicKey: t.sourceKey || '', topicName: t.name || t.originalName || '' },
  }, symbol);
}

function bubbleOf(t, name, ...controls) {
  return el('span', { class: 'topicBubble ' + topicSourceClass(t) + (t.deleted ? ' deleted' : '') },
    el('span', { class: 'topicName' }, name), el('small', {}, topicSourceLabel(t)), controls);
}

// A topic's bubble on a card: its name and provider label; a deleted topic
// gets none.
function topicBubble(t) {
  return t && !t.deleted ? bubbleOf(t, t.name || '') : null;
}

// The person window's bubble, with the edit and delete controls.
function editableTopicBubble(t, facultyId) {
  return bubbleOf(t, t.name || '',
    bubbleControl('✎', 'Edit category', 'topic-edit', facultyId, t),
    bubbleControl('×', 'Delete category', 'topic-delete', facultyId, t));
}

function deletedTopicBubble(t, facultyId) {
  return bubbleOf(t, t.name || t.originalName || '', bubbleControl('↺', 'Restore category', 'topic-restore', facultyId, t));
}

// Posts one category action; on success the state is reloaded, the person
// window reopened and the poll started (the edit may mark matching pending),
// and '' is given. A failure gives why, and the window stays as stored.
async function postExpertiseTopic(body) {
  const { reply, failure } = await requestOutcome(() => postJSON('/api/expertise-topic', body));
  if (!reply) return failure;
  await load();
  openFaculty(body.facultyId);
  pollProgress();
  return '';
}

// A new name the program did not store, per person and topic key: the next
// edit of that topic starts from it, so nothing typed is lost to a failure.
const UNSAVED_TOPIC_NAMES = new Map();

async function editExpertiseTopic(facultyId, key, name) {
  const slot = JSON.stringify([facultyId, key]);
  const answer = prompt('Update this expertise category:', UNSAVED_TOPIC_NAMES.get(slot) ?? name);
  if (answer === null) UNSAVED_TOPIC_NAMES.delete(slot);
  if (answer === null || !answer.trim()) return;
  const failure = await postExpertiseTopic({ facultyId, key, action: 'update', name: answer.trim() });
  if (!failure) {
    UNSAVED_TOPIC_NAMES.delete(slot);
    return;
  }
  UNSAVED_TOPIC_NAMES.set(slot, answer);
  alert('Category update failed: ' + failureSentence(failure) + ' The name you typed is kept: choose ✎ Edit category again to retry.');
}

async function deleteExpertiseTopic(facultyId, key, name) {
  if (!confirm('Delete expertise category "' + name + '"? This choice will persist across later provider validation.')) return;
  const failure = await postExpertiseTopic({ facultyId, key, action: 'delete' });
  if (failure) alert('Category delete failed: ' + failure);
}

async function restoreExpertiseTopic(facultyId, key) {
  const failure = await postExpertiseTopic({ facultyId, key, action: 'restore' });
  if (failure) alert('Category restore failed: ' + failure);
}
