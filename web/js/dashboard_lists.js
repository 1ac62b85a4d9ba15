// The Dashboard's lists: the paged deadline window, the countdown clocks and
// the priority list, and the wiring of the tab's controls.

let DASH_DEADLINE_WINDOW = 30;
let DASH_DEADLINE_PAGE = 0;
let DASH_DEADLINE_COLLAPSED = false;
const PRIORITY_ROWS = 15;

function dashIconButton(action, o, text, title, cls) {
  return el('button', { type: 'button', class: 'iconBtn' + (cls ? ' ' + cls : ''), title, 'aria-label': title, data: { oppAction: action, id: o.id } }, text);
}

function dashboardDeadlineActions(o) {
  return el('span', { class: 'rowActions' },
    o.priority ? dashIconButton('priority', o, '★', 'Remove priority', 'gold') : dashIconButton('priority', o, '☆', 'Mark priority', 'light'),
    dashIconButton('tags', o, '🏷', 'Manage tags'),
    dashIconButton('countdown', o, '⏱', o.countdownPinned ? 'Remove from dashboard countdown' : 'Add to dashboard countdown', o.countdownPinned ? 'active' : ''),
    el('button', { type: 'button', class: 'btn small', data: { oppAction: 'open', id: o.id } }, 'Details'));
}

function dueDayText(d) {
  if (d === 0) return 'Due today';
  return d === 1 ? 'Tomorrow' : d + ' days';
}

function deadlineRow(o, matchingAvailable) {
  const date = opportunityDashboardDeadline(o);
  const value = opportunityValue(o);
  return el('div', { class: 'deadlineRow' },
    el('div', { class: 'deadlineDate' }, el('b', {}, date), el('div', { class: 'small muted' }, dueDayText(days(date)))),
    el('div', { class: 'deadlineTitle', title: o.title || '' }, el('b', {}, o.title || ''), el('div', { class: 'small muted' }, o.sponsor || '')),
    el('div', { class: 'deadlineValue' }, value > 0 ? money(value) : 'Amount unknown'),
    el('div', { class: 'deadlineFit' }, matchingAvailable ? 'Fit ' + opportunityFit(o) : 'Matching needed'),
    dashboardDeadlineActions(o));
}

function renderDeadlineWindowButtons() {
  for (const b of document.querySelectorAll('#dashboard .deadlineTab')) {
    const on = Number(b.dataset.days) === DASH_DEADLINE_WINDOW;
    b.classList.toggle('active', on);
    if (on) b.setAttribute('aria-pressed', 'true');
    else b.removeAttribute('aria-pressed');
  }
}

function renderDashboardDeadlineList() {
  const list = byId('dashDeadlineList');
  if (!list) return;
  renderDeadlineWindowButtons();
  const flags = dashFlags();
  const summary = byId('dashDeadlineWindowSummary');
  const pager = byId('dashDeadlinePager');
  if (!flags.opportunities) {
    summary.textContent = '';
    setChildren(pager);
    return setChildren(list, dataNeededHTML('opportunities'));
  }
  const rows = dashboardDeadlineRows(clientState().opportunities, DASH_DEADLINE_WINDOW);
  const range = dashboardDeadlinePage(rows.length, DASH_DEADLINE_PAGE);
  DASH_DEADLINE_PAGE = range.page;
  summary.textContent = dashboardDeadlineSummary(rows.length, DASH_DEADLINE_WINDOW, range);
  if (!rows.length) {
    setChildren(pager);
    return setChildren(list, el('div', { class: 'muted' }, 'No dated opportunities are due in this window.'));
  }
  setChildren(list, rows.slice(range.first, range.last).map((o) => deadlineRow(o, flags.matchingAvailable)));
  setChildren(pager,
    el('span', { class: 'small' }, range.first + 1 + '–' + range.last + ' of ' + rows.length),
    el('button', { type: 'button', class: 'btn small', disabled: range.page === 0, data: { dashPage: '-1' } }, 'Previous'),
    el('button', { type: 'button', class: 'btn small', disabled: range.last >= rows.length, data: { dashPage: '1' } }, 'Next 5'));
}

function setDashboardDeadlineWindow(value) {
  DASH_DEADLINE_WINDOW = dashboardWindow(value);
  DASH_DEADLINE_PAGE = 0;
  renderDashboardDeadlineList();
}

function changeDashboardDeadlinePage(step) {
  DASH_DEADLINE_PAGE = Math.max(0, DASH_DEADLINE_PAGE + Number(step));
  renderDashboardDeadlineList();
}

function toggleDashboardDeadlinePanel() {
  DASH_DEADLINE_COLLAPSED = !DASH_DEADLINE_COLLAPSED;
  renderDeadlinePanelCollapse();
}

function renderDeadlinePanelCollapse() {
  byId('dashDeadlinePanel').classList.toggle('collapsed', DASH_DEADLINE_COLLAPSED);
  const button = byId('dashDeadlineCollapseBtn');
  button.textContent = DASH_DEADLINE_COLLAPSED ? 'Show' : 'Hide';
  button.setAttribute('aria-expanded', DASH_DEADLINE_COLLAPSED ? 'false' : 'true');
}

function showOpportunitiesTab() {
  goTab('opportunities');
}

