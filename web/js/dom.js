// The one safe way views put values on the page. Every value becomes a text
// node or an attribute value; record data goes into data-* attributes read by
// delegated listeners; href accepts only http(s) URLs. Nothing here parses
// markup.

// The URL when it is an absolute http(s) URL, else empty.
function safeHttpURL(url) {
  try {
    const u = new URL(String(url ?? '').trim());
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : '';
  } catch {
    return '';
  }
}

// el('a', {href: url, class: 'x', data: {id: 7}}, 'text', childNode, [more]).
// Attributes whose name starts with "on" are refused: behaviour comes from
// delegated listeners only. A link whose href is not http(s) becomes a span
// holding its text.
function el(tag, attrs, ...children) {
  attrs = attrs || {};
  if (tag === 'a' && 'href' in attrs && !safeHttpURL(attrs.href)) {
    const { href, target, rel, ...rest } = attrs;
    return el('span', rest, ...children);
  }
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) {
    if (value === undefined || value === null || value === false) continue;
    if (/^on/i.test(name)) throw new Error('inline handler refused: ' + name);
    if (name === 'data') {
      for (const [key, v] of Object.entries(value)) node.dataset[key] = String(v);
    } else if (name === 'href') {
      node.setAttribute('href', safeHttpURL(value));
    } else {
      node.setAttribute(name, value === true ? '' : String(value));
    }
  }
  if (tag === 'a' && node.hasAttribute('href')) {
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
  }
  appendChildren(node, children);
  return node;
}

function appendChildren(node, children) {
  for (const child of children.flat(Infinity)) {
    if (child === undefined || child === null || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
}

// Replaces a container's children in one step.
function setChildren(container, ...children) {
  const fragment = document.createDocumentFragment();
  appendChildren(fragment, children);
  container.replaceChildren(fragment);
}

// One listener on the container for every element matching selector inside
// it; handler(matchedElement, event) reads the record from its dataset.
function delegate(container, type, selector, handler) {
  container.addEventListener(type, (event) => {
    const target = event.target instanceof Element ? event.target.closest(selector) : null;
    if (target && container.contains(target)) handler(target, event);
  });
}

function byId(id) {
  return document.getElementById(id);
}

// Outside site icons (img.favicon) that fail to load are hidden, page-wide;
// error events do not bubble, so one capturing listener serves every view.
function hideFailedFavicons() {
  document.addEventListener(
    'error',
    (event) => {
      if (event.target instanceof HTMLImageElement && event.target.classList.contains('favicon')) event.target.hidden = true;
    },
    true
  );
}
