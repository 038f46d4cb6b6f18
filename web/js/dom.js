// Building elements. Text always goes in as textContent: host names and
// client ids come from any machine on the LAN and must never become markup.

export function h(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (key in node && typeof value !== 'string') node[key] = value;
    else node.setAttribute(key, value === true ? '' : value);
  }
  append(node, children);
  return node;
}

export function append(node, children) {
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

export function clear(node) {
  node.replaceChildren();
  return node;
}

// Replaces node's children; null and false children are left out.
export function fill(node, ...children) {
  return append(clear(node), children);
}

export function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

let idCounter = 0;
export function uid(prefix) { return `${prefix}-${++idCounter}`; }

// A status line that screen readers announce: kind is "ok", "error", "busy"
// or "" (plain).
export function status(node, kind, text) {
  node.dataset.kind = kind;
  setText(node, text);
}

// Tells the page that a panel's unsaved state may have changed (it loaded
// or saved): the tabs show which panels hold unsaved work.
export function workChanged(node) { node.dispatchEvent(new Event('work', { bubbles: true })); }
