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
}

function closeThemeMenu() {
  byId('themeMenu').classList.remove('show');
  byId('themeMenuBtn').setAttribute('aria-expanded', 'false');
}

function toggleNavMore(event) {
  if (event) event.stopPropagation();
  closeNavReadiness();
  const open = byId('navMoreMenu').classList.toggle('show');
  byId('navMoreBtn').setAttribute('aria-expanded', open ? 'true' : 'false');
}

function closeNavMore() {
  byId('navMoreMenu').classList.remove('show');
  byId('navMoreBtn').setAttribute('aria-expanded', 'false');
}

function toggleNavReadiness(event) {
  if (event) event.stopPropagation();
  closeNavMore();
  const open = byId('navReadinessPopover').classList.toggle('show');
  byId('navReadinessBtn').setAttribute('aria-expanded', open ? 'true' : 'false');
}

function closeNavReadiness() {
  byId('navReadinessPopover').classList.remove('show');
  byId('navReadinessBtn').setAttribute('aria-expanded', 'false');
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

// Escape closes the open header menus and pickers; focus that was inside one
// goes back to its button. Whether anything was open.
function closeMenusOnEscape() {
  let closed = false;
  for (const [menuID, buttonID, close] of SHELL_MENUS) {
    const menu = byId(menuID);
    if (!menu.classList.contains('show')) continue;
    const hadFocus = menu.contains(document.activeElement);
    close();
    if (hadFocus) byId(buttonID).focus();
    closed = true;
  }
  return Boolean(callPageFunction('closeHierarchyPickerOnEscape')) || closed;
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
  syncNavMoreActive();
}
