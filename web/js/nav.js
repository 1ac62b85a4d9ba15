// Tabs, the "More" menu, the theme menu, the readiness popover and the modal.

let ACTIVE_TAB = 'dashboard';

// Each tab's redraw steps: [step name, page function of the tab's view].
const TAB_STEPS = {
  dashboard: [['dashboard', 'renderDashboard']],
  opportunities: [
    ['filters', 'populateFilters'],
    ['stats', 'renderStats'],
    ['visuals', 'renderVisuals'],
    ['opportunities', 'renderOpps'],
  ],
  'idea-match': [['idea match', 'renderIdeaMatch']],
  people: [
    ['filters', 'populateFilters'],
    ['people', 'renderPeople'],
  ],
  'funded-projects': [['funded projects', 'renderFundingWorkspace']],
  'matching-guide': [['matching guide', 'renderMatchingGuide']],
  news: [['news', 'renderNews']],
  sources: [['sources', 'renderSources']],
};

const RENDER_ALL_STEPS = [
  ['idea match availability', 'renderIdeaMatchAvailability'],
  ['match readiness', 'renderNavReadiness'],
  ['action refresh times', 'renderTabActionRefreshTimes'],
  ['progress', 'renderProgress'],
  ['connectivity', 'renderConnectivity'],
  ['storage warning', 'renderStorageWarning'],
  ['funded editor', 'noteFundedEditorChanges'],
  ['tag editor', 'noteTagEditorChanges'],
];

function runSteps(steps) {
  for (const [name, fn] of steps) safeRender(name, () => callPageFunction(fn));
}

function renderAll() {
  runSteps(RENDER_ALL_STEPS);
  renderActiveTab();
}

function renderActiveTab() {
  ACTIVE_TAB = activeTabID();
  runSteps(TAB_STEPS[ACTIVE_TAB] || []);
}

function activeTabID() {
  const section = document.querySelector('section.tab.active');
  return section ? section.id : ACTIVE_TAB;
}

function navTabButtons() {
  return document.querySelectorAll('nav.nav [data-tab]');
}

function switchTab(button) {
  const id = button.dataset.tab;
  for (const b of navTabButtons()) b.classList.remove('active');
  for (const s of document.querySelectorAll('section.tab')) s.classList.remove('active');
  button.classList.add('active');
  const section = byId(id);
  if (section) section.classList.add('active');
  ACTIVE_TAB = id;
  revealTabButton(button);
  closeNavReadiness();
  closeNavMore();
  closeThemeMenu();
  syncNavMoreActive();
  renderActiveTab();
}

function goTab(id) {
  const button = Array.from(navTabButtons()).find((b) => b.dataset.tab === id);
  if (button && !button.disabled) button.click();
}

function syncNavMoreActive() {
  const active = byId('navMoreMenu').querySelector('[data-tab].active');
  byId('navMoreBtn').classList.toggle('hasActive', Boolean(active));
}

function toggleThemeMenu(event) {
  if (event) event.stopPropagation();
  closeNavReadiness();
  closeNavMore();
  const open = byId('themeMenu').classList.toggle('show');
  byId('themeMenuBtn').setAttribute('aria-expanded', open ? 'true' : 'false');
  focusMenuOpenedByKey(byId('themeMenu'), event);
}

// Closes a header menu; focus that was inside it (a choice made by keyboard,
// Escape) goes back to its button.
function closeShellMenu(menuID, buttonID) {
  const menu = byId(menuID);
  const hadFocus = menu.contains(document.activeElement);
  menu.classList.remove('show');
  byId(buttonID).setAttribute('aria-expanded', 'false');
  if (hadFocus) byId(buttonID).focus();
}

function closeThemeMenu() {
  closeShellMenu('themeMenu', 'themeMenuBtn');
}

function toggleNavMore(event) {
  if (event) event.stopPropagation();
  closeNavReadiness();
  const open = byId('navMoreMenu').classList.toggle('show');
  byId('navMoreBtn').setAttribute('aria-expanded', open ? 'true' : 'false');
  focusMenuOpenedByKey(byId('navMoreMenu'), event);
}

function closeNavMore() {
  closeShellMenu('navMoreMenu', 'navMoreBtn');
}

