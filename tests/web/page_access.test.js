'use strict';
// The whole page by keyboard, for assistive technology and on a phone, in
// Chromium against the built program: dialogs and menus by keys alone, a
// person card opened with Enter, an accessibility-tree scan of every tab for
// controls without a name, the contrast of the texts that were too faint, and
// a 390-pixel window where no tab scrolls sideways however long a word is.
// Screenshots in both themes.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { programPath, startProgram } = require('./program.js');

const skip = !fs.existsSync(programPath) && `no ${programPath}`;

const NOW = new Date().toISOString();
const TABS = ['dashboard', 'opportunities', 'idea-match', 'people', 'funded-projects', 'news', 'sources', 'matching-guide'];
const MORE_TABS = ['sources', 'matching-guide'];
const PACKAGED_DEPTS = ['bae', 'cee', 'che', 'cm', 'cse', 'dmae', 'ece', 'mie', 'news', 'pete'].map((d) => 'qru-eng-' + d);
// One unbroken word far wider than a phone.
const LONG_WORD = 'Pneumonoultramicroscopicsilicovolcanoconiosis'.repeat(6);

const match = (facultyId, name, score) => ({ facultyId, name, collegeId: 'eng', departmentId: 'me', score, confidence: 80 });

function fixtureState() {
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true, builtIn: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true }],
    departments: [{ id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true }],
    faculty: [
      { id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', enabled: true, title: 'Professor',
        research: 'Soft robotics ' + LONG_WORD, expertise: { status: 'VERIFIED', summary: 'Soft actuators.', validatedAt: NOW } },
      { id: 'f2', name: 'Cy Park', collegeId: 'eng', departmentId: 'me', enabled: true, research: 'Power electronics' },
    ],
    deletedCollegeIds: ['qru-eng'],
    deletedDepartmentIds: PACKAGED_DEPTS,
    opportunities: [
      { id: 'o1', title: 'Coral Reef Genomics ' + LONG_WORD, sponsor: 'Foundation ' + LONG_WORD, sourceClass: 'Foundation',
        status: 'Open', url: 'https://example.org/o1', synopsis: LONG_WORD, fullDeadline: h.isoInDays(45),
        nextActionDate: h.isoInDays(45), awardCeiling: 250000, matchScore: 70, teamScore: 60,
        matches: [match('f1', 'Ada Stone', 70)], tags: [LONG_WORD], firstSeen: NOW, lastSeen: NOW },
      { id: 'o2', title: 'Soft Robotics for Field Work', sponsor: 'National Science Foundation', sourceClass: 'Federal',
        status: 'Posted', url: 'https://www.nsf.gov/o2', rolling: true, awardCeiling: 1500000, matchScore: 62,
        matches: [match('f2', 'Cy Park', 62)], firstSeen: NOW, lastSeen: NOW },
    ],
    news: [
      { id: 'n1', title: 'Forecast ' + LONG_WORD, source: 'Grants.gov forecast', category: 'Forecasted opportunity',
        url: 'https://example.org/n1', summary: LONG_WORD, signalStrength: 80, forecasted: true },
    ],
    sources: [
      { id: 's1', name: 'NSF Catalog', class: 'Federal', url: 'https://www.nsf.gov', method: 'Sitemaps', status: 'WARNING',
        message: 'Reachable, ' + LONG_WORD, lastChecked: NOW, lastSuccess: NOW },
      { id: 's2', name: 'Grants.gov', class: 'Federal', url: 'https://www.grants.gov', method: 'JSON API', status: 'ERROR',
        message: 'Timed out', needsRetry: true, lastChecked: NOW },
    ],
    opportunityRefreshStatus: 'PARTIAL',
    opportunityRefreshFailedSources: ['s2'],
    fundedProjects: [
      { id: 'p1', title: 'Soft actuators ' + LONG_WORD, sponsor: 'National Science Foundation', agency: 'NSF', source: 'NSF awards (fixture)',
        institutionId: 'qru', awardNumber: '2400001', awardAmount: 450000, startDate: '2023-07-01', endDate: '2099-06-30', status: 'Active',
        faculty: [{ facultyId: 'f1', facultyName: 'Ada Stone', role: 'PI', confidence: 90 }] },
    ],
    fundedProjectSources: [{ id: 'nsf-awards', name: 'NSF Awards', status: 'OK', lastChecked: NOW, lastSuccess: NOW }],
    lastOpportunityRefresh: NOW,
    lastExpertiseRefresh: NOW,
    lastFundedProjectRefresh: NOW,
    lastScoringRun: NOW,
    matchingStatus: 'Current — every enabled person was scored against every open opportunity in the last pass',
  };
}

