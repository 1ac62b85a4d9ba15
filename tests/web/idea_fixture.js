'use strict';
// The Idea Match tests' fixture state (two open opportunities, one rolling
// past its deadline, and a closed one; people validated now, 31 days ago and
// never, and a disabled one) and the screenshot of the tab's top.

const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const { isoInDays } = h;

const DAY_MS = 24 * 60 * 60 * 1000;
const stampDaysAgo = (n) => new Date(Date.now() - n * DAY_MS).toISOString();
const words = (n) => Array.from({ length: n }, (_, i) => 'quantum' + i).join(' ');

const person = (id, name, expertise, extra = {}) => ({
  id, name, collegeId: 'eng', departmentId: 'ee', enabled: true, research: '', expertise, ...extra,
});

function fixtureState() {
  const opp = (id, title, extra) => ({
    id, title, sponsor: 'National Science Foundation', number: 'NSF 26-' + id.length, status: 'Posted',
    synopsis: 'Quantum sensing and secure communication research.', fullDeadline: isoInDays(40), ...extra,
  });
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true }],
    departments: [{ id: 'ee', collegeId: 'eng', name: 'Electrical Engineering', enabled: true }],
    faculty: [
      person('f-fresh', 'Ada Stone', { status: 'MATCHED', openAlexValidationStatus: 'matched', openAlexValidatedAt: stampDaysAgo(2),
        evidenceConfidence: 81, publicationCount: 2, publications: [{ title: 'Quantum links' }], topics: [{ name: 'Quantum', deleted: true }] }),
      person('f-old', 'Bo Reyes', { status: 'MATCHED', crossrefValidationStatus: 'MATCHED', crossrefValidatedAt: stampDaysAgo(31),
        publications: [{ title: 'Old paper' }] }),
      person('f-none', 'Cy Park', {}, { research: 'Secure radios' }),
      person('f-off', 'Di Lane', {}, { enabled: false }),
    ],
    opportunities: [
      opp('o-open-1', 'Quantum Sensing Frontiers'),
      opp('o-open-2', 'Secure Communication Testbeds', { rolling: true, fullDeadline: isoInDays(-3) }),
      opp('o-closed', 'Past Quantum Call', { fullDeadline: isoInDays(-2) }),
    ],
    lastOpportunityRefresh: new Date().toISOString(),
  };
}

// The top of the tab (a full page of 100 cards is too tall to look at).
async function tabScreenshot(page, name) {
  const dir = path.join(h.buildDir, 'web-screenshots');
  fs.mkdirSync(dir, { recursive: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(dir, name + '.png'), fullPage: true, clip: { x: 0, y: 0, width: 1280, height: 2200 } });
}

module.exports = { fixtureState, tabScreenshot, words };
