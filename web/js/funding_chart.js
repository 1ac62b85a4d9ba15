// The sponsor comparison chart of the Funded Projects tab, the colour roles
// of the funding charts and their shared tooltips.

const FUNDING_PALETTE = ['#4a2378', '#e8b026', '#2f6fb3', '#2e8b57', '#c0392b', '#8e44ad',
  '#16a085', '#d35400', '#7f8c8d', '#b03a7a', '#5d6d7e', '#27ae60'];
const FAMILY_LABELS = { nsf: 'NSF', nih: 'NIH' };
const SVG_NS = 'http://www.w3.org/2000/svg';
let PINNED_TIP = null;

function fundingDepartmentColor(index) {
  return FUNDING_PALETTE[((index % 12) + 12) % 12];
}

// SVG elements; values become attributes, texts become text nodes.
function svgEl(tag, attrs, ...children) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (name === 'data') for (const [k, v] of Object.entries(value)) node.dataset[k] = String(v);
    else node.setAttribute(name, String(value));
  }
  appendChildren(node, children);
  return node;
}

// A chart's compact amount; zero reads "$0".
function chartMoney(value) {
  return value ? money(value) : '$0';
}

function byName(a, b) {
  return HIERARCHY_COLLATOR.compare(a.name || '', b.name || '');
}

// One side's lists; a side keeps its institution, else A takes the home
// institution and B the first other one.
function populateNSFComparisonSide(side) {
  const list = hierarchyFilterInstitutions();
  const node = byId('fundCmp' + side + 'Inst');
  if (!node) return;
  const previous = node.value;
  let choice = list.some((i) => i.id === previous) ? previous : '';
  if (!choice) {
    const preferred = side === 'A' ? list.find((i) => i.id === 'qru') : list.find((i) => i.id !== 'qru');
    choice = (preferred || list[0] || {}).id || '';
  }
  fillSelect('fundCmp' + side + 'Inst', list.map((i) => [i.id, i.name || i.id]), [choice]);
  const s = clientState();
  const colleges = (s.colleges || []).filter((c) => c.institutionId === choice).sort(byName);
  fillSelect('fundCmp' + side + 'College', [['', 'All colleges'], ...colleges.map((c) => [c.id, c.name || c.id])]);
  const college = selected(null, 'fundCmp' + side + 'College');
  const depts = (s.departments || [])
    .filter((d) => departmentInstitutionId(d) === choice && (!college || d.collegeId === college)).sort(byName);
  fillSelect('fundCmp' + side + 'Dept', [['', 'All departments'], ...depts.map((d) => [d.id, d.name || d.id])]);
}

function nsfComparisonScope(side) {
  return ['Inst', 'College', 'Dept'].map((level) => selected(null, 'fundCmp' + side + level));
}

function nsfScopeLabel([inst, college, dept]) {
  const names = [institutionMap[inst], collegeMap[college], deptMap[dept]].filter(Boolean).map((r) => r.name || r.id);
  return names.join(' · ');
}

function nsfComparisonChanged(side, level) {
  if (level === 'inst') byId('fundCmp' + side + 'College').value = '';
  if (level === 'inst' || level === 'college') byId('fundCmp' + side + 'Dept').value = '';
  renderExternalFundingComparison();
}

function renderExternalFundingComparison() {
  const box = byId('fundCompareChart');
  if (!box) return;
  populateNSFComparisonSide('A');
  populateNSFComparisonSide('B');
  const family = selected(null, 'fundCmpFamily') === 'nih' ? 'nih' : 'nsf';
  const label = FAMILY_LABELS[family];
  if (byId('fundCompareTitle')) byId('fundCompareTitle').textContent = label + ' award-start funding by year';
  if (!hierarchyFilterInstitutions().length) {
    setChildren(box, el('div', { class: 'empty' }, 'No institutions are available for the ' + label + ' comparison yet.'));
    return;
  }
  if (!dataReadiness(readinessState()).funding) {
    setChildren(box, dataNeededHTML('funding', 'Update the funding sources to populate the comparison for loaded institutions.'));
    return;
  }
  const projects = clientState().fundedProjects || [];
  const scopes = ['A', 'B'].map(nsfComparisonScope);
  const sides = scopes.map((scope, i) =>
    ({ label: nsfScopeLabel(scope), color: fundingDepartmentColor(i), series: sponsorScopeAnnualSeries(projects, ...scope, family, facMap) }));
  // Two equal scopes draw one line over the other: say so, or side A looks missing.
  const sameScope = scopes[0].join('|') === scopes[1].join('|') &&
    el('div', { class: 'notice sameScope' }, 'Both sides show the same scope (' + (sides[0].label || 'no institution') +
      '), so one line lies on the other. Choose another institution, college or department on one side to compare.');
  const years = distinctSorted(sides.flatMap((s) => Object.keys(s.series).map(Number)), (a, b) => a - b).slice(-12);
  const legend = el('div', { class: 'chartLegend' },
    sides.map((s) => el('span', {}, el('i', { class: 'swatch', style: 'background:' + s.color }), s.label)));
  if (!years.length) {
    setChildren(box, el('div', { class: 'empty' }, 'No institution-attributed ' + label + ' award-start values are available for these scopes yet. Update ' +
      label + ' after the roster is loaded.'), sameScope, legend,
    el('div', { class: 'muted small' }, label + ' only. Awards are accepted only when the faculty identity and official recipient match the faculty member’s loaded institution.'));
    return;
  }
  const total = (s) => years.reduce((sum, y) => sum + (s.series[y] || 0), 0);
  setChildren(box, sameScope, comparisonLineChart(sides, years, label), legend,
    el('div', { class: 'muted small' }, sides.map((s) => s.label + ': ' + fundingExactMoney(total(s))).join(' · ') +
      '. Attribution requires both faculty identity and the ' + label + ' official recipient institution; prior-employer awards are excluded.'));
  wireFundingTooltips(box);
}