async function showTab(page, tab) {
  if (MORE_TABS.includes(tab)) await page.click('#navMoreBtn');
  await page.click(`nav.nav [data-tab="${tab}"]`);
  await page.waitForFunction((id) => activeTabID() === id, tab);
}

const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return { id: a.id, text: a.textContent.trim().slice(0, 40), inModal: Boolean(a.closest('#modal')) };
  });

// The controls of the accessibility tree that have no name: [role, tag#id.class].
async function unnamedControls(page) {
  const cdp = await page.context().newCDPSession(page);
  const roles = new Set(['button', 'checkbox', 'combobox', 'link', 'listbox', 'menuitem', 'menuitemcheckbox', 'radio',
    'searchbox', 'slider', 'spinbutton', 'switch', 'textbox', 'tab']);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const out = [];
  for (const n of nodes) {
    if (n.ignored || !roles.has(n.role && n.role.value) || String((n.name && n.name.value) || '').trim()) continue;
    const { node } = await cdp.send('DOM.describeNode', { backendNodeId: n.backendDOMNodeId });
    const attrs = {};
    for (let i = 0; i < (node.attributes || []).length; i += 2) attrs[node.attributes[i]] = node.attributes[i + 1];
    out.push(`${n.role.value} ${node.localName}#${attrs.id || ''}.${attrs.class || ''}`);
  }
  await cdp.detach();
  return out;
}

// The WCAG contrast ratio of an element's text against what lies behind it
// (its own and its ancestors' background colours, blended).
function contrastOf(selector) {
  const node = document.querySelector(selector);
  if (!node) return null;
  const parse = (c) => {
    const m = c.match(/rgba?\(([^)]+)\)/);
    const [r, g, b, a = 1] = m ? m[1].split(/[,\s/]+/).filter(Boolean).map(Number) : [0, 0, 0, 0];
    return { r, g, b, a };
  };
  const layers = [];
  for (let n = node; n; n = n.parentElement) {
    const c = parse(getComputedStyle(n).backgroundColor);
    if (c.a > 0) layers.push(c);
    if (c.a >= 1) break;
  }
  let bg = { r: 255, g: 255, b: 255 };
  for (const c of layers.reverse()) bg = { r: c.r * c.a + bg.r * (1 - c.a), g: c.g * c.a + bg.g * (1 - c.a), b: c.b * c.a + bg.b * (1 - c.a) };
  const fgRaw = parse(getComputedStyle(node).color);
  const fg = { r: fgRaw.r * fgRaw.a + bg.r * (1 - fgRaw.a), g: fgRaw.g * fgRaw.a + bg.g * (1 - fgRaw.a), b: fgRaw.b * fgRaw.a + bg.b * (1 - fgRaw.a) };
  const lum = ({ r, g, b }) => {
    const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const [hi, lo] = [lum(fg), lum(bg)].sort((x, y) => y - x);
  return Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100;
}