function toggleNavReadiness(event) {
  if (event) event.stopPropagation();
  closeNavMore();
  const open = byId('navReadinessPopover').classList.toggle('show');
  byId('navReadinessBtn').setAttribute('aria-expanded', open ? 'true' : 'false');
}

function closeNavReadiness() {
  closeShellMenu('navReadinessPopover', 'navReadinessBtn');
}

// The header's menus: [menu id, its button's id, close function].
const SHELL_MENUS = [
  ['themeMenu', 'themeMenuBtn', closeThemeMenu],
  ['navMoreMenu', 'navMoreBtn', closeNavMore],
  ['navReadinessPopover', 'navReadinessBtn', closeNavReadiness],
];

// A click outside an open menu (and outside its button) closes it.
function closeMenusOnOutsideClick(event) {
  for (const [menuID, buttonID, close] of SHELL_MENUS) {
    const menu = byId(menuID);
    if (!menu.classList.contains('show')) continue;
    if (menu.contains(event.target) || byId(buttonID).contains(event.target)) continue;
    close();
  }
}

// Escape closes the open header menus and pickers. Whether anything was open.
function closeMenusOnEscape() {
  let closed = false;
  for (const [menuID, , close] of SHELL_MENUS) {
    if (!byId(menuID).classList.contains('show')) continue;
    close();
    closed = true;
  }
  return Boolean(callPageFunction('closeHierarchyPickerOnEscape')) || closed;
}

// ---- menus (role "menu"): the arrow keys move between the items and wrap,
// Home and End go to the first and the last; ArrowDown on a closed menu's
// button opens it, and a menu opened from the keyboard puts the focus on its
// first item. Tab still moves on as everywhere else.

function menuItems(menu) {
  return Array.from(menu.querySelectorAll('button:not([disabled])')).filter((b) => b.getClientRects().length > 0);
}

// A click made by the keyboard (Enter, Space, or the script) has detail 0.
function focusMenuOpenedByKey(menu, event) {
  if (!event || event.detail !== 0 || !menu.classList.contains('show')) return;
  const first = menuItems(menu)[0];
  if (first) first.focus();
}

function menuKeyTarget(items, current, key) {
  const at = items.indexOf(current);
  if (key === 'ArrowDown') return items[(at + 1) % items.length];
  if (key === 'ArrowUp') return items[(at - 1 + items.length) % items.length];
  if (key === 'Home') return items[0];
  if (key === 'End') return items[items.length - 1];
  return null;
}

function onMenuKeydown(event) {
  if (!(event.target instanceof Element)) return;
  const opener = event.target.closest('[aria-haspopup="menu"]');
  if (opener && event.key === 'ArrowDown' && opener.getAttribute('aria-expanded') !== 'true') {
    event.preventDefault();
    opener.click();
    return;
  }
  const menu = event.target.closest('[role="menu"]');
  if (!menu) return;
  const target = menuKeyTarget(menuItems(menu), event.target.closest('button'), event.key);
  if (!target) return;
  event.preventDefault();
  target.focus();
}

// ---- the header sticks to the top only while it takes at most a fifth of
// the window and the window is at least tablet-wide; on a phone, or when it
// wraps onto more rows, it scrolls away with the page.

const STICKY_HEADER_MAX_SHARE = 0.2;
const STICKY_HEADER_MIN_WIDTH = 768;

function fitStickyHeader() {
  const header = document.querySelector('header.top');
  if (!header) return;
  const small = header.offsetHeight <= STICKY_HEADER_MAX_SHARE * window.innerHeight;
  header.classList.toggle('sticky', small && window.innerWidth >= STICKY_HEADER_MIN_WIDTH);
}

function wireStickyHeader() {
  fitStickyHeader();
  window.addEventListener('resize', fitStickyHeader);
  if (typeof ResizeObserver === 'function') new ResizeObserver(fitStickyHeader).observe(document.querySelector('header.top'));
}

