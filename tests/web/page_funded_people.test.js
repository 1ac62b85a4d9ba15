'use strict';
// The people of the funded-project editor in Chromium against the built
// program, over a table of awards: links to roster people, to a person
// deleted from the roster, to people of another institution (one on the
// roster, one never loaded), co-PIs only, and no people at all. Whatever the
// user changes, every link the change did not touch is stored as it was,
// byte for byte; people the lists cannot show are kept until removed.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');
const { fakeWorldPath, programPath, startWorldSession } = require('./program.js');

const missing = [programPath, fakeWorldPath].find((p) => !fs.existsSync(p));
const skip = missing && `no ${missing}`;

const link = (facultyId, facultyName, role, confidence, matchBasis, extra = {}) =>
  ({ facultyId, facultyName, role, confidence, matchBasis, ...extra });

// Award id → its links. "gone" was deleted from the roster; "left" works at
// another institution and was never loaded; f3 is on the roster at another
// institution.
const AWARDS = {
  roster: [link('f1', 'Ada Stone', 'PI', 90, 'Roster'), link('f2', 'Cy Park', 'Co-PI', 85, 'NSF co-PI')],
  deleted: [link('gone', 'Gail Gone', 'PI', 97, 'NSF PI match', { sourcePersonId: 'nsf-77' }), link('f1', 'Ada Stone', 'Co-PI', 80, 'Roster')],
  elsewhere: [link('f3', 'Bo Bay', 'PI', 95, 'NSF PI'), link('left', 'Lee Left', 'Co-PI', 60, 'NSF co-PI'),
    link('f1', 'Ada Stone', 'Co-Investigator', 70, 'Roster')],
  'co-pis': [link('f1', 'Ada Stone', 'Co-PI', 88, 'NIH'), link('f2', 'Cy Park', 'co-investigator', 0, '')],
  'kept-only': [link('gone', 'Gail Gone', 'PI', 97, 'NSF PI match'), link('left', 'Lee Left', 'Co-PI', 60, 'NIH')],
  none: [],
};

function fixtureState() {
  return {
    version: '2.2.86',
    institutions: [{ id: 'qru', name: 'QRU', enabled: true }, { id: 'bay', name: 'Bayside University', enabled: true, manual: true }],
    colleges: [{ id: 'eng', institutionId: 'qru', name: 'College of Engineering', enabled: true },
      { id: 'sea', institutionId: 'bay', name: 'College of the Sea', enabled: true, manual: true }],
    departments: [{ id: 'me', collegeId: 'eng', name: 'Mechanical Engineering', enabled: true },
      { id: 'waves', collegeId: 'sea', name: 'Waves', enabled: true, manual: true }],
    faculty: [
      { id: 'f1', name: 'Ada Stone', collegeId: 'eng', departmentId: 'me', enabled: true },
      { id: 'f2', name: 'Cy Park', collegeId: 'eng', departmentId: 'me', enabled: true },
      { id: 'f3', name: 'Bo Bay', collegeId: 'sea', departmentId: 'waves', enabled: true },
      { id: 'f4', name: 'Di New', collegeId: 'eng', departmentId: 'me', enabled: true },
    ],
    deletedFacultyKeys: ['email:gail@qru.example'],
    fundedProjects: Object.entries(AWARDS).map(([id, faculty], i) => ({
      id, title: 'Award ' + id, sponsor: 'National Science Foundation', source: 'NSF awards (fixture)',
      institutionId: 'qru', awardNumber: String(2500001 + i), status: 'Active', manual: true, faculty,
    })),
  };
}

async function storedAward(program, id) {
  const reply = await (await fetch(program.url + '/api/state', { cache: 'no-store' })).json();
  return reply.state.fundedProjects.find((p) => p.id === id);
}

async function storedLinks(program, id) {
  return ((await storedAward(program, id)).faculty || []).map((l) => JSON.stringify(l));
}

const userLink = (facultyId, facultyName, role) =>
  JSON.stringify({ facultyId, facultyName, role, confidence: 100, matchBasis: 'User verified' });

// The program over the fixture, and a page showing its Funded Projects tab.
async function openFundedProjects(t) {
  const { program, browser } = await startWorldSession(t, { state: fixtureState() });
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.fundedProjects || []).length > 0);
  await page.click('button[data-tab="funded-projects"]');
  return { program, browser, page, errors, dialogs };
}

