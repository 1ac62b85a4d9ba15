// Tags of opportunities: the client normalisation (also used by the Signals
// tab), the tag chips and the tag editor dialog. A tag travels in data-*
// attributes and text nodes only, never inside script or markup text.

let TAG_EDITOR = [];
let TAG_EDITOR_ID = '';
const TAG_MAX_LENGTH = 80;
const TAG_SUGGESTION_LIMIT = 12;

// Every run of white space one blank, trimmed, cut to 80 characters.
function normalizeClientTag(text) {
  return Array.from(String(text ?? '').replace(/\s+/g, ' ').trim()).slice(0, TAG_MAX_LENGTH).join('').trim();
}

// The list with each piece of text added (split on commas, normalised),
// skipping empty pieces and tags already present ignoring case.
function mergeTags(tags, text) {
  const out = [...(tags || [])];
  const seen = new Set(out.map((t) => t.toLowerCase()));
  for (const piece of String(text ?? '').split(',')) {
    const tag = normalizeClientTag(piece);
    if (!tag || seen.has(tag.toLowerCase())) continue;
    seen.add(tag.toLowerCase());
    out.push(tag);
  }
  return out;
}

const TAG_COLLATOR = new Intl.Collator();

// Every tag of the stored opportunities, distinct, in the browser's collation.
function allOpportunityTags(opportunities = clientState().opportunities) {
  const tags = new Set();
  for (const o of opportunities || []) for (const t of o.tags || []) if (t) tags.add(t);
  return Array.from(tags).sort(TAG_COLLATOR.compare);
}

function oppTagChips(o) {
  const tags = (o && o.tags) || [];
  if (!tags.length) return null;
  return el('div', { class: 'tagChips' }, tags.map((t) => el('span', { class: 'tagChip' }, '# ' + t)));
}

function opportunityById(id) {
  return (clientState().opportunities || []).find((o) => o.id === id);
}

function openOpportunityTags(id) {
  const o = opportunityById(id);
  if (!o) return;
  TAG_EDITOR_ID = id;
  TAG_EDITOR = [...(o.tags || [])];
  const input = el('input', { id: 'tagEditorInput', type: 'text', placeholder: 'Type a tag, e.g. AI infrastructure', autocomplete: 'off' });
  openModal(
    el('h2', {}, 'Manage opportunity tags'),
    el('p', {}, el('b', {}, o.title || '')),
    el('p', { class: 'muted' }, 'Use tags to organize opportunities across sponsors and disciplines. Tags can contain multiple words.'),
    el('div', { id: 'tagEditorChips', class: 'tagChips' }),
    el('div', { class: 'tagEditorRow' }, input, el('button', { type: 'button', class: 'btn', data: { tagAction: 'add' } }, '+ Add tag')),
    el('p', { class: 'muted small' }, 'Press Enter to add a tag. You can also paste several comma-separated tags at once.'),
    el('div', { id: 'tagSuggestions', class: 'tagSuggestions' }),
    el(
      'div',
      { class: 'modalActions' },
      el('button', { type: 'button', class: 'btn gold', data: { tagAction: 'save' } }, 'Save tags'),
      el('button', { type: 'button', class: 'btn ghost', data: { tagAction: 'cancel' } }, 'Cancel')
    )
  );
  renderTagEditor();
  input.focus();
}

function tagEditorInput() {
  return byId('tagEditorInput');
}

function addTagEditorValue() {
  const input = tagEditorInput();
  if (!input) return;
  TAG_EDITOR = mergeTags(TAG_EDITOR, input.value);
  input.value = '';
  renderTagEditor();
  input.focus();
}

// Enter or "," adds what was typed; the key's own character is suppressed.
function tagEditorKey(event) {
  if (event.key !== 'Enter' && event.key !== ',') return;
  event.preventDefault();
  addTagEditorValue();
}

function removeTagEditorItem(index) {
  TAG_EDITOR.splice(Number(index), 1);
  renderTagEditor();
}

function addTagSuggestion(tag) {
  TAG_EDITOR = mergeTags(TAG_EDITOR, tag.replace(/,/g, ' '));
  renderTagEditor();
  if (tagEditorInput()) tagEditorInput().focus();
}

function renderTagEditor() {
  const chips = byId('tagEditorChips');
  const suggestions = byId('tagSuggestions');
  if (!chips || !suggestions) return;
  setChildren(
    chips,
    TAG_EDITOR.length
      ? TAG_EDITOR.map((tag, i) =>
          el('span', { class: 'tagChip editable' }, '# ' + tag,
            el('button', { type: 'button', class: 'tagRemove', title: 'Remove tag', data: { tagRemove: i } }, '×')))
      : el('span', { class: 'muted' }, 'No tags yet. Add one below.')
  );
  const present = new Set(TAG_EDITOR.map((t) => t.toLowerCase()));
  const offered = allOpportunityTags().filter((t) => !present.has(t.toLowerCase())).slice(0, TAG_SUGGESTION_LIMIT);
  setChildren(
    suggestions,
    offered.length ? [el('span', { class: 'muted' }, 'Previously used:'),
      offered.map((tag) => el('button', { type: 'button', class: 'tagSuggestion', data: { tagSuggestion: tag } }, '+ ' + tag))] : null
  );
}

async function saveOpportunityTags() {
  if (tagEditorInput() && tagEditorInput().value.trim()) addTagEditorValue();
  const ok = await postOpportunityMeta({ id: TAG_EDITOR_ID, tags: TAG_EDITOR }, 'Could not save tags: ');
  if (!ok) return;
  closeModal();
  reloadState();
}

// The editor's buttons and keys, delegated from the modal once.
function wireTagEditor() {
  const modal = byId('modalContent');
  delegate(modal, 'click', '[data-tag-action]', (b) => {
    const action = b.dataset.tagAction;
    if (action === 'add') addTagEditorValue();
    else if (action === 'save') saveOpportunityTags();
    else closeModal();
  });
  delegate(modal, 'click', '[data-tag-remove]', (b) => removeTagEditorItem(b.dataset.tagRemove));
  delegate(modal, 'click', '[data-tag-suggestion]', (b) => addTagSuggestion(b.dataset.tagSuggestion));
  delegate(modal, 'keydown', '#tagEditorInput', (_input, event) => tagEditorKey(event));
}
