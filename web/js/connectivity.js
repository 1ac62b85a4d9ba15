// Online or offline as the program sees it: the header pill, the offline
// banner, the offline marks of network buttons, and the guards that refuse
// network actions and outside links while offline.

const OFFLINE_BUTTON_TITLE = 'Offline · requires an internet connection';

// The actions that need the Internet; their buttons carry
// data-network-action with the action's name.
const NETWORK_ACTIONS = [
  'refreshAll', 'refreshFundedProjects', 'refreshFundedProjectSource', 'retryFailedFundedSources',
  'runBulkExpertise', 'validateAuthorWithProvider', 'verifyOpportunity', 'saveOpenAlexKey',
  'retryFailedOpportunitySources',
];

function connectivityKnown() {
  return Boolean(DATA && DATA.connectivityKnown);
}

function orvantaOnline() {
  return Boolean(DATA && DATA.online);
}

function knownOffline() {
  return connectivityKnown() && !orvantaOnline();
}

function offlineMessage() {
  return 'ORVANTA is offline. This action requires an internet connection. Matching and saved local data remain available offline.';
}

// Asks the program and redraws; gives whether the page now counts as online.
// A failed check keeps the previous values.
async function checkConnectivityNow() {
  try {
    const res = await getNoCache('/api/connectivity');
    if (!res.ok) throw new Error('HTTP ' + res.status);
    const c = await res.json();
    DATA.online = c.online === true;
    DATA.connectivityKnown = c.known === true;
    DATA.connectivityCheckedAt = c.checkedAt || '';
    DATA.connectivityMessage = c.message || '';
    renderConnectivity();
  } catch (err) {
    console.error('Connectivity check failed', err);
  }
  return orvantaOnline();
}

function networkActionFromButton(button) {
  return NETWORK_ACTIONS.includes(button.dataset.networkAction);
}

function renderConnectivity() {
  const known = connectivityKnown();
  const online = orvantaOnline();
  const pill = byId('connectivityPill');
  pill.classList.toggle('online', known && online);
  pill.classList.toggle('offline', known && !online);
  pill.classList.toggle('working', !known);
  byId('connectivityText').textContent = !known ? 'Checking…' : online ? 'Online' : 'Offline';
  const offline = known && !online;
  byId('offlineBanner').classList.toggle('show', offline);
  for (const button of document.querySelectorAll('button[data-network-action]')) {
    if (networkActionFromButton(button)) markNetworkButton(button, offline);
  }
}

// Offline buttons look disabled but stay clickable: the click meets the guard.
function markNetworkButton(button, offline) {
  button.classList.toggle('offlineBlocked', offline);
  button.setAttribute('aria-disabled', offline ? 'true' : 'false');
  if (offline) button.title = OFFLINE_BUTTON_TITLE;
  else if (button.title === OFFLINE_BUTTON_TITLE) button.removeAttribute('title');
}

function showOfflineMessage(id) {
  const banner = byId('offlineBanner');
  banner.textContent = offlineMessage();
  banner.classList.add('show');
  const target = id ? byId(id) : null;
  if (target) {
    target.textContent = offlineMessage();
    target.classList.add('show');
  }
}

// Every network action awaits this first. A known offline state is not probed
// again here: the 12-second check or a recovery updates it.
async function ensureOnlineUI(id) {
  if (connectivityKnown() && orvantaOnline()) return true;
  if (!connectivityKnown() && (await checkConnectivityNow())) return true;
  showOfflineMessage(id);
  return false;
}

function leadsAway(link) {
  const href = link.getAttribute('href');
  if (!href) return false;
  try {
    const url = new URL(href, location.href);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.origin !== location.origin;
  } catch {
    return false;
  }
}

// Page-wide, before any view's own listener: while known offline, a network
// button or a link to another site does nothing but say why.
function guardOfflineClick(event) {
  if (!knownOffline() || !(event.target instanceof Element)) return;
  const button = event.target.closest('button[data-network-action]');
  const link = event.target.closest('a[href]');
  if ((button && networkActionFromButton(button)) || (link && leadsAway(link))) {
    event.preventDefault();
    event.stopImmediatePropagation();
    showOfflineMessage(button && button.dataset.offlineMessage);
  }
}