test('the funded-project editor keeps every link a change did not touch', { skip }, async (t) => {
  const { program, page, errors, dialogs } = await openFundedProjects(t);

  async function openEditor(id) {
    await page.evaluate(() => closeModal());
    await page.evaluate((id) => openFundedProjectEditor(id), id);
    await page.waitForSelector(`#modal.show [data-fund-editor="${id}"]`);
  }
  const chosen = (list) => page.$eval('#fp_' + list, (s) => Array.from(s.selectedOptions, (o) => o.value));
  // Saves and gives the links stored afterwards, once the page has them too.
  async function save(id) {
    await page.click('[data-fund-save]');
    await page.waitForFunction(() => !document.querySelector('#modal.show'));
    const links = await storedLinks(program, id);
    await page.waitForFunction(([id, want]) =>
      JSON.stringify((globalThis.DATA.state.fundedProjects.find((p) => p.id === id).faculty || []).map((l) => JSON.stringify(l))) === want,
    [id, JSON.stringify(links)]);
    return links;
  }

  for (const id of Object.keys(AWARDS)) {
    await t.test(id, async () => {
      const kept = AWARDS[id].filter((l) => !['f1', 'f2', 'f3', 'f4'].includes(l.facultyId));
      let before = await storedLinks(program, id);
      dialogs.length = 0;

      // The people the lists cannot show, with name and role.
      await openEditor(id);
      assert.deepEqual(await page.$$eval('.fundKeptName', (ns) => ns.map((n) => n.textContent)),
        kept.map((l) => l.facultyName + ' · ' + l.role));
      if (id === 'deleted') await h.saveScreenshot(page, 'funded-editor-kept-people', { fullPage: false });

      // Another field only: the links stay whole; only an award without
      // anyone asks whether to save it so.
      await page.fill('#fp_title', 'Renamed ' + id);
      assert.deepEqual(await save(id), before);
      assert.deepEqual(dialogs, id === 'none' ? ['No faculty are assigned to this project. Save it anyway?'] : []);
      dialogs.length = 0;

      // A co-investigator added: appended, the others untouched.
      await openEditor(id);
      await page.selectOption('#fp_copis', [...(await chosen('copis')), 'f4']);
      const added = await save(id);
      assert.deepEqual(added, [...before, userLink('f4', 'Di New', 'Co-PI')]);
      before = added;

      // The first roster person moved to the other list: that link takes the
      // new role, in its place; the others stay.
      const at = AWARDS[id].findIndex((l) => ['f1', 'f2', 'f3'].includes(l.facultyId));
      if (at >= 0) {
        const { facultyId, facultyName, role } = AWARDS[id][at];
        await openEditor(id);
        const [from, to] = /^pi$/i.test(role) ? ['pis', 'copis'] : ['copis', 'pis'];
        await page.selectOption('#fp_' + from, (await chosen(from)).filter((x) => x !== facultyId));
        await page.selectOption('#fp_' + to, [...(await chosen(to)), facultyId]);
        const moved = await save(id);
        const want = [...before];
        want[at] = userLink(facultyId, facultyName, to === 'pis' ? 'PI' : 'Co-PI');
        assert.deepEqual(moved, want);
        before = moved;
      }

      // A kept person removed by the explicit action; Keep takes it back
      // before the save, the second time it goes.
      if (kept.length) {
        await openEditor(id);
        const item = page.locator('[data-kept-link]').first();
        await item.locator('button').click();
        await h.eventually(() => item.locator('.fundKeptMark').textContent(), 'removed when you save');
        await item.locator('button').click();
        await h.eventually(() => item.locator('button').textContent(), 'Remove');
        await item.locator('button').click();
        const removed = await save(id);
        assert.deepEqual(removed, before.filter((l) => l !== JSON.stringify(kept[0])));
      }
      assert.deepEqual(dialogs, []);
    });
  }

  assert.deepEqual(errors, []);
});

