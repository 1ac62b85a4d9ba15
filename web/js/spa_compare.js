// The workbook's comparison of colleges (cost-centre hierarchies) and units:
// mode, picker, presets, the totals chart that follows the chosen year and
// the trend chart over every year.

let SPA_COMPARE_MODE = 'college';
let SPA_COMPARE_SELECTED = { college: {}, department: {} };
let SPA_COMPARE_INITIALIZED = { college: false, department: false };
const SPA_COMPARE_METRICS = [['total', 'Credited cumulative dollars'], ['new', 'New dollars'], ['continuing', 'Continuing dollars']];
const SPA_MODE_WORDS = {
  college: { button: 'Colleges / major units', one: 'college / major unit', title: 'College / major-unit', search: 'Search colleges / major units' },
  department: { button: 'Departments / units', one: 'department / unit', title: 'Department / unit', search: 'Search departments / units' },
};

function spaComparePanel() {
  return el('div', { class: 'panel spaCompare' },
    el('h3', {}, 'Compare colleges and units'),
    el('div', { class: 'spaModes' }, Object.entries(SPA_MODE_WORDS).map(([mode, w]) =>
      el('button', { class: 'btn ghost', type: 'button', 'aria-pressed': 'false', data: { spaAction: 'mode', mode } }, w.button))),
    el('div', { class: 'spaCompareBody' },
      el('div', { class: 'spaPickerBox' },
        el('div', { class: 'panelHead' }, el('b', { id: 'spaCmpPickerTitle' }), el('span', { id: 'spaCmpCount', class: 'sub' })),
        el('input', { id: 'spaCmpSearch', type: 'search', autocomplete: 'off', 'aria-label': 'Search entities', maxlength: SEARCH_MAX_CHARS }),
        el('div', { class: 'spaPresets' }, [['top5', 'Top 5'], ['all', 'Select all'], ['clear', 'Clear']].map(([preset, text]) =>
          el('button', { class: 'btn small ghost', type: 'button', data: { spaAction: 'preset', preset } }, text))),
        el('div', { id: 'spaCmpPicker', class: 'spaPicker' }),
        el('div', { id: 'spaCmpSelection', class: 'muted small' })),
      el('div', { class: 'spaCompareCharts' },
        el('div', { class: 'filterRow' }, spaSelect('spaCmpMetric', 'Metric', SPA_COMPARE_METRICS), spaSelect('spaCmpFY', 'Fiscal year')),
        el('h4', { id: 'spaCmpTotalsTitle' }), el('div', { id: 'spaCmpTotalsSub', class: 'muted small' }),
        el('div', { id: 'spaCmpTotals', class: 'fundChart' }),
        el('h4', { id: 'spaCmpTrendTitle' }), el('div', { id: 'spaCmpTrend', class: 'fundChart' }))),
    el('div', { class: 'muted small' }, 'Values come from the SPA workbook alone. College mode groups rows by cost-center hierarchy; ' +
      'unit mode groups them by exact cost-center units. Only the totals chart follows the fiscal-year choice; the trend always shows every loaded year.'));
}

function spaCompareSelection(mode = SPA_COMPARE_MODE) {
  return SPA_COMPARE_SELECTED[mode];
}

// The first five entities, once per mode.
function spaCompareEnsureDefaults(mode, entities) {
  if (SPA_COMPARE_INITIALIZED[mode]) return;
  SPA_COMPARE_SELECTED[mode] = Object.fromEntries(entities.slice(0, 5).map((x) => [x.id, true]));
  SPA_COMPARE_INITIALIZED[mode] = true;
}

function resetSPACompareSelections() {
  SPA_COMPARE_SELECTED = { college: {}, department: {} };
  SPA_COMPARE_INITIALIZED = { college: false, department: false };
}

function setSPACompareMode(mode) {
  SPA_COMPARE_MODE = mode === 'department' ? 'department' : 'college';
  renderSPAComparison();
}

