// Tags of opportunities: the client normalisation (also used by the Signals
// tab), the tag chips and the tag editor dialog. A tag travels in data-*
// attributes and text nodes only, never inside script or markup text.

let TAG_EDITOR = [];
let TAG_EDITOR_ID = '';
// The stored tags the editor opened with, and its dialog: Save sends what
// the user added and removed against them, so that a tag stored meanwhile
// (in another tab) stays.
let TAG_EDITOR_OPENED = [];
let TAG_EDITOR_DIALOG = null;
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

// Every tag of the records, distinct, in the browser's collation.
function distinctTags(records) {
  const tags = new Set();
  for (const r of records || []) for (const t of r.tags || []) if (t) tags.add(t);
  return Array.from(tags).sort(TAG_COLLATOR.compare);
}

function allOpportunityTags(opportunities = clientState().opportunities) {
  return distinctTags(opportunities);
}

function oppTagChips(o) {
  const tags = (o && o.tags) || [];
  if (!tags.length) return null;
  return el('div', { class: 'tagChips' }, tags.map((t) => el('span', { class: 'tagChip' }, '# ' + t)));
}

function opportunityById(id) {
  return (clientState().opportunities || []).find((o) => o.id === id);
}

// One tag editor serves opportunities and signals; a kind names its heading,
// element ids, suggestions and save route.
const OPPORTUNITY_TAG_EDITOR = {
  heading: 'Manage opportunity tags',
  intro: 'Use tags to organize opportunities across sponsors and disciplines. Tags can contain multiple words.',
  placeholder: 'Type a tag, e.g. AI infrastructure',
  help: 'Press Enter to add a tag. You can also paste several comma-separated tags at once.',
  empty: 'No tags yet. Add one below.',
  ids: { chips: 'tagEditorChips', input: 'tagEditorInput', suggestions: 'tagSuggestions' },
  suggestionKeepsInput: true,
  allTags: () => allOpportunityTags(),
  record: (id) => opportunityById(id),
  noun: 'opportunity',
  save: (id, change) => postOpportunityMeta({ id, ...change }, 'Could not save tags: '),
};
let TAG_EDITOR_KIND = OPPORTUNITY_TAG_EDITOR;

function openTagEditor(kind, id, title, tags) {
  TAG_EDITOR_KIND = kind;
  TAG_EDITOR_ID = id;
  TAG_EDITOR = [...(tags || [])];
  TAG_EDITOR_OPENED = [...(tags || [])];
  const input = el('input', { id: kind.ids.input, class: 'tagEditorInput', type: 'text', 'aria-label': 'New tag', placeholder: kind.placeholder,
    autocomplete: 'off' });
  openModal(
    el('h2', {}, kind.heading),
    el('p', {}, el('b', {}, title || '')),
    kind.intro ? el('p', { class: 'muted' }, kind.intro) : null,
    el('div', { id: kind.ids.chips, class: 'tagChips' }),
    el('div', { class: 'tagEditorRow' }, input, el('button', { type: 'button', class: 'btn', data: { tagAction: 'add' } }, '+ Add tag')),
    kind.help ? el('p', { class: 'muted small' }, kind.help) : null,
    el('div', { id: kind.ids.suggestions, class: 'tagSuggestions' }),
    el('p', { id: 'tagEditorChangedElsewhere', class: 'fieldRefusal', role: 'status', hidden: true }),
    el(
      'div',
      { class: 'modalActions' },
      el('button', { type: 'button', class: 'btn gold', data: { tagAction: 'save' } }, 'Save tags'),
      el('button', { type: 'button', class: 'btn ghost', data: { tagAction: 'cancel' } }, 'Cancel')
    )
  );
  TAG_EDITOR_DIALOG = shownDialog();
  renderTagEditor();
  input.focus();
}

function openOpportunityTags(id) {
  const o = opportunityById(id);
  if (o) openTagEditor(OPPORTUNITY_TAG_EDITOR, id, o.title, o.tags);
}