// A person added in the editor is deleted from the roster in a second tab
// before the first tab saves: the program refuses the save naming the person,
// and the editor stays open with everything the user entered, so that the
// user can take that person out and save the rest.
test('a save naming a person deleted in another tab is refused where the user looks', { skip }, async (t) => {
  const { program, browser, page, errors, dialogs } = await openFundedProjects(t);
  const before = await storedLinks(program, 'roster');

  await page.evaluate(() => openFundedProjectEditor('roster'));
  await page.waitForSelector('#modal.show [data-fund-editor="roster"]');
  await page.selectOption('#fp_copis', ['f2', 'f4']);
  await page.fill('#fp_notes', 'Di joined in year two.');

  const other = await browser.context.newPage();
  await other.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
  const otherWatch = h.watchPage(other);
  await other.goto(program.url + '/');
  await other.waitForFunction(() => (globalThis.DATA.state?.faculty || []).length > 0);
  await other.evaluate(() => deleteFaculty('f4'));
  await h.waitFor(async () => {
    const reply = await (await fetch(program.url + '/api/state', { cache: 'no-store' })).json();
    return !reply.state.faculty.some((f) => f.id === 'f4');
  }, { what: 'Di New deleted' });
  assert.deepEqual(otherWatch.dialogs, ['Delete Di New from ORVANTA? This removal will persist in the local roster.']);
  await other.close();

  const refusal = 'faculty[2]: no person "f4" (Di New) on the roster; reload the page';
  dialogs.length = 0;
  await page.click('[data-fund-save]');
  await h.waitFor(() => dialogs.length > 0, { what: 'the save alert' });
  assert.deepEqual(dialogs, ['Could not save the project: ' + refusal]);
  await h.eventually(() => page.textContent('#fp_saveRefusal'), 'Not saved: ' + refusal);
  assert.ok(await page.isVisible('#fp_saveRefusal'));
  assert.ok(await page.$('#modal.show .fundEditor'), 'the editor stays open');
  assert.equal(await page.inputValue('#fp_notes'), 'Di joined in year two.');
  assert.deepEqual(await page.$eval('#fp_copis', (s) => Array.from(s.selectedOptions, (o) => o.value)), ['f2', 'f4']);
  assert.deepEqual(await storedLinks(program, 'roster'), before, 'nothing changed');
  await h.saveScreenshot(page, 'funded-editor-person-deleted-elsewhere', { fullPage: false });

  // Taking that person out saves the rest.
  dialogs.length = 0;
  await page.selectOption('#fp_copis', ['f2']);
  await page.click('[data-fund-save]');
  await page.waitForFunction(() => !document.querySelector('#modal.show'));
  assert.deepEqual(await storedLinks(program, 'roster'), before);
  const reply = await (await fetch(program.url + '/api/state', { cache: 'no-store' })).json();
  assert.equal(reply.state.fundedProjects.find((p) => p.id === 'roster').notes, 'Di joined in year two.');
  assert.deepEqual(dialogs, []);
  assert.deepEqual(errors, []);
  assert.deepEqual(otherWatch.errors, []);
});

// The editor of an award is open in the first tab; a second tab deletes one
// of its people; the first tab reads the state again (its focus recovery, or
// the idle reload). The user then takes that person out, moves her to the
// other list, or changes only the notes: the program stores exactly that,
// every other link byte for byte, and Save closes the editor only once it is
// stored.
const REREAD_ACTIONS = ['remove', 'role', 'notes'];
const REREADS = { focus: () => window.dispatchEvent(new Event('focus')), idle: () => idleReload() };

function rereadFixture() {
  const state = fixtureState();
  const cases = REREAD_ACTIONS.flatMap((action) => Object.keys(REREADS).map((reread) => `${action}-${reread}`));
  state.faculty.push(...cases.map((c, i) => ({ id: 'p-' + c, name: 'Gail Case' + i, collegeId: 'eng', departmentId: 'me', enabled: true })));
  state.fundedProjects = cases.map((c, i) => ({
    id: 'award-' + c, title: 'Award ' + c, sponsor: 'National Science Foundation', source: 'NSF awards (fixture)',
    institutionId: 'qru', awardNumber: String(2600001 + i), status: 'Active', manual: true,
    faculty: [link('f1', 'Ada Stone', 'PI', 90, 'Roster'), link('p-' + c, 'Gail Case' + i, 'Co-PI', 85, 'NSF co-PI', { sourcePersonId: 'nsf-' + i }),
      link('left', 'Lee Left', 'Co-PI', 60, 'NSF co-PI')],
  }));
  return { state, cases };
}

