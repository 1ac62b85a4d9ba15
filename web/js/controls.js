// Form-control helpers, debounced redraws and guarded rendering.

const SEARCH_TIMERS = {};

// The current value of a form control (the first argument is ignored).
function selected(_ignored, id) {
  const node = byId(id);
  return node ? node.value : '';
}

function selectedMulti(id) {
  const node = byId(id);
  if (!node || !node.options) return [];
  return Array.from(node.options)
    .filter((o) => o.selected && o.value !== '')
    .map((o) => o.value);
}

function restoreMulti(id, values) {
  const node = byId(id);
  if (!node || !node.options) return;
  const wanted = new Set((values || []).map(String));
  for (const option of node.options) option.selected = wanted.has(option.value);
}

// What every search field's hint says.
const SEARCH_HINT = 'Finds what holds every word you type. The first ' + MAX_SEARCH_TERMS +
  ' different words count; any further words are ignored.';
// The longest text a search field holds: a pasted page is cut there, since
// the browser lays a field's whole text out on every change, which takes
// seconds for a megabyte.
const SEARCH_MAX_CHARS = 2000;

// The search fields of the page's markup: their length limit and hints.
function setUpSearchFields() {
  for (const box of document.querySelectorAll('input[type="search"]')) box.maxLength = SEARCH_MAX_CHARS;
  for (const hint of document.querySelectorAll('[data-search-hint]')) hint.textContent = SEARCH_HINT;
}

// Per-key debounce, then one animation frame.
function scheduleUI(key, fn, delay = 150) {
  clearTimeout(SEARCH_TIMERS[key]);
  SEARCH_TIMERS[key] = setTimeout(() => {
    delete SEARCH_TIMERS[key];
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => fn());
    else fn();
  }, delay);
}

function safeRender(name, fn) {
  try {
    fn();
  } catch (err) {
    console.error('ORVANTA render ' + name + ' failed', err);
  }
}

// Runs a page function another part of the page defines, when it is there.
function callPageFunction(name, ...args) {
  const fn = globalThis[name];
  return typeof fn === 'function' ? fn(...args) : undefined;
}

// Reloads the whole state after a change (the state loader owns load()).
function reloadState() {
  return callPageFunction('load');
}
