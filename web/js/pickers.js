// The shared form controls: the option lists of the Opportunities tab and of
// the Faculty tab's administration forms, the institution and department
// pickers (also serving fundInst and fundDept of the Funded Projects tab), and
// the hierarchy labels. HOME_INSTITUTION_ID comes from funding_records.js.

const PICKER_MENUS = { institutionFilter: 'institutionFilterMenu', deptFilter: 'deptFilterMenu', fundInst: 'fundInstMenu', fundDept: 'fundDeptMenu' };
const PICKER_BUTTONS = { institutionFilter: 'institutionFilterButton', deptFilter: 'deptFilterButton', fundInst: 'fundInstButton', fundDept: 'fundDeptButton' };
// Lists that already received their default institution in this page's life.
const DEFAULTED_PICKERS = new Set();
const HIERARCHY_COLLATOR = new Intl.Collator();

// The key that makes "The QRU" and "qru" one institution.
function institutionKey(i) {
  const key = String(i.name || '')
    .toLowerCase()
    .replace(/^the\s+/, '')
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
  return key || String(i.id || '');
}

// Home institution first, the rest by name; later duplicates by key dropped.
function hierarchyFilterInstitutions(institutions = clientState().institutions) {
  const list = (institutions || []).filter(Boolean);
  const home = list.filter((i) => i.id === HOME_INSTITUTION_ID);
  const rest = list.filter((i) => i.id !== HOME_INSTITUTION_ID).sort((a, b) => HIERARCHY_COLLATOR.compare(a.name || '', b.name || ''));
  const seen = new Set();
  return [...home, ...rest].filter((i) => {
    const key = institutionKey(i);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

function institutionName(id) {
  const i = institutionMap[id];
  return i ? String(i.name || '') : '';
}

function prefixedLabel(institutionId, name) {
  const inst = institutionName(institutionId);
  return inst ? inst + ' · ' + (name || '') : name || '';
}

function hierarchyCollegeLabel(c) {
  return prefixedLabel(c && c.institutionId, c && c.name);
}

function departmentInstitutionId(d) {
  const college = d && collegeMap[d.collegeId];
  return (d && d.institutionId) || (college && college.institutionId) || '';
}

function departmentLabel(d) {
  return prefixedLabel(departmentInstitutionId(d), d && d.name);
}

function institutionIdForFacultyId(id) {
  const f = facMap[id];
  const college = f && collegeMap[f.collegeId];
  return (college && college.institutionId) || '';
}

function institutionIdForMatch(m) {
  return m ? institutionIdForFacultyId(m.facultyId) : '';
}

// Fills a <select> with [value, text] pairs, keeping the chosen values that
// are still listed.
function fillSelect(id, pairs, keep) {
  const node = byId(id);
  if (!node) return;
  const wanted = new Set((keep === undefined ? (node.multiple ? selectedMulti(id) : [node.value]) : keep).map(String));
  setChildren(node, pairs.map(([value, text]) => el('option', { value, selected: wanted.has(String(value)) }, text)));
  if (!node.multiple && !wanted.has(node.value)) node.value = pairs.length ? pairs[0][0] : '';
}

function distinctSorted(values, compare) {
  return Array.from(new Set(values.filter((v) => v !== undefined && v !== null && String(v) !== ''))).sort(compare);
}

function byCharacterCodes(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

function populateInstitutionFilter(id = 'institutionFilter') {
  const node = byId(id);
  if (!node) return;
  fillSelect(id, hierarchyFilterInstitutions().map((i) => [i.id, i.name || i.id]));
  selectDefaultInstitution(id);
  renderHierarchyPicker(id);
}

// Once per page life of the list: with nothing selected, the first enabled
// institution in picker order, else the first.
function selectDefaultInstitution(id = 'institutionFilter') {
  const node = byId(id);
  if (!node || DEFAULTED_PICKERS.has(id)) return;
  if (!node.options.length && !(clientState().institutions || []).length) return;
  DEFAULTED_PICKERS.add(id);
  if (selectedMulti(id).length) return;
  const list = hierarchyFilterInstitutions();
  const choice = list.find((i) => i.enabled !== false) || list[0];
  if (choice) restoreMulti(id, [choice.id]);
}

function collegesInScope(institutionIds) {
  const wanted = new Set(institutionIds);
  return (clientState().colleges || [])
    .filter((c) => !wanted.size || wanted.has(c.institutionId))
    .sort((a, b) => HIERARCHY_COLLATOR.compare(institutionName(a.institutionId) + ' ' + (a.name || ''),
      institutionName(b.institutionId) + ' ' + (b.name || '')));
}

// The lists default to the Opportunities tab's; the Funded tab passes its own.
function populateCollegeFilter(instID = 'institutionFilter', collegeID = 'collegeFilter') {
  const institutions = selectedMulti(instID);
  const several = institutions.length > 1;
  const pairs = collegesInScope(institutions).map((c) => [c.id, several ? hierarchyCollegeLabel(c) : c.name || c.id]);
  fillSelect(collegeID, [['', 'All colleges'], ...pairs]);
}

function populateDeptFilter(instID = 'institutionFilter', collegeID = 'collegeFilter', deptID = 'deptFilter') {
  const institutions = new Set(selectedMulti(instID));
  const college = selected(null, collegeID);
  const several = institutions.size > 1;
  const depts = (clientState().departments || [])
    .filter((d) => (!college || d.collegeId === college) && (!institutions.size || institutions.has(departmentInstitutionId(d))))
    .sort((a, b) => HIERARCHY_COLLATOR.compare(departmentLabel(a), departmentLabel(b)));
  fillSelect(deptID, depts.map((d) => [d.id, several ? departmentLabel(d) : d.name || d.id]));
  renderHierarchyPicker(deptID);
}

function pickerKind(id) {
  return id === 'institutionFilter' || id === 'fundInst' ? 'institution' : 'department';
}

function hierarchyPickerLabel(id) {
  return 'All ' + pickerKind(id) + 's';
}

function hierarchyPickerSummary(id) {
  const node = byId(id);
  const chosen = node ? Array.from(node.options).filter((o) => o.selected && o.value !== '') : [];
  if (!chosen.length) return hierarchyPickerLabel(id);
  if (chosen.length === 1) return chosen[0].textContent;
  return chosen[0].textContent + ' + ' + (chosen.length - 1) + ' more';
}

// The focused item of a menu as a selector that finds it again after a redraw.
function focusedPickerItem(menu) {
  const active = document.activeElement;
  if (!menu.contains(active) || !active.dataset) return null;
  if (active.dataset.pickerValue !== undefined) return '[data-picker-value="' + CSS.escape(active.dataset.pickerValue) + '"]';
  if (active.dataset.pickerAll !== undefined) return '[data-picker-all="' + active.dataset.pickerAll + '"]';
  return null;
}

function renderHierarchyPicker(id) {
  const node = byId(id);
  const menu = byId(PICKER_MENUS[id]);
  const button = byId(PICKER_BUTTONS[id]);
  if (button) button.textContent = hierarchyPickerSummary(id);
  if (!node || !menu) return;
  const focused = focusedPickerItem(menu);
  setChildren(
    menu,
    el('div', { class: 'pickerMenuActions', role: 'none' },
      el('button', { type: 'button', role: 'menuitem', data: { pickerAll: 'none', pickerList: id } }, hierarchyPickerLabel(id)),
      el('button', { type: 'button', role: 'menuitem', data: { pickerAll: 'all', pickerList: id } }, 'Select all')),
    Array.from(node.options).map((o) =>
      el('button', { type: 'button', class: 'pickerChoice' + (o.selected ? ' selected' : ''), role: 'menuitemcheckbox',
        'aria-checked': o.selected ? 'true' : 'false', data: { pickerValue: o.value, pickerList: id } },
        el('span', { class: 'pickerBox' }, o.selected ? '✓' : ''), o.textContent))
  );
  // A choice made from the keyboard keeps the focus on its item.
  const again = focused && menu.querySelector(focused);
  if (again) again.focus();
}

function closeHierarchyPickers(except) {
  for (const [id, menuID] of Object.entries(PICKER_MENUS)) {
    if (id === except || !byId(menuID)) continue;
    byId(menuID).classList.remove('show');
    if (byId(PICKER_BUTTONS[id])) byId(PICKER_BUTTONS[id]).setAttribute('aria-expanded', 'false');
  }
}

// Escape: closes the open picker; focus that was inside it goes back to its
// button. Whether one was open.
function closeHierarchyPickerOnEscape() {
  for (const [id, menuID] of Object.entries(PICKER_MENUS)) {
    const menu = byId(menuID);
    if (!menu || !menu.classList.contains('show')) continue;
    const hadFocus = menu.contains(document.activeElement);
    closeHierarchyPickers();
    if (hadFocus && byId(PICKER_BUTTONS[id])) byId(PICKER_BUTTONS[id]).focus();
    return true;
  }
  return false;
}

function toggleHierarchyPicker(id, event) {
  closeHierarchyPickers(id);
  const menu = byId(PICKER_MENUS[id]);
  if (!menu) return;
  const open = menu.classList.toggle('show');
  if (byId(PICKER_BUTTONS[id])) byId(PICKER_BUTTONS[id]).setAttribute('aria-expanded', open ? 'true' : 'false');
  focusMenuOpenedByKey(menu, event);
}

function toggleHierarchyValue(id, value) {
  const node = byId(id);
  const option = node && Array.from(node.options).find((o) => o.value === value);
  if (!option) return;
  option.selected = !option.selected;
  hierarchyFilterChanged(id);
  renderHierarchyPicker(id);
}

function setHierarchyAll(id, all) {
  const node = byId(id);
  if (!node) return;
  for (const o of node.options) o.selected = Boolean(all) && o.value !== '';
  hierarchyFilterChanged(id);
  renderHierarchyPicker(id);
}

function hierarchyFilterChanged(id) {
  if (id === 'institutionFilter') {
    populateCollegeFilter();
    populateDeptFilter();
    callPageFunction('renderOpps');
  } else if (id === 'deptFilter') {
    callPageFunction('renderOpps');
  } else {
    // The Funded tab's pickers keep the number of cards drawn.
    callPageFunction('populateFundedProjectFilters');
    callPageFunction('renderFundedProjects', true, true);
  }
}

// Every option list of the Opportunities tab and of the Faculty tab's forms,
// keeping the choices that still exist.
function populateFilters() {
  const s = clientState();
  const opps = s.opportunities || [];
  const options = (first, values) => [['', first], ...values.map((v) => [v, v])];
  fillSelect('sponsor', options('All sponsors', distinctSorted(opps.map((o) => o.sponsor), byCharacterCodes)));
  fillSelect('sourceClass', options('All source classes', distinctSorted(opps.map((o) => o.sourceClass), byCharacterCodes)));
  fillSelect('tagFilter', options('All tags', allOpportunityTags(opps)));
  populateInstitutionFilter('institutionFilter');
  populateCollegeFilter();
  fillSelect('newCollegeInstitution', hierarchyFilterInstitutions().map((i) => [i.id, i.name || i.id]));
  const colleges = collegesInScope([]).map((c) => [c.id, hierarchyCollegeLabel(c)]);
  fillSelect('newDeptCollege', colleges);
  if (byId('personCollege')) {
    fillSelect('personCollege', colleges);
    callPageFunction('populatePersonDept');
  }
  populateDeptFilter();
}

// The picker clicks, delegated once for every picker on the page; a click
// outside any hierarchy filter closes their menus.
function wireHierarchyPickers() {
  delegate(document, 'click', '[data-picker-toggle]', (b, event) => {
    event.stopPropagation();
    toggleHierarchyPicker(b.dataset.pickerToggle, event);
  });
  delegate(document, 'click', '[data-picker-value]', (b) => toggleHierarchyValue(b.dataset.pickerList, b.dataset.pickerValue));
  delegate(document, 'click', '[data-picker-all]', (b) => setHierarchyAll(b.dataset.pickerList, b.dataset.pickerAll === 'all'));
  document.addEventListener('click', (event) => {
    // A choice redraws its menu, so its button is gone by now: still inside.
    const target = event.target;
    if (target instanceof Element && (!target.isConnected || target.closest('.hierarchyFilter'))) return;
    closeHierarchyPickers();
  });
}
