// The lease history in the Clients tab: when each client in the table was
// last seen, the reserved clients that hold no lease (offline, with when
// they were last seen or "never"), and a search of the lease events by
// address or client and time ("which machine had 10.213.0.137 yesterday at
// 14:05?": the newest event at or before that time says).
import { h, clear, status, setText } from './dom.js';
import { count, isIPv4 } from './format.js';
import { lastSeenOf, listHistory, listOffline, noteOf } from './history_calls.js';

const PAGE = 50;
const EVENT_WORDS = { granted: 'Granted', renewed: 'Renewed', released: 'Released', expired: 'Expired' };

// "2 Jan 2027, 20:33:48", as the change history says it: a month in
// digits reads as the day to half the world.
export function dateTime(seconds) {
  return new Date(seconds * 1000).toLocaleString('en-GB', { dateStyle: 'medium', timeStyle: 'medium' });
}

function ago(seconds, now) {
  const d = Math.max(0, now - seconds);
  if (d < 60) return 'just now';
  if (d < 3600) return `${Math.floor(d / 60)} min ago`;
  if (d < 86400) return `${Math.floor(d / 3600)} h ago`;
  return `${Math.floor(d / 86400)} d ago`;
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

// The "Last seen" of a lastseen entry: "5 min ago", "never", or "—" when
// the history could not tell.
export function lastSeenText(entry) {
  if (!entry) return '—';
  return entry.seen ? ago(entry.time, nowSeconds()) : 'never';
}

// Each lease gets lastSeen, its client's lastseen entry; a history that
// cannot be read leaves the leases without one.
export async function withLastSeen(leases) {
  try {
    const seen = await lastSeenOf(leases.map((l) => l.client));
    for (const lease of leases) lease.lastSeen = seen.get(lease.client);
  } catch (e) { /* the column shows "—" */ }
  return leases;
}

// An IPv4 address, or an IPv6 one (groups of one to four hex digits); a
// MAC address or DUID (groups of exactly two) is a client.
function isAddress(text) {
  if (isIPv4(text)) return true;
  if (!/^[0-9a-f:]+$/i.test(text) || !text.includes(':')) return false;
  if (text.split(':').every((g) => g.length === 2)) return false;
  return text.includes('::') || text.split(':').length === 8;
}

// A datetime-local value as Unix seconds; end: the last second of its minute.
function secondsOf(value, end) {
  if (!value) return undefined;
  const ms = new Date(value).getTime();
  return Number.isNaN(ms) ? undefined : Math.floor(ms / 1000) + (end ? 59 : 0);
}

function table(id, caption, labels) {
  const tbody = h('tbody');
  const element = h('div', { class: 'table-wrap' },
    h('table', { class: 'table responsive compact', id },
      h('caption', { class: 'visually-hidden', text: caption }),
      h('thead', {}, h('tr', {}, ...labels.map((l) => h('th', { scope: 'col', text: l })))),
      tbody));
  const row = (cells) => h('tr', {}, ...cells.map((c, i) => h('td', { 'data-label': labels[i], class: c.class || '',
    text: c.text ?? c })));
  return { element, tbody, row };
}

function seenText(c, known) {
  if (!known) return '—';
  return c.seen ? `${dateTime(c.lastSeen)} (${ago(c.lastSeen, nowSeconds())})` : 'never';
}

// The reserved clients without a lease; without a history to tell, their
// last seen is "—", not "never".
export function offlineSection() {
  const note = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const empty = h('p', { class: 'empty', hidden: true, text: 'No reserved client is without a lease.' });
  const t = table('offline-table', 'Reserved clients without a lease',
    ['Host name', 'Client', 'Reserved address', 'Last seen']);
  const element = h('section', { class: 'card', id: 'offline-clients' },
    h('div', { class: 'card-head' }, h('div', {}, h('h2', { text: 'Reserved clients offline' }),
      h('p', { class: 'muted', text: 'Reserved clients that hold no lease now, on any interface.' }))),
    note, t.element, empty);

  async function refresh() {
    try {
      const reply = await listOffline();
      // Without a history the last-seen column cannot be told: said once,
      // above the rows it is about; with no rows nothing needs saying.
      const said = noteOf(reply);
      const unknown = said.kind === 'note' && reply.offlineList.length > 0;
      if (said.kind === 'error') status(note, 'error', said.text);
      else status(note, unknown ? 'note' : '', unknown ? `Last seen is not known: ${said.text.charAt(0).toLowerCase()}${said.text.slice(1)}` : '');
      clear(t.tbody).append(...reply.offlineList.map((c) => t.row([
        { text: c.hostname || '—', class: c.hostname ? '' : 'muted' }, { text: c.client, class: 'mono' },
        { text: c.ip, class: 'mono' },
        { text: seenText(c, reply.available) }])));
      empty.hidden = reply.offlineList.length > 0;
      t.element.hidden = !empty.hidden; // no header over no rows
    } catch (e) {
      status(note, 'error', `The offline clients cannot be read: ${e.message}`);
    }
  }
  return { element, refresh };
}

// The search of the lease events.
export function historySection() {
  const who = h('input', { id: 'history-who', type: 'search', spellcheck: 'false',
    placeholder: '10.213.0.137 or 02:13:00:00:00:10' });
  const from = h('input', { id: 'history-from', type: 'datetime-local' });
  const to = h('input', { id: 'history-to', type: 'datetime-local' });
  const line = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const pageInfo = h('span', { class: 'page-info', 'aria-live': 'polite' });
  const prev = h('button', { type: 'button', class: 'button small', text: 'Previous', onclick: () => go(-1) });
  const next = h('button', { type: 'button', class: 'button small', text: 'Next', onclick: () => go(1) });
  const t = table('history-table', 'Lease events, newest first',
    ['Time', 'Event', 'Address', 'Client', 'Host name', 'Interface', 'Lease end']);
  const field = (label, input) => h('div', { class: 'field' }, h('label', { for: input.id, text: label }), input);
  const pager = h('div', { class: 'pager', hidden: true }, pageInfo, h('span', { class: 'pager-buttons' }, prev, next));
  const form = h('form', { class: 'toolbar history-form', novalidate: true },
    field('Address or client', who), field('From', from), field('To', to),
    h('button', { type: 'submit', class: 'button primary', text: 'Search' }));
  const element = h('section', { class: 'card', id: 'lease-history' },
    h('div', { class: 'card-head' }, h('div', {}, h('h2', { text: 'Lease history' }),
      h('p', { class: 'muted', text: 'Every grant, renewal, release and expiry, newest first. The newest event at or '
        + 'before a time shows who held an address then.' }))),
    form, line, t.element, pager);
  let query = null;
  let generation = 0;

  function draw(reply) {
    clear(t.tbody).append(...reply.historyList.map((e) => {
      const tr = t.row([dateTime(e.time), EVENT_WORDS[e.event] || e.event, { text: e.ip, class: 'mono' },
        { text: e.client, class: 'mono' }, { text: e.hostname || '—', class: e.hostname ? '' : 'muted' },
        e.ifname || '—', e.expiry ? dateTime(e.expiry) : 'never']);
      tr.dataset.event = e.event;
      return tr;
    }));
    const shownTo = reply.offset + reply.historyList.length;
    t.element.hidden = reply.historyList.length === 0; // no header over no rows
    pager.hidden = reply.total === 0;
    setText(pageInfo, reply.total ? `${reply.offset + 1}–${shownTo} of ${count(reply.total, 'event', 'events')}` : '');
    prev.disabled = reply.offset === 0;
    next.disabled = shownTo >= reply.total;
    if (!reply.available) status(line, noteOf(reply).kind, noteOf(reply).text);
    else if (reply.total) status(line, '', '');
    else {
      const filtered = ['address', 'client', 'from', 'to'].some((k) => k in query);
      status(line, '', filtered ? 'No event matches the search.' : 'No lease event has been recorded yet.');
    }
  }

  async function search() {
    const mine = ++generation;
    status(line, 'busy', 'Searching…');
    try {
      const reply = await listHistory(query);
      if (mine === generation) draw(reply);
    } catch (e) {
      if (mine === generation) status(line, 'error', e.desc || e.message);
    }
  }

  function go(step) {
    if (!query) return;
    query.offset = Math.max(0, query.offset + step * PAGE);
    search();
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const text = who.value.trim();
    query = { offset: 0, limit: PAGE };
    if (text) query[isAddress(text) ? 'address' : 'client'] = text;
    const start = secondsOf(from.value, false), end = secondsOf(to.value, true);
    if (start !== undefined) query.from = start;
    if (end !== undefined) query.to = end;
    search();
  });
  prev.disabled = true;
  next.disabled = true;
  t.element.hidden = true;
  // Before any search the newest events show, as an empty search finds them.
  function showNewest() {
    if (query) return;
    query = { offset: 0, limit: PAGE };
    search();
  }
  return { element, showNewest };
}
