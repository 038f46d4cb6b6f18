// What one panel changed on the server that another panel holds: a
// reservation made from the client list, a lease released, settings saved.
// Panels listen and refresh (or, holding unsaved edits, say so).
const bus = new EventTarget();

// kind: "reservations", "leases" or "settings"; from: the panel that made
// the change, which needs no telling.
export function announce(kind, from = '') { bus.dispatchEvent(new CustomEvent(kind, { detail: from })); }

export function listen(kind, handler, self = '') {
  bus.addEventListener(kind, (event) => { if (!self || event.detail !== self) handler(); });
}