// The years in runs of consecutive years: [2006], [2023, 2024], [2026].
function consecutiveYearRuns(years) {
  const runs = [];
  for (const yr of years) {
    const run = runs[runs.length - 1];
    if (run && yr === run[run.length - 1] + 1) run.push(yr);
    else runs.push([yr]);
  }
  return runs;
}

// The years whose axis label fits: the latest always, then each earlier one
// that stands far enough left of the last one kept.
function labelledYears(years, x, room) {
  const kept = [];
  for (const yr of [...years].reverse()) {
    if (!kept.length || x(kept[kept.length - 1]) - x(yr) >= room) kept.push(yr);
  }
  return kept.reverse();
}

// Each fiscal year stands where its value falls on the axis, and a line runs
// only between consecutive years: seventeen years without an award are a
// wide gap, not one step.
function comparisonLineChart(sides, years, label) {
  const width = 720, height = 240, left = 60, right = 32, top = 12, bottom = 28;
  const max = Math.max(1, ...sides.flatMap((s) => years.map((y) => s.series[y] || 0)));
  const first = years[0], span = years[years.length - 1] - first;
  const x = (yr) => left + (span === 0 ? (width - left - right) / 2 : ((yr - first) * (width - left - right)) / span);
  const y = (v) => top + (height - top - bottom) * (1 - v / max);
  const grid = [0, 1, 2, 3, 4].map((k) => {
    const v = (max * k) / 4;
    return svgEl('g', {}, svgEl('line', { x1: left, x2: width - right, y1: y(v), y2: y(v), class: 'gridLine' }),
      svgEl('text', { x: left - 6, y: y(v) + 4, 'text-anchor': 'end', class: 'axisText' }, chartMoney(v)));
  });
  const axis = labelledYears(years, x, 46).map((yr) =>
    svgEl('text', { x: x(yr), y: height - 8, 'text-anchor': 'middle', class: 'axisText' }, 'FY' + yr));
  const runs = consecutiveYearRuns(years).filter((run) => run.length > 1);
  const lines = sides.map((s) => svgEl('g', {},
    runs.map((run) => svgEl('polyline', { points: run.map((yr) => x(yr) + ',' + y(s.series[yr] || 0)).join(' '), fill: 'none', stroke: s.color, 'stroke-width': 2 })),
    years.map((yr) => svgEl('circle', { cx: x(yr), cy: y(s.series[yr] || 0), r: 4, fill: s.color, tabindex: 0, class: 'chartHover',
      data: { tipLabel: s.label, tipPeriod: String(yr), tipSource: label, tipAmount: s.series[yr] || 0 } }))));
  return svgEl('svg', { viewBox: `0 0 ${width} ${height}`, class: 'lineChart', role: 'img' }, grid, axis, lines);
}

function tooltipPeriod(period) {
  return /^(fy|all)/i.test(period) ? period : 'FY' + period;
}

function placeTooltip(tip, event) {
  const pad = 12;
  const box = tip.getBoundingClientRect();
  let left = Math.min(event.clientX + pad, window.innerWidth - box.width - pad);
  let top = event.clientY - box.height - pad;
  if (top < 0) top = event.clientY + pad;
  tip.style.left = Math.max(0, left) + 'px';
  tip.style.top = top + 'px';
}

function showFundingTip(target, event) {
  const tip = byId('fundingTooltip');
  if (!tip) return;
  const d = target.dataset;
  setChildren(tip, el('b', {}, d.tipLabel || ''), el('div', {}, tooltipPeriod(d.tipPeriod || '')),
    el('div', {}, d.tipSource || ''), el('div', {}, fundingExactMoney(d.tipAmount)));
  tip.hidden = false;
  for (const n of document.querySelectorAll('.chartHover.hot')) n.classList.remove('hot');
  target.classList.add('hot');
  if (event && 'clientX' in event) placeTooltip(tip, event);
  else {
    const r = target.getBoundingClientRect();
    placeTooltip(tip, { clientX: r.left + r.width / 2, clientY: r.top });
  }
}

function hideFundingTip() {
  const tip = byId('fundingTooltip');
  if (tip) tip.hidden = true;
  PINNED_TIP = null;
  for (const n of document.querySelectorAll('.chartHover.hot')) n.classList.remove('hot');
}

// Hover shows, moving follows, leaving hides; a click or focus pins.
function wireFundingTooltips(container) {
  for (const node of container.querySelectorAll('.chartHover')) {
    node.addEventListener('mouseenter', (ev) => PINNED_TIP || showFundingTip(node, ev));
    node.addEventListener('mousemove', (ev) => PINNED_TIP || placeTooltip(byId('fundingTooltip'), ev));
    node.addEventListener('mouseleave', () => PINNED_TIP || hideFundingTip());
    node.addEventListener('click', (ev) => {
      showFundingTip(node, ev);
      PINNED_TIP = node;
    });
    node.addEventListener('focus', () => {
      showFundingTip(node);
      PINNED_TIP = node;
    });
    node.addEventListener('blur', hideFundingTip);
  }
}

function wireFundingComparison() {
  const tab = byId('funded-projects');
  if (!tab) return;
  delegate(tab, 'change', '[data-cmp-level]', (s) => nsfComparisonChanged(s.dataset.cmpSide, s.dataset.cmpLevel));
}