function spaComparePreset(preset) {
  const entities = spaCompareEntities(SPA_COMPARE_MODE);
  const chosen = preset === 'all' ? entities : preset === 'top5' ? entities.slice(0, 5) : [];
  SPA_COMPARE_SELECTED[SPA_COMPARE_MODE] = Object.fromEntries(chosen.map((x) => [x.id, true]));
  SPA_COMPARE_INITIALIZED[SPA_COMPARE_MODE] = true;
  renderSPAComparison();
}

function toggleSPACompareEntity(id, on) {
  const selection = spaCompareSelection();
  if (on) selection[id] = true;
  else delete selection[id];
  SPA_COMPARE_INITIALIZED[SPA_COMPARE_MODE] = true;
  renderSPAComparison();
}

function spaComparePopulateFY() {
  const years = spaFiscalRows(spaSummary()).reverse();
  fillSelect('spaCmpFY', [['', 'All loaded fiscal years'], ...years.map((r) => [String(r.fiscalYear), spaYearLabel(r)])]);
}

function renderSPAComparison() {
  if (!byId('spaCmpPicker')) return;
  const mode = SPA_COMPARE_MODE;
  const entities = spaCompareEntities(mode);
  if (entities.length) spaCompareEnsureDefaults(mode, entities);
  for (const b of document.querySelectorAll('[data-spa-action="mode"]')) {
    const on = b.dataset.mode === mode;
    b.classList.toggle('active', on);
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  spaComparePopulateFY();
  renderSPAComparePicker(entities);
  renderSPAComparisonTotals(entities);
  renderSPAComparisonTrend(entities);
}

function selectedSPAEntities(entities) {
  const selection = spaCompareSelection();
  return entities.filter((x) => selection[x.id]);
}

function renderSPAComparePicker(entities = spaCompareEntities(SPA_COMPARE_MODE)) {
  const box = byId('spaCmpPicker');
  if (!box) return;
  const words = SPA_MODE_WORDS[SPA_COMPARE_MODE];
  const search = byId('spaCmpSearch');
  search.placeholder = words.search;
  search.setAttribute('aria-label', words.search);
  spaSetText('spaCmpPickerTitle', 'Choose ' + words.one + ' entities');
  const q = search.value.trim().toLowerCase();
  const selection = spaCompareSelection();
  const shown = entities.filter((x) => (x.name + ' ' + x.subtitle).toLowerCase().includes(q));
  if (!shown.length) setChildren(box, el('div', { class: 'empty' }, 'No SPA entities match this search.'));
  else {
    setChildren(box, shown.map((x) => el('label', { class: 'spaPickRow' },
      el('input', { type: 'checkbox', checked: !!selection[x.id], data: { spaCompareId: x.id } }),
      el('span', {}, el('b', {}, x.name), el('span', { class: 'muted small' }, x.subtitle + ' · ' + fundingExactMoney(x.total))))));
  }
  const chosen = selectedSPAEntities(entities);
  spaSetText('spaCmpCount', chosen.length + ' selected');
  spaSetText('spaCmpSelection', chosen.length + ' selected · ' + fundingExactMoney(chosen.reduce((s, x) => s + x.total, 0)) +
    ' credited across all loaded fiscal years. Selection is independent of the detailed SPA ledger filters.');
}

function spaMetric() {
  const m = selected(null, 'spaCmpMetric');
  return SPA_COMPARE_METRICS.some(([k]) => k === m) ? m : 'total';
}

function spaEntityValue(entity, metric, year) {
  return year ? ((entity.years[year] || {})[metric] || 0) : entity[metric];
}

function renderSPAComparisonTotals(entities = spaCompareEntities(SPA_COMPARE_MODE)) {
  const box = byId('spaCmpTotals');
  if (!box) return;
  const words = SPA_MODE_WORDS[SPA_COMPARE_MODE];
  const metric = spaMetric();
  const year = Number(selected(null, 'spaCmpFY')) || 0;
  spaSetText('spaCmpTotalsTitle', 'Selected ' + words.title.toLowerCase() + ' totals');
  spaSetText('spaCmpTotalsSub', SPA_COMPARE_METRICS.find(([k]) => k === metric)[1] + ' · ' + (year ? 'FY' + year : 'all loaded fiscal years'));
  const bars = selectedSPAEntities(entities).map((x, i) => ({ label: x.name, value: spaEntityValue(x, metric, year), color: fundingDepartmentColor(i) }))
    .sort((a, b) => b.value - a.value || SPA_LOCALE_ORDER.compare(a.label, b.label));
  if (!bars.length) {
    setChildren(box, el('div', { class: 'empty' }, 'Select at least one ' + words.one + ' to compare.'));
    return;
  }
  setChildren(box, horizontalBarChart(bars, year ? String(year) : 'all loaded fiscal years', SPA_COMPARE_METRICS.find(([k]) => k === metric)[1]));
  wireFundingTooltips(box);
}

// Horizontal bars scaled to the largest value, with five value lines.
function horizontalBarChart(bars, period, source) {
  const width = 720, left = 250, right = 64, rowHeight = 26, top = 8, bottom = 22;
  const height = top + bars.length * rowHeight + bottom;
  const max = Math.max(1, ...bars.map((b) => b.value));
  const x = (v) => left + ((width - left - right) * v) / max;
  const grid = [0, 1, 2, 3, 4].map((k) => {
    const v = (max * k) / 4;
    return svgEl('g', {}, svgEl('line', { x1: x(v), x2: x(v), y1: top, y2: height - bottom, class: 'gridLine' }),
      svgEl('text', { x: x(v), y: height - 6, 'text-anchor': 'middle', class: 'axisText' }, chartMoney(v)));
  });
  const rows = bars.map((b, i) => {
    const y = top + i * rowHeight;
    return svgEl('g', {},
      svgEl('text', { x: left - 8, y: y + 16, 'text-anchor': 'end', class: 'barLabel' }, spaCompareShortLabel(b.label, 36)),
      svgEl('rect', { x: left, y: y + 4, width: Math.max(1, x(b.value) - left), height: rowHeight - 8, rx: 3, fill: b.color, tabindex: 0,
        class: 'chartHover', data: { tipLabel: b.label, tipPeriod: period, tipSource: source, tipAmount: b.value } }),
      svgEl('text', { x: Math.min(x(b.value) + 6, width - right), y: y + 16, class: 'barValue' }, chartMoney(b.value)));
  });
  return svgEl('svg', { viewBox: `0 0 ${width} ${height}`, class: 'lineChart barChart', role: 'img' }, grid, rows);
}

function renderSPAComparisonTrend(entities = spaCompareEntities(SPA_COMPARE_MODE)) {
  const box = byId('spaCmpTrend');
  if (!box) return;
  const words = SPA_MODE_WORDS[SPA_COMPARE_MODE];
  spaSetText('spaCmpTrendTitle', words.title + ' fiscal-year trend');
  const years = spaFiscalRows(spaSummary()).map((r) => Number(r.fiscalYear)).filter((y) => y > 0);
  const chosen = selectedSPAEntities(entities);
  if (!chosen.length || !years.length) {
    setChildren(box, el('div', { class: 'empty' }, 'Select entities to see their fiscal-year trend.'));
    return;
  }
  const metric = spaMetric();
  const sides = chosen.map((x, i) => ({ label: x.name, color: fundingDepartmentColor(i),
    series: Object.fromEntries(years.map((y) => [y, spaEntityValue(x, metric, y)])) }));
  setChildren(box, comparisonLineChart(sides, years, 'QRU SPA workbook'),
    el('div', { class: 'chartLegend' }, sides.map((s) => el('span', {}, el('i', { class: 'swatch', style: 'background:' + s.color }),
      spaCompareShortLabel(s.label, 34)))));
  wireFundingTooltips(box);
}
