// The two cross-source graphs of the workbook view: the home college (or
// one department) by source and year, and the department trend of one
// source with lines that can be hidden from the legend.

let FUND_DEPT_HIDDEN = {};
let FUND_TREND_DEPT_CHOSEN = false;
const SPA_FAMILY_WORDS = { spa: ['SPA', 'SPA fiscal-year activity'], nsf: ['NSF', 'NSF award-start value'], nih: ['NIH', 'NIH award-start value'] };
const SPA_FAMILY_COLORS = { spa: 'var(--brand)', nsf: 'var(--gold)', nih: 'var(--blue)' };

function spaTrendPanels() {
  return el('div', {},
    spaPanel('QRU Engineering by source and fiscal year',
      el('div', { class: 'filterRow' }, spaSelect('fundTrendDept', 'Department')),
      el('div', { id: 'fundTrendChart', class: 'fundChart' }), el('div', { id: 'fundTrendNote', class: 'muted small' })),
    spaPanel('Department year-over-year trend',
      el('div', { class: 'filterRow' }, spaSelect('fundDeptFamily', 'Source', Object.entries(SPA_FAMILY_WORDS).map(([k, [label]]) => [k, label]))),
      el('div', { id: 'fundDeptTrend', class: 'fundChart' })));
}

function lastTenYears(series) {
  return Object.keys(series).map(Number).filter((y) => y > 0).sort((a, b) => a - b).slice(-10);
}

// The department list keeps its choice; on its first drawing it prefers
// computer science.
function populateFundingTrendDepartments(departments) {
  let keep;
  if (!FUND_TREND_DEPT_CHOSEN) {
    const cs = departments.find((d) => /computer science/i.test(d.name || ''));
    keep = [cs ? cs.id : ''];
    FUND_TREND_DEPT_CHOSEN = true;
  }
  fillSelect('fundTrendDept', [['', 'All QRU Engineering'], ...departments.map((d) => [d.id, d.name || d.id])], keep);
}

function renderFundingTrend() {
  const box = byId('fundTrendChart');
  if (!box) return;
  const departments = qruFundingDepartments();
  populateFundingTrendDepartments(departments);
  const dept = selected(null, 'fundTrendDept');
  const series = fundingAnnualSeries(clientState().fundedProjects || [], dept, HOME_INSTITUTION_ID);
  const years = lastTenYears(series);
  const note = byId('fundTrendNote');
  if (!years.length) {
    setChildren(box, el('div', { class: 'empty' }, 'Import a QRU SPA workbook and/or update NSF/NIH to populate this comparison.'));
    if (note) setChildren(note);
  } else {
    setChildren(box, groupedBarChart(series, years),
      el('div', { class: 'chartLegend' }, Object.entries(SPA_FAMILY_WORDS).map(([k, [label]]) =>
        el('span', {}, el('i', { class: 'swatch', style: 'background:' + SPA_FAMILY_COLORS[k] }), label))));
    wireFundingTooltips(box);
    if (note) {
      setChildren(note, el('b', {}, dept ? (deptMap[dept] || {}).name || dept : 'All QRU Engineering'),
        ' · SPA uses workbook-credited cost-center Cumulative dollars. NSF/NIH use sponsor-side award values grouped by QRU fiscal ' +
        'year of award/project start. These ledgers are shown side-by-side and are never summed.');
    }
  }
  renderFundingDepartmentTrend();
}

