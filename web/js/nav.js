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
  byId('navMoreMenu').classList.toggle('show');
}

function closeNavMore() {
  byId('navMoreMenu').classList.remove('show');
}

function toggleNavReadiness(event) {
  if (event) event.stopPropagation();
  closeNavMore();
  byId('navReadinessPopover').classList.toggle('show');
}

function closeNavReadiness() {
  byId('navReadinessPopover').classList.remove('show');
}

// A click outside an open menu (and outside its button) closes it.
function closeMenusOnOutsideClick(event) {
  const pairs = [
    ['themeMenu', 'themeMenuBtn', closeThemeMenu],
    ['navMoreMenu', 'navMoreBtn', closeNavMore],
    ['navReadinessPopover', 'navReadinessBtn', closeNavReadiness],
  ];
  for (const [menuID, buttonID, close] of pairs) {
    const menu = byId(menuID);
    if (!menu.classList.contains('show')) continue;
    if (menu.contains(event.target) || byId(buttonID).contains(event.target)) continue;
    close();
  }
}

function closeModal() {
  byId('modal').classList.remove('show');
}

function wireShell() {
  for (const b of navTabButtons()) b.addEventListener('click', () => switchTab(b));
  byId('themeMenuBtn').addEventListener('click', toggleThemeMenu);
  delegate(byId('themeMenu'), 'click', '[data-theme-choice]', (b) => setTheme(b.dataset.themeChoice));
  byId('navMoreBtn').addEventListener('click', toggleNavMore);
  byId('navReadinessBtn').addEventListener('click', toggleNavReadiness);
  byId('navReadinessPopover').addEventListener('click', (event) => event.stopPropagation());
  byId('exitBtn').addEventListener('click', shutdownOrvanta);
  byId('performMatchingBtn').addEventListener('click', () => callPageFunction('openPerformMatching'));
  byId('pCancel').addEventListener('click', cancelWork);
  byId('modal').addEventListener('click', (event) => {
    if (event.target === byId('modal') || event.target.closest('.modalClose')) closeModal();
  });
  document.addEventListener('click', closeMenusOnOutsideClick);
  syncNavMoreActive();
}