function tagEditorInput() {
  return byId(TAG_EDITOR_KIND.ids.input);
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

// Adds exactly the suggested tag; the signal editor also drops typed text.
function addTagSuggestion(tag) {
  TAG_EDITOR = mergeTags(TAG_EDITOR, tag.replace(/,/g, ' '));
  const input = tagEditorInput();
  if (input && !TAG_EDITOR_KIND.suggestionKeepsInput) input.value = '';
  renderTagEditor();
  if (input) input.focus();
}

function renderTagEditor() {
  const chips = byId(TAG_EDITOR_KIND.ids.chips);
  const suggestions = byId(TAG_EDITOR_KIND.ids.suggestions);
  if (!chips || !suggestions) return;
  setChildren(
    chips,
    TAG_EDITOR.length
      ? TAG_EDITOR.map((tag, i) =>
          el('span', { class: 'tagChip editable' }, '# ' + tag,
            el('button', { type: 'button', class: 'tagRemove', title: 'Remove tag', data: { tagRemove: i } }, '×')))
      : el('span', { class: 'muted' }, TAG_EDITOR_KIND.empty)
  );
  const present = new Set(TAG_EDITOR.map((t) => t.toLowerCase()));
  const offered = TAG_EDITOR_KIND.allTags().filter((t) => !present.has(t.toLowerCase())).slice(0, TAG_SUGGESTION_LIMIT);
  setChildren(
    suggestions,
    offered.length ? [el('span', { class: 'muted' }, 'Previously used:'),
      offered.map((tag) => el('button', { type: 'button', class: 'tagSuggestion', data: { tagSuggestion: tag } }, '+ ' + tag))] : null
  );
}

// The user's change of a tag list: the tags of edited that opened lacks, and
// those of opened that edited lacks (a tag written again in other letters
// is both, so its new form is stored).
function tagListChange(opened, edited) {
  const before = new Set(opened);
  const after = new Set(edited);
  return { addTags: edited.filter((t) => !before.has(t)), removeTags: opened.filter((t) => !after.has(t)) };
}

async function saveTagEditor() {
  if (tagEditorInput() && tagEditorInput().value.trim()) addTagEditorValue();
  const dialog = shownDialog();
  const change = tagListChange(TAG_EDITOR_OPENED, TAG_EDITOR);
  if (change.addTags.length || change.removeTags.length) {
    if (!(await TAG_EDITOR_KIND.save(TAG_EDITOR_ID, change))) return;
  }
  closeDialog(dialog);
  reloadState();
}

// After every read of the state: an open editor says when the stored tags
// changed under it (in another tab) or its record is gone. Its list still
// holds what the user did; Save applies only that change.
function noteTagEditorChanges() {
  const line = byId('tagEditorChangedElsewhere');
  if (!line || !dialogStillShown(TAG_EDITOR_DIALOG)) return;
  const note = tagEditorChangeNote(TAG_EDITOR_KIND.record(TAG_EDITOR_ID), TAG_EDITOR_KIND.noun, TAG_EDITOR_OPENED);
  line.textContent = note;
  line.hidden = !note;
}

function tagEditorChangeNote(record, noun, opened) {
  if (!record) return 'This ' + noun + ' is no longer in the list (removed by a refresh or elsewhere); its tags can no longer be saved.';
  const stored = record.tags || [];
  if (JSON.stringify(stored) === JSON.stringify(opened)) return '';
  return 'The stored tags of this ' + noun + ' changed since you opened this editor; they are now: ' +
    (stored.length ? stored.join(', ') : 'none') + '. Save adds and removes only what you changed here, so the tags saved elsewhere stay.';
}

// The editor's buttons and keys, delegated from the modal once.
function wireTagEditor() {
  const modal = byId('modalContent');
  delegate(modal, 'click', '[data-tag-action]', (b) => {
    const action = b.dataset.tagAction;
    if (action === 'add') addTagEditorValue();
    else if (action === 'save') saveTagEditor();
    else closeModal();
  });
  delegate(modal, 'click', '[data-tag-remove]', (b) => removeTagEditorItem(b.dataset.tagRemove));
  delegate(modal, 'click', '[data-tag-suggestion]', (b) => addTagSuggestion(b.dataset.tagSuggestion));
  delegate(modal, 'keydown', '.tagEditorInput', (_input, event) => tagEditorKey(event));
}