// Per year, the three sources side by side, scaled to the largest value.
function groupedBarChart(series, years) {
  const width = 720, height = 240, left = 60, right = 16, top = 12, bottom = 28;
  const families = Object.keys(SPA_FAMILY_WORDS);
  const max = Math.max(1, ...years.flatMap((y) => families.map((f) => series[y][f])));
  const y = (v) => top + (height - top - bottom) * (1 - v / max);
  const slot = (width - left - right) / years.length;
  const barWidth = Math.min(28, (slot - 12) / families.length);
  const grid = [0, 1, 2, 3, 4].map((k) => {
    const v = (max * k) / 4;
    return svgEl('g', {}, svgEl('line', { x1: left, x2: width - right, y1: y(v), y2: y(v), class: 'gridLine' }),
      svgEl('text', { x: left - 6, y: y(v) + 4, 'text-anchor': 'end', class: 'axisText' }, chartMoney(v)));
  });
  const groups = years.map((year, i) => {
    const start = left + i * slot + (slot - barWidth * families.length) / 2;
    return svgEl('g', {},
      families.map((f, k) => svgEl('rect', { x: start + k * barWidth, y: y(series[year][f]), width: barWidth - 2,
        height: Math.max(0, height - bottom - y(series[year][f])), fill: SPA_FAMILY_COLORS[f], tabindex: 0, class: 'chartHover',
        data: { tipLabel: SPA_FAMILY_WORDS[f][0], tipPeriod: String(year), tipSource: 'QRU ' + SPA_FAMILY_WORDS[f][0], tipAmount: series[year][f] } })),
      svgEl('text', { x: left + i * slot + slot / 2, y: height - 8, 'text-anchor': 'middle', class: 'axisText' }, 'FY' + year));
  });
  return svgEl('svg', { viewBox: `0 0 ${width} ${height}`, class: 'lineChart', role: 'img' }, grid, groups);
}

function toggleFundingDepartmentLine(id) {
  if (FUND_DEPT_HIDDEN[id]) delete FUND_DEPT_HIDDEN[id];
  else FUND_DEPT_HIDDEN[id] = true;
  renderFundingDepartmentTrend();
}

function departmentTrendLegend(lines) {
  return el('div', { class: 'chartLegend deptLegend' }, lines.map((l) => el('button', {
    type: 'button', class: 'legendButton' + (FUND_DEPT_HIDDEN[l.id] ? ' dimmed' : ''), 'aria-pressed': FUND_DEPT_HIDDEN[l.id] ? 'false' : 'true',
    data: { spaAction: 'dept-line', dept: l.id } }, el('i', { class: 'swatch', style: 'background:' + l.color }), compactDepartmentName(l.name))));
}

function renderFundingDepartmentTrend() {
  const box = byId('fundDeptTrend');
  if (!box) return;
  if (!dataReadiness(readinessState()).funding) {
    setChildren(box, dataNeededHTML('funding'));
    return;
  }
  const family = SPA_FAMILY_WORDS[selected(null, 'fundDeptFamily')] ? selected(null, 'fundDeptFamily') : 'spa';
  // The family's own records once, not once per department.
  const records = family === 'spa' ? [] : (clientState().fundedProjects || []).filter((p) => fundingSourceFamily(p) === family);
  const lines = qruFundingDepartments().map((d, i) => {
    const series = fundingAnnualSeries(records, d.id, HOME_INSTITUTION_ID, family);
    return { id: d.id, name: d.name || d.id, label: d.name || d.id, color: fundingDepartmentColor(i),
      series: Object.fromEntries(Object.entries(series).map(([y, v]) => [y, v[family]])) };
  });
  const years = lastTenYears(Object.assign({}, ...lines.map((l) => l.series)));
  const shown = lines.filter((l) => !FUND_DEPT_HIDDEN[l.id]);
  const legend = departmentTrendLegend(lines);
  const note = el('div', { class: 'muted small' }, SPA_FAMILY_WORDS[family][1] + ' by QRU Engineering department. ' +
    'Click a department in the legend to hide or show its line; hover or focus a point for its value.');
  if (!years.length) setChildren(box, el('div', { class: 'empty' }, 'No department year-over-year data are available yet.'), legend, note);
  else if (!shown.length) {
    setChildren(box, el('div', { class: 'empty' }, 'All department lines are hidden. Click a department in the legend to show it again.'), legend, note);
  } else {
    setChildren(box, comparisonLineChart(shown, years, 'QRU ' + SPA_FAMILY_WORDS[family][0]), legend, note);
    wireFundingTooltips(box);
  }
}