// Visible elements of the shown tab that reach past the window's right edge
// (an element inside a box that scrolls sideways within the window, such as
// the row of tabs, is cut there and counts as inside).
function overflowingElements() {
  const width = document.documentElement.clientWidth;
  const cutInside = (node) => {
    for (let a = node.parentElement; a; a = a.parentElement) {
      if (getComputedStyle(a).overflowX !== 'visible') return a.getBoundingClientRect().right <= width + 1;
    }
    return false;
  };
  const out = [];
  for (const node of document.querySelectorAll('header.top *, section.tab.active *')) {
    const box = node.getBoundingClientRect();
    if (box.width && box.right > width + 1 && !cutInside(node)) out.push(`${node.tagName.toLowerCase()}#${node.id}.${node.className} ${Math.round(box.right)}`);
  }
  return out.slice(0, 5);
}

test('the page by keyboard, for assistive technology and on a phone', { skip }, async (t) => {
  const program = await startProgram({ state: fixtureState() });
  const browser = await h.launchBrowser();
  t.after(async () => {
    await browser.close();
    await program.stop();
  });
  const { page, errors } = await h.openLocalPage(browser);
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.opportunities || []).length === 2);

  await t.test('menus and the readiness popover open with Enter and close on Escape', async () => {
    for (const [button, menu] of [['#themeMenuBtn', '#themeMenu'], ['#navMoreBtn', '#navMoreMenu'], ['#navReadinessBtn', '#navReadinessPopover']]) {
      await page.focus(button);
      await page.keyboard.press('Enter');
      await h.eventually(() => page.$eval(menu, (m) => m.classList.contains('show')), true, { what: menu });
      await h.eventually(() => page.getAttribute(button, 'aria-expanded'), 'true', { what: button });
      await page.keyboard.press('Tab');
      await page.keyboard.press('Escape');
      await h.eventually(() => page.$eval(menu, (m) => m.classList.contains('show')), false, { what: menu });
      await h.eventually(() => page.getAttribute(button, 'aria-expanded'), 'false', { what: button });
    }
    // Focus that was inside the More menu goes back to its button.
    await page.focus('#navMoreBtn');
    await page.keyboard.press('Enter');
    await page.focus('#navMoreMenu [data-tab="sources"]');
    await page.keyboard.press('Escape');
    assert.equal((await focused(page)).id, 'navMoreBtn');
    // A hierarchy picker closes too.
    await showTab(page, 'opportunities');
    await page.focus('#institutionFilterButton');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#institutionFilterMenu.show');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Escape');
    await h.eventually(() => page.$eval('#institutionFilterMenu', (m) => m.classList.contains('show')), false);
    assert.equal((await focused(page)).id, 'institutionFilterButton');
  });

  await t.test('a dialog opened and closed by keyboard keeps the focus inside', async () => {
    const opener = page.locator('#opplist [data-opp-action="open"]').first();
    await opener.focus();
    await page.keyboard.press('Enter');
    await page.waitForSelector('#modal.show');
    await h.eventually(() => page.evaluate(() => document.activeElement.classList.contains('modalbox')), true);
    await h.eventuallyMatches(() => page.getAttribute('.modalbox', 'aria-label'), /Coral Reef Genomics/);
    await h.eventually(() => page.getAttribute('.modalbox', 'role'), 'dialog');
    const controls = await page.evaluate(() => modalFocusables().length);
    for (let i = 0; i < controls + 2; i++) {
      await page.keyboard.press('Tab');
      assert.equal((await focused(page)).inModal, true, 'Tab ' + i);
    }
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Shift+Tab');
      assert.equal((await focused(page)).inModal, true, 'Shift+Tab ' + i);
    }
    await h.saveScreenshot(page, 'access-dialog-light');
    await page.keyboard.press('Escape');
    await h.eventually(() => page.$eval('#modal', (m) => m.classList.contains('show')), false);
    assert.equal((await focused(page)).text, 'Details & teams');
  });

  await t.test('a person card opens with Enter and Space', async () => {
    await showTab(page, 'people');
    for (const key of ['Enter', ' ']) {
      await page.focus('.rosterCard[data-roster-open="f1"] .rosterCardName');
      await page.keyboard.press(key);
      await page.waitForSelector('#modal.show [data-person-window="f1"]');
      await page.keyboard.press('Escape');
      assert.equal((await focused(page)).text, 'Ada Stone');
    }
  });

  await t.test('every control of every tab has an accessible name', async () => {
    const found = {};
    for (const tab of TABS) {
      await showTab(page, tab);
      const unnamed = await unnamedControls(page);
      if (unnamed.length) found[tab] = unnamed;
    }
    // The workbook half of Funded Projects.
    await showTab(page, 'funded-projects');
    await page.click('#fundingViewSPA');
    const unnamed = await unnamedControls(page);
    if (unnamed.length) found['funded-projects spa'] = unnamed;
    await page.click('#fundingViewSponsor');
    assert.deepEqual(found, {});
  });

  await t.test('the faint texts reach 4.5:1 in both themes', async () => {
    await showTab(page, 'dashboard');
    // The Matching status tile is body text, not a big number.
    await showTab(page, 'people');
    const tile = await page.$eval('#expertiseAudit .stat:nth-child(5) b', (b) => [b.className, parseFloat(getComputedStyle(b).fontSize)]);
    assert.deepEqual(tile, ['statText', 14]);
    for (const theme of ['light', 'dark']) {
      await page.evaluate((th) => applyTheme(th, false), theme);
      await page.evaluate(() => openFaculty('f1'));
      const deleteButton = '#modal [data-person-action="delete"]';
      const ratios = { delete: await page.evaluate(contrastOf, deleteButton) };
      await h.saveScreenshot(page, `access-person-${theme}`);
      await page.evaluate(() => closeModal());
      await showTab(page, 'opportunities');
      ratios.amberSummary = await page.evaluate(contrastOf, '#opportunityRefreshSummary.fail');
      ratios.amberTime = await page.evaluate(contrastOf, '#lastOpportunityActionRefresh.partial');
      await showTab(page, 'sources');
      ratios.warningWord = await page.evaluate(contrastOf, '#sourceGrid .WARNING');
      ratios.failedSource = await page.evaluate(contrastOf, '#sourceGrid .amberText');
      await showTab(page, 'dashboard');
      await page.evaluate(() => showOfflineMessage());
      ratios.threshold = await page.evaluate(contrastOf, '#strongMatchValue');
      ratios.offline = await page.evaluate(contrastOf, '#offlineBanner');
      await h.saveScreenshot(page, `access-dashboard-${theme}`);
      await page.evaluate(() => renderConnectivity());
      for (const [what, ratio] of Object.entries(ratios)) assert.ok(ratio >= 4.5, `${theme} ${what}: ${ratio}`);
    }
    await page.evaluate(() => applyTheme('light', false));
  });

  await t.test('at phone width no tab scrolls sideways and the header lets the page scroll', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    for (const theme of ['light', 'dark']) {
      await page.evaluate((th) => applyTheme(th, false), theme);
      for (const tab of TABS) {
        await showTab(page, tab);
        const wide = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.deepEqual([wide, await page.evaluate(overflowingElements)], [0, []], `${theme} ${tab}`);
        // What a phone shows of the tab, and further down, among its cards.
        await h.saveScreenshot(page, `access-phone-${tab}-${theme}`, { fullPage: false });
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight / 2));
        await h.saveScreenshot(page, `access-phone-${tab}-${theme}-lower`, { fullPage: false });
        await page.evaluate(() => window.scrollTo(0, 0));
      }
    }
    // Scrolled down, the header no longer covers the screen.
    await page.evaluate(() => window.scrollTo(0, 600));
    const headerBottom = await page.$eval('header.top', (x) => x.getBoundingClientRect().bottom);
    assert.ok(headerBottom <= 0.15 * 844, 'header bottom at ' + headerBottom);
    await page.evaluate(() => applyTheme('light', false));
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  assert.deepEqual(errors, []);
});
