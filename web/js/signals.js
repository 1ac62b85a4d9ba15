// The Signals tab: search, the category filter, the cards, the priority mark
// and the signal tag editor (the shared editor of tags.js).

let NEWS_SEARCH = '';
const NEWS_SUMMARY_LIMIT = 430;
const FUNDING_HEAVY_STRENGTH = 70;

// Case matters for "NSF" and "QRU": lower-case mentions are other words.
const NEWS_FILTERS = {
  '': () => true,
  'Forecasted opportunity': (n) => n.category === 'Forecasted opportunity',
  NSF: (n) => String(n.source || '').includes('NSF') || String(n.category || '').includes('NSF'),
  QRU: (n) => String(n.source || '').includes('QRU'),
  funding: (n) => Number(n.signalStrength) >= FUNDING_HEAVY_STRENGTH,
  priority: (n) => n.priority === true,
};

// Stored order; every word of the search must occur, a blank search keeps
// everything.
function filterNews(news, search, filter, searchIndex) {
  const keep = NEWS_FILTERS[filter] || NEWS_FILTERS[''];
  const blank = searchTerms(search).length === 0;
  const searched = (n) => blank || matchesEveryTerm(cachedSearchText(searchIndex, n, newsSearchText), search);
  return (news || []).filter((n) => searched(n) && keep(n));
}

function newsTagChips(n) {
  return oppTagChips(n);
}

function allNewsTags() {
  return distinctTags(clientState().news);
}

function newsById(id) {
  return (clientState().news || []).find((n) => n.id === id);
}

function newsCard(n) {
  return el('div', { class: 'newsCard' + (n.priority ? ' priorityNews' : '') },
    el('div', { class: 'badges' },
      el('span', { class: 'badge ' + (n.forecasted ? 'gold' : 'purple') }, n.category || ''),
      el('span', { class: 'badge' }, 'Signal ' + (Number(n.signalStrength) || 0)),
      n.priority ? el('span', { class: 'badge gold' }, '★ Priority') : null),
    el('h3', {}, n.title || ''),
    el('div', { class: 'small muted' }, (n.source || '') + (n.publishedDate ? ' · ' + n.publishedDate : '')),
    el('p', { class: 'newsSummary' }, String(n.summary || '').slice(0, NEWS_SUMMARY_LIMIT)),
    el('div', { class: 'matchChips' }, (n.facultyMatches || []).slice(0, 4).map((m) => el('span', { class: 'chip' }, m.name + ' ' + m.score))),
    newsTagChips(n),
    el('div', { class: 'cardFoot' },
      el('button', { type: 'button', class: 'btn small' + (n.priority ? ' gold' : ''), data: { newsAction: 'priority', id: n.id } }, n.priority ? '★ Priority' : '☆ Priority'),
      el('button', { type: 'button', class: 'btn small', data: { newsAction: 'tags', id: n.id } }, '🏷 Tags'),
      el('a', { href: n.url, class: 'sourceLink' }, 'Read source ↗')));
}

function renderNews() {
  const grid = byId('newsgrid');
  if (!grid) return;
  const field = byId('newsSearch');
  if (field.value !== NEWS_SEARCH) field.value = NEWS_SEARCH;
  if (!dashFlags().signals) return setChildren(grid, dataNeededHTML('signals'));
  const shown = filterNews(clientState().news, NEWS_SEARCH, byId('newsFilter').value, NEWS_SEARCH_INDEX);
  byId('newsSearchCount').textContent = shown.length + (NEWS_SEARCH.trim() ? ' matching signals' : ' signals');
  setChildren(grid, shown.length ? shown.map(newsCard) : el('div', { class: 'empty' }, 'No news signals match this filter.'));
}

function scheduleNewsSearch(text) {
  NEWS_SEARCH = String(text ?? '');
  scheduleUI('news', renderNews);
}

function clearNewsSearch() {
  NEWS_SEARCH = '';
  renderNews();
  byId('newsSearch').focus();
}

async function postNewsMeta(body, prefix) {
  return Boolean(await postOrAlert('/api/news-meta', body, prefix));
}

async function setNewsPriority(id, priority) {
  if (await postNewsMeta({ id, priority: Boolean(priority) }, 'Could not update signal priority: ')) reloadState();
}

const NEWS_TAG_EDITOR = {
  heading: 'Manage funding-signal tags',
  placeholder: 'Type a tag',
  empty: 'No tags yet.',
  ids: { chips: 'newsTagEditorChips', input: 'newsTagEditorInput', suggestions: 'newsTagSuggestions' },
  suggestionKeepsInput: false,
  allTags: () => allNewsTags(),
  record: (id) => newsById(id),
  noun: 'funding signal',
  save: (id, change) => postNewsMeta({ id, ...change }, 'Could not save signal tags: '),
};

function openNewsTags(id) {
  const n = newsById(id);
  if (n) openTagEditor(NEWS_TAG_EDITOR, id, n.title, n.tags);
}

function runNewsAction(action, id) {
  const n = newsById(id);
  if (!n) return undefined;
  return action === 'priority' ? setNewsPriority(id, !n.priority) : openNewsTags(id);
}

function wireSignals() {
  const tab = byId('news');
  if (!tab) return;
  byId('newsSearch').addEventListener('input', (event) => scheduleNewsSearch(event.target.value));
  byId('newsSearchClear').addEventListener('click', clearNewsSearch);
  byId('newsFilter').addEventListener('change', renderNews);
  delegate(tab, 'click', '[data-news-action]', (b) => runNewsAction(b.dataset.newsAction, b.dataset.id));
}