test('the editor keeps what the user did when the page reads the state again under it', { skip }, async (t) => {
  const { state, cases } = rereadFixture();
  const { program, browser } = await startWorldSession(t, { state });
  const { page, errors, dialogs } = await h.openLocalPage(browser);
  await page.goto(program.url + '/');
  await page.waitForFunction(() => (globalThis.DATA.state?.fundedProjects || []).length > 0);
  await page.click('button[data-tab="funded-projects"]');
  const other = { page: await browser.context.newPage() };
  await other.page.route((u) => u.hostname !== '127.0.0.1', (route) => route.abort());
  Object.assign(other, h.watchPage(other.page));
  await other.page.goto(program.url + '/');
  await other.page.waitForFunction(() => (globalThis.DATA.state?.faculty || []).length > 0);
  const chosen = (list) => page.$eval('#fp_' + list, (s) => Array.from(s.selectedOptions, (o) => o.value));

  for (const c of cases) {
    await t.test(c, async () => {
      const [action, reread] = c.split('-');
      const award = 'award-' + c, person = 'p-' + c;
      const before = await storedLinks(program, award);
      const name = JSON.parse(before[1]).facultyName;
      await page.evaluate((id) => openFundedProjectEditor(id), award);
      await page.waitForSelector(`#modal.show [data-fund-editor="${award}"]`);

      await other.page.evaluate((id) => { deleteFaculty(id); }, person);
      await h.waitFor(async () => !(await (await fetch(program.url + '/api/state', { cache: 'no-store' })).json())
        .state.faculty.some((f) => f.id === person), { what: name + ' deleted' });
      await page.evaluate(REREADS[reread]);
      await page.waitForFunction((id) => !facMap[id], person);

      // The editor still shows her where the award has her, and says she left the roster.
      assert.ok(await page.$(`#modal.show [data-fund-editor="${award}"]`), 'the editor stays open');
      assert.deepEqual(await chosen('copis'), [person]);
      await h.eventuallyMatches(() => page.textContent('#fp_changedElsewhere'), new RegExp('No longer on the roster: ' + name + '\\.'));
      if (c === 'role-focus') await h.saveScreenshot(page, 'funded-editor-reread-person-deleted', { fullPage: false });

      let want = before;
      if (action === 'remove') {
        await page.selectOption('#fp_copis', []);
        want = before.filter((l, i) => i !== 1);
      } else if (action === 'role') {
        await page.selectOption('#fp_copis', []);
        await page.selectOption('#fp_pis', ['f1', person]);
        want = [before[0], userLink(person, name, 'PI'), before[2]];
      } else {
        await page.fill('#fp_notes', 'Checked against the award letter.');
      }
      dialogs.length = 0;
      await page.click('[data-fund-save]');
      await page.waitForFunction(() => !document.querySelector('#modal.show'));
      assert.deepEqual(await storedLinks(program, award), want);
      assert.equal((await storedAward(program, award)).notes || '', action === 'notes' ? 'Checked against the award letter.' : '');
      assert.deepEqual(dialogs, []);
    });
  }

  // The other tab takes someone off the award itself: the editor says the
  // award changed; a change of the notes only keeps the other tab's people.
  await t.test('the award edited in the other tab', async () => {
    const award = 'award-notes-idle';
    await page.evaluate((id) => openFundedProjectEditor(id), award);
    await page.waitForSelector(`#modal.show [data-fund-editor="${award}"]`);
    const reply = await fetch(program.url + '/api/funded-project', {
      method: 'PUT', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: award, faculty: [{ facultyId: 'f1', role: 'PI' }] }),
    });
    assert.equal(reply.status, 200);
    const after = await storedLinks(program, award);
    await page.evaluate(REREADS.focus);
    await h.eventuallyMatches(() => page.textContent('#fp_changedElsewhere'), /^The people of this award changed since you opened it\./);
    await page.fill('#fp_notes', 'Second look.');
    await page.click('[data-fund-save]');
    await page.waitForFunction(() => !document.querySelector('#modal.show'));
    assert.deepEqual(await storedLinks(program, award), after);
    assert.equal((await storedAward(program, award)).notes, 'Second look.');
  });
  assert.deepEqual(errors, []);
  assert.deepEqual(other.errors, []);
});

// A Save whose answer comes after the user closed the editor and opened
// another dialog: the answer leaves that dialog open; a refusal that comes so
// late still says the award was not saved.
test('a late answer to Save closes only its own editor', { skip }, async (t) => {
  const { program, page, errors, dialogs } = await openFundedProjects(t);
  const held = [];
  await page.route('**/api/funded-project', (route) => held.push(route));
  const release = async (answer) => {
    await h.waitFor(() => held.length > 0, { what: 'the held save' });
    await answer(held.shift());
  };

  for (const [what, answer, alerts] of [
    ['stored', (route) => route.continue(), []],
    ['refused', (route) => route.fulfill({ status: 500, contentType: 'text/plain', body: 'save state: disk full\n' }),
      ['Could not save the project: save state: disk full']],
  ]) {
    await t.test(what, async () => {
      dialogs.length = 0;
      await page.evaluate(() => openFundedProjectEditor('roster'));
      await page.waitForSelector('#modal.show [data-fund-editor="roster"]');
      await page.fill('#fp_notes', 'Late ' + what);
      await page.click('[data-fund-save]');
      await page.keyboard.press('Escape');
      await page.evaluate(() => openFundedProjectEditor('co-pis'));
      await page.waitForSelector('#modal.show [data-fund-editor="co-pis"]');
      await release(answer);
      if (what === 'stored') await page.waitForFunction(() => fundedProjectById('roster').notes === 'Late stored');
      else await h.waitFor(() => dialogs.length > 0, { what: 'the late refusal' });
      assert.ok(await page.$('#modal.show [data-fund-editor="co-pis"]'), 'the other editor stays open');
      assert.deepEqual(dialogs, alerts);
      assert.equal(await page.isVisible('#fp_saveRefusal'), false);
      await page.evaluate(() => closeModal());
    });
  }
  await page.unroute('**/api/funded-project');
  assert.deepEqual(errors, []);
});