function openDeadlineWindowInOpportunities() {
  const due = byId('dueFilter');
  if (due) due.value = String(DASH_DEADLINE_WINDOW);
  showOpportunitiesTab();
  callPageFunction('renderOpps');
}

function viewAllPriority() {
  showOpportunitiesTab();
  const filter = byId('priorityFilter');
  if (filter) filter.value = 'priority';
  callPageFunction('renderOpps');
}

function countdownRow(o) {
  const date = opportunityDashboardDeadline(o);
  return el('div', { class: 'countdownRow' },
    el('div', {}, el('b', {}, '⏱ ' + (o.title || '')),
      el('div', { class: 'small muted' }, (o.sponsor || '') + (date ? ' · ' + date : ' · no dated deadline'))),
    el('span', { class: 'countdownClock', 'data-countdown-date': date }),
    el('span', { class: 'rowActions' },
      el('button', { type: 'button', class: 'btn small', data: { oppAction: 'open', id: o.id } }, 'Details'),
      el('button', { type: 'button', class: 'btn small', title: 'Remove countdown', data: { oppAction: 'countdown', id: o.id } }, '⏱ Remove')));
}

function renderDashboardCountdownList() {
  const list = byId('dashCountdownList');
  if (!list) return;
  const rows = dashboardCountdownRows(clientState().opportunities);
  byId('dashCountdownSummary').textContent = rows.length + ' selected';
  setChildren(list, rows.length ? rows.map(countdownRow)
    : el('div', { class: 'muted' }, 'No countdown timers selected yet. Click ⏱ on an opportunity to add it here.'));
  refreshCountdownClocks();
}

const CLOCK_CLASSES = ['hot', 'safe', 'overdue'];

function refreshCountdownClocks() {
  const now = new Date();
  for (const clock of document.querySelectorAll('[data-countdown-date]')) {
    const date = clock.getAttribute('data-countdown-date');
    clock.textContent = liveCountdownText(date, now);
    clock.classList.remove(...CLOCK_CLASSES);
    clock.classList.add(countdownClockClass(date));
  }
}

function priorityRow(o, matchingAvailable) {
  const names = teamNames((o.teams || [])[0]);
  const team = !matchingAvailable ? ' · Matching needed' : names.length ? ' · Team: ' + names.join(' · ') : '';
  return el('div', { class: 'priorityRow' },
    el('div', {}, el('b', {}, '★ ' + (o.title || '')), el('div', { class: 'small muted' }, (o.sponsor || '') + team), oppTagChips(o)),
    el('div', { class: 'priorityCountdown' },
      el('b', { class: priorityCountdownClass(o) || null }, priorityCountdownText(o)),
      el('div', { class: 'small muted' }, o.nextActionDate || o.nextActionLabel || '')),
    el('span', { class: 'rowActions' },
      el('button', { type: 'button', class: 'btn small', data: { oppAction: 'open', id: o.id } }, 'Details'),
      dashIconButton('countdown', o, '⏱', o.countdownPinned ? 'Remove from dashboard countdown' : 'Add to dashboard countdown', o.countdownPinned ? 'active' : ''),
      el('button', { type: 'button', class: 'btn small', data: { oppAction: 'verify', id: o.id, networkAction: 'verifyOpportunity' } }, 'Verify')));
}

function renderPriorityDashboard() {
  const box = byId('dashPriority');
  if (!box) return;
  const flags = dashFlags();
  if (!flags.opportunities) return setChildren(box, dataNeededHTML('opportunities'));
  const rows = priorityRows(clientState().opportunities);
  if (!rows.length) return setChildren(box, el('div', { class: 'muted' }, 'No opportunities have been tagged as priority yet. Use the ★ Priority control on any opportunity.'));
  setChildren(box, rows.slice(0, PRIORITY_ROWS).map((o) => priorityRow(o, flags.matchingAvailable)),
    rows.length > PRIORITY_ROWS
      ? el('div', { class: 'small muted' }, 'Showing ' + PRIORITY_ROWS + ' of ' + rows.length + ' priority opportunities. Use View all priority for the complete list.')
      : null);
}

const DASH_ACTIONS = {
  export: () => exportExcel('dashboard'),
  refresh: () => callPageFunction('refreshAll'),
  explore: showOpportunitiesTab,
  window: openDeadlineWindowInOpportunities,
  priority: viewAllPriority,
};

function wireDashboard() {
  const tab = byId('dashboard');
  if (!tab) return;
  delegate(tab, 'click', '[data-dash-action]', (b) => DASH_ACTIONS[b.dataset.dashAction]());
  delegate(tab, 'click', '.deadlineTab', (b) => setDashboardDeadlineWindow(b.dataset.days));
  delegate(tab, 'click', '[data-dash-page]', (b) => changeDashboardDeadlinePage(b.dataset.dashPage));
  delegate(tab, 'click', '[data-opp-action]', (b) => runOpportunityAction(b.dataset.oppAction, b.dataset.id));
  delegate(tab, 'click', '[data-news-action]', (b) => callPageFunction('runNewsAction', b.dataset.newsAction, b.dataset.id));
  byId('dashDeadlineCollapseBtn').addEventListener('click', toggleDashboardDeadlinePanel);
  const slider = byId('strongMatchSlider');
  slider.addEventListener('input', () => setStrongMatchThreshold(slider.value, true));
  slider.addEventListener('change', () => setStrongMatchThreshold(slider.value, false));
}
