'use strict';
// Scans of the rendered page, run inside it with page.evaluate: the contrast
// of every visible text and badge border against what is painted behind it,
// words broken across lines, and form controls without a name. Each works
// from computed styles and the layout, not from a list of colours or ids.

// The contrast problems of what is on screen now: one line per text (or
// badge border) below 4.5:1, or 3:1 for large text and borders. Text of a
// disabled or inactive control and hidden text are exempt, as WCAG has it.
function pageContrastProblems() {
  const NONE = { r: 0, g: 0, b: 0, a: 0 };
  const parse = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text || '');
    if (!m) return null;
    const p = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
  };
  // Colours are kept premultiplied by their alpha.
  const pre = (c) => ({ r: c.r * c.a, g: c.g * c.a, b: c.b * c.a, a: c.a });
  const scale = (c, k) => ({ r: c.r * k, g: c.g * k, b: c.b * k, a: c.a * k });
  const over = (t, u) => ({ r: t.r + u.r * (1 - t.a), g: t.g + u.g * (1 - t.a), b: t.b + u.b * (1 - t.a), a: t.a + u.a * (1 - t.a) });
  const lum = (c) => {
    const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b);
  };
  const ratio = (x, y) => {
    const [hi, lo] = [lum(x), lum(y)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };
  const hex = (c) => '#' + [c.r, c.g, c.b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
  // An element's background: its colour, or each colour stop of a gradient
  // painted over it (the worst stop decides).
  const layers = (node) => {
    const st = getComputedStyle(node);
    const base = pre(parse(st.backgroundColor) || NONE);
    if (st.backgroundImage.includes('gradient')) {
      const stops = [...st.backgroundImage.matchAll(/rgba?\([^)]+\)/g)].map((m) => over(pre(parse(m[0])), base));
      if (stops.length) return stops;
    }
    return [base];
  };
  // Paints chain[i..] over `below`, each element with its opacity as a group;
  // ink is the colour drawn by the last one. Gives every {bg, fg} outcome.
  const paint = (chain, i, below, ink) => {
    const node = chain[i];
    const opacity = Number(getComputedStyle(node).opacity);
    const start = opacity < 1 ? NONE : below;
    const out = [];
    for (const layer of layers(node)) {
      const content = over(layer, start);
      const inner = i === chain.length - 1 ? [{ bg: content, fg: over(pre(ink), content) }] : paint(chain, i + 1, content, ink);
      for (const r of inner) out.push(opacity < 1 ? { bg: over(scale(r.bg, opacity), below), fg: over(scale(r.fg, opacity), below) } : r);
    }
    return out;
  };
  const WHITE = { r: 255, g: 255, b: 255, a: 1 };
  const chainOf = (node) => {
    const chain = [];
    for (let n = node; n; n = n.parentElement) chain.unshift(n);
    return chain;
  };
  const shown = (node) => node.getClientRects().length > 0 && getComputedStyle(node).visibility === 'visible';
  const exempt = (node) =>
    node.closest('[aria-hidden="true"], :disabled, [aria-disabled="true"], .offlineBlocked, .ideaMatchLocked, .radarMark');
  const label = (node) => {
    const cls = typeof node.className === 'string' ? node.className.trim().replace(/\s+/g, '.') : '';
    const parent = node.parentElement;
    const pcls = parent && typeof parent.className === 'string' ? parent.className.trim().split(/\s+/)[0] : '';
    return (pcls ? '.' + pcls + ' > ' : '') + node.localName + (node.id ? '#' + node.id : '') + (cls ? '.' + cls : '');
  };
  const problems = new Map();
  const report = (node, what, fg, bg, need) => {
    const r = ratio(fg, bg);
    if (r >= need) return;
    const key = label(node) + ' ' + hex(fg) + ' ' + hex(bg);
    if (!problems.has(key)) {
      const text = (node.value || node.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 30);
      problems.set(key, `${what} "${text}" ${label(node)}: ${hex(fg)} on ${hex(bg)} = ${r.toFixed(2)} < ${need}`);
    }
  };
  const hasText = (node) => Array.from(node.childNodes).some((c) => c.nodeType === Node.TEXT_NODE && /\S/.test(c.data));
  const isField = (node) =>
    node.matches('select, textarea, input:not([type]), input[type="text"], input[type="search"], input[type="url"], input[type="email"]') &&
    node.value !== '';
  const BADGE = '[class*="badge" i], .ideaKind, .ideaBand, .pill';
  const root = document.querySelector('#modal.show') || document.body;
  for (const node of root.querySelectorAll('*')) {
    if (!shown(node) || exempt(node)) continue;
    const st = getComputedStyle(node);
    if (hasText(node) || isField(node)) {
      const size = parseFloat(st.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(st.fontWeight) >= 700);
      const ink = parse(node instanceof SVGElement ? st.fill : st.color);
      if (ink) for (const { fg, bg } of paint(chainOf(node), 0, WHITE, ink)) report(node, 'text', fg, bg, large ? 3 : 4.5);
    }
    const border = parse(st.borderTopColor);
    if (node.matches(BADGE) && parseFloat(st.borderTopWidth) >= 1 && border && border.a > 0 && node.parentElement) {
      // The badge's edge against what surrounds it: its border, or its own
      // background where that stands out more.
      for (const { bg: backdrop } of paint(chainOf(node.parentElement), 0, WHITE, NONE)) {
        const edge = over(pre(border), backdrop);
        const fill = over(layers(node)[0], backdrop);
        if (ratio(fill, backdrop) < 3) report(node, 'badge border', edge, backdrop, 3);
      }
    }
  }
  return Array.from(problems.values());
}

// Words of letters and digits (up to 24 of them, which fit any box) that the
// layout broke across two lines, as "word (element)".
function pageBrokenWords() {
  const out = [];
  const range = document.createRange();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent || parent.getClientRects().length === 0 || parent.closest('script, style')) continue;
    for (const m of node.data.matchAll(/[\p{L}\p{N}]+/gu)) {
      if (m[0].length < 2 || m[0].length > 24) continue;
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      const lines = new Set(Array.from(range.getClientRects()).filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (lines.size > 1) out.push(`${m[0]} (${parent.localName}.${String(parent.className).trim().split(/\s+/)[0]})`);
    }
  }
  return Array.from(new Set(out));
}

// Shown form controls without a visible label, aria-label or aria-labelledby
// (a placeholder is no name: it disappears as soon as something is typed).
function pageUnlabelledControls() {
  const shown = (node) => node.getClientRects().length > 0;
  const visibleLabel = (c) => Array.from(c.labels || []).some((l) => shown(l) && l.textContent.trim() !== '');
  return Array.from(document.querySelectorAll('input:not([type="hidden"]), select, textarea'))
    .filter(shown)
    .filter((c) => !visibleLabel(c) && !(c.getAttribute('aria-label') || '').trim() && !c.getAttribute('aria-labelledby'))
    .map((c) => `${c.localName}#${c.id} "${c.placeholder || ''}"`);
}

module.exports = { pageBrokenWords, pageContrastProblems, pageUnlabelledControls };