// The shown tab's button stays in view in the scrolling tab row (the row
// alone scrolls, never the page).
function revealTabButton(button) {
  const row = button.closest('.navMain');
  if (!row) return;
  const box = button.getBoundingClientRect();
  const edge = row.getBoundingClientRect();
  if (box.left < edge.left) row.scrollLeft -= edge.left - box.left;
  else if (box.right > edge.right) row.scrollLeft += box.right - edge.right;
}

// ---- the modal: one dialog at a time. Focus moves into it on open, stays
// inside while it is shown (Tab and Shift+Tab wrap around) and returns to the
// control that opened it when it closes; Escape closes it.

let MODAL_OPENER = null;
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function modalShown() {
  return byId('modal').classList.contains('show');
}

function modalBox() {
  return byId('modal').querySelector('.modalbox');
}

// The dialog's controls that can take focus now, in page order.
function modalFocusables() {
  return Array.from(modalBox().querySelectorAll(FOCUSABLE)).filter((node) => node.getClientRects().length > 0);
}

// The dialog is named by its first heading.
function labelModal() {
  const heading = byId('modalContent').querySelector('h1, h2, h3, h4');
  modalBox().setAttribute('aria-label', heading ? heading.textContent.trim() : 'Dialog');
}

function openModal(...children) {
  if (!modalShown()) MODAL_OPENER = document.activeElement;
  setChildren(byId('modalContent'), ...children);
  byId('modal').classList.add('show');
  labelModal();
  modalBox().scrollTop = 0;
  modalBox().focus({ preventScroll: true });
}

// The dialog shown now, for an action whose answer may come late: the
// answer closes it only while it is still shown (closeDialog), never a
// dialog the user opened meanwhile.
function shownDialog() {
  return modalShown() ? byId('modalContent').firstElementChild : null;
}

function dialogStillShown(dialog) {
  return Boolean(dialog) && dialog.isConnected && modalShown();
}

function closeDialog(dialog) {
  if (dialogStillShown(dialog)) closeModal();
}

function closeModal() {
  const wasShown = modalShown();
  byId('modal').classList.remove('show');
  const opener = MODAL_OPENER;
  MODAL_OPENER = null;
  if (wasShown && opener && opener.isConnected && typeof opener.focus === 'function') opener.focus();
}

// Tab from the last control goes to the first, Shift+Tab from the first (or
// from the dialog itself) to the last; focus that left the dialog comes back.
function keepTabInModal(event) {
  const items = modalFocusables();
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const inside = modalBox().contains(active);
  let target = null;
  if (!items.length) target = modalBox();
  else if (event.shiftKey && (!inside || active === first || active === modalBox())) target = last;
  else if (!event.shiftKey && (!inside || active === last)) target = first;
  if (!target) return;
  event.preventDefault();
  target.focus();
}

function onShellKeydown(event) {
  if (event.defaultPrevented) return;
  if (modalShown()) {
    if (event.key === 'Escape') {
      event.preventDefault();
      closeModal();
    } else if (event.key === 'Tab') {
      keepTabInModal(event);
    }
    return;
  }
  if (event.key === 'Escape' && closeMenusOnEscape()) event.preventDefault();
}

function wireShell() {
  for (const b of navTabButtons()) b.addEventListener('click', () => switchTab(b));
  byId('themeMenuBtn').addEventListener('click', toggleThemeMenu);
  delegate(byId('themeMenu'), 'click', '[data-theme-choice]', (b) => setTheme(b.dataset.themeChoice));
  byId('navMoreBtn').addEventListener('click', toggleNavMore);
  byId('navReadinessBtn').addEventListener('click', toggleNavReadiness);
  byId('navReadinessPopover').addEventListener('click', (event) => event.stopPropagation());
  byId('exitBtn').addEventListener('click', shutdownOrvanta);
  wireExportButtons();
  byId('performMatchingBtn').addEventListener('click', () => callPageFunction('openPerformMatching'));
  byId('pCancel').addEventListener('click', cancelWork);
  byId('modal').addEventListener('click', (event) => {
    if (event.target === byId('modal') || event.target.closest('.modalClose')) closeModal();
  });
  document.addEventListener('click', closeMenusOnOutsideClick);
  document.addEventListener('keydown', onShellKeydown);
  document.addEventListener('keydown', onMenuKeydown);
  syncNavMoreActive();
  wireStickyHeader();
}
