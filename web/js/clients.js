// The clients of one interface: their leases with host name, client,
// address, time left and state, and the name each resolves as in the
// appliance's DNS; search, sort by any column, paging. The
// table refreshes every few seconds by updating its rows in place, so that
// nothing flickers and focus stays where it is.
import { h, clear, status, setText } from './dom.js';
import { count, timeLeft } from './format.js';
import { hasLeaseActions, listLeases, releaseLease, reserveLease, servesOnlyReserved } from './sources.js';
import { askReservation } from './reserve-dialog.js';
import { announce, listen } from './changes.js';
import { historySection, lastSeenText, offlineSection, withLastSeen } from './lease_history.js';
import { dnsNameOf, getPublishedNames, unpublishedReason } from './dns_names.js';

const REFRESH_MS = 4000;
const PAGE_SIZES = [25, 50, 100, 250];
const COLUMNS = [
  { key: 'hostname', label: 'Host name' },
  { key: 'client', label: 'Client' },
  { key: 'ip', label: 'Address' },
  { key: 'remaining', label: 'Time left' },
  { key: 'state', label: 'State' },
  { key: 'lastSeen', label: 'Last seen', sortable: false },
];

const rowKey = (l) => `${l.ifname}|${l.ip}|${l.client}`;

// A page the server still stands by, its time left counted to now as the
// server counts it.
function sameLeasesAt(reply, now) {
  const leaseList = reply.leaseList.map((l) => ({
    ...l, remaining: l.state === 'active' && l.expires !== 0 ? l.expires - now : 0 }));
  return { ...reply, now, leaseList };
}

// A reserved client's lease runs out and is renewed like any other: its
// time left is shown, and the reservation beside its address.
function timeLeftText(lease) {
  if (lease.state === 'expired') return 'expired';
  return timeLeft(lease.remaining);
}

export function clientsPanel(root) {
  let ifname = '';
  const query = { search: '', sort: 'ip', order: 'asc', offset: 0, limit: 100 };
  let timer = 0;
  let generation = 0;
  // The last page drawn, whose revision the next poll sends back: while the
  // server answers "not modified" it sends no rows, and only the time left
  // moves on.
  let shown = null;
  // What the appliance's DNS publishes, asked at every refresh: a settings
  // change moves it without changing any lease.
  let published = null;
  const busy = new Set(); // rows with an action under way
  // The client a reserve told to come back for its address: once it holds
  // it, the words that it will no longer stand.
  let awaited = null;
  const rowsByKey = new Map();
  const offline = offlineSection();
  const history = historySection();

  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite', tabindex: '-1' });
  const updated = h('span', { class: 'muted updated' });
  const tbody = h('tbody');
  const pageInfo = h('span', { class: 'page-info', 'aria-live': 'polite' });
  const prev = h('button', { type: 'button', class: 'button small', text: 'Previous', onclick: () => page(-1) });
  const next = h('button', { type: 'button', class: 'button small', text: 'Next', onclick: () => page(1) });
  const empty = h('p', { class: 'empty', hidden: true });
  const dnsNote = h('p', { class: 'muted', id: 'client-dns-note', hidden: true });
  // Why a client that asks may be missing here: it was not answered.
  const servingNote = h('p', { class: 'muted', id: 'client-serving-note', hidden: true,
    text: 'Only reserved clients are served on this interface ("Serve only reserved clients" is on in the '
      + 'settings): a client without a reservation gets no address and does not show here.' });
  async function drawServing() {
    const mine = ifname;
    const only = await servesOnlyReserved(ifname).catch(() => false);
    if (mine === ifname) servingNote.hidden = !only;
  }
  let searchTimer = 0;
  const searchBox = h('input', { type: 'search', id: 'client-search', placeholder: 'Search name, client or address',
    'aria-label': 'Search clients', oninput: (e) => {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(() => { query.search = e.target.value; query.offset = 0; refresh(); }, 150);
    } });
  const sizeSelect = h('select', { id: 'client-page-size', 'aria-label': 'Rows per page',
    onchange: (e) => { query.limit = Number(e.target.value); query.offset = 0; refresh(); } },
  ...PAGE_SIZES.map((n) => h('option', { value: String(n), selected: n === query.limit, text: `${n} per page` })));

  const headerCells = COLUMNS.map((c) => {
    if (c.sortable === false) return h('th', { scope: 'col', 'data-key': c.key, text: c.label });
    const button = h('button', { type: 'button', class: 'sort', onclick: () => sortBy(c.key) },
      h('span', { text: c.label }), h('span', { class: 'sort-mark', 'aria-hidden': 'true' }));
    return h('th', { scope: 'col', 'data-key': c.key }, button);
  });

  function drawSortMarks() {
    headerCells.filter((th) => th.querySelector('.sort-mark')).forEach((th) => {
      const on = th.dataset.key === query.sort;
      th.setAttribute('aria-sort', on ? (query.order === 'asc' ? 'ascending' : 'descending') : 'none');
      setText(th.querySelector('.sort-mark'), on ? (query.order === 'asc' ? '▲' : '▼') : '');
    });
  }

  function sortBy(key) {
    if (query.sort === key) query.order = query.order === 'asc' ? 'desc' : 'asc';
    else { query.sort = key; query.order = 'asc'; }
    query.offset = 0;
    drawSortMarks();
    refresh();
  }

  function page(step) {
    query.offset = Math.max(0, query.offset + step * query.limit);
    refresh();
  }

  // Runs a row's action; afterwards focus goes to the row now in the
  // acted-on row's place (its lease may be gone), else the search box.
  async function act(lease, action, verb, done, changes) {
    const key = rowKey(lease);
    const place = [...tbody.children].indexOf(rowsByKey.get(key)?.tr);
    const hadFocus = root.contains(document.activeElement) || document.activeElement === document.body;
    busy.add(key);
    status(statusLine, 'busy', `${verb} ${lease.ip}…`);
    let ok = false;
    try {
      await action(lease);
      status(statusLine, 'ok', typeof done === 'function' ? done() : done);
      ok = true;
      for (const kind of changes) announce(kind, 'clients');
    } catch (e) {
      status(statusLine, 'error', `${lease.ip}: ${e.desc || e.message}`);
    } finally {
      busy.delete(key);
      await refresh();
    }
    if (!hadFocus) return;
    // After a reserve its words matter most; after a release, the next row.
    const row = tbody.children[Math.min(place, tbody.children.length - 1)];
    const after = row && rowsByKey.get(key)?.tr !== row ? row.querySelector('button.danger:not([disabled]):not([hidden])') : null;
    ((verb === 'Releasing' && ok ? after || searchBox : statusLine)).focus();
  }

  async function reserve(lease) {
    const known = new Set([...rowsByKey.values()].map((r) => r.lease.ip));
    const choice = await askReservation(lease, known);
    if (!choice) return;
    const name = lease.hostname || lease.client;
    await act(lease, (l) => reserveLease(l, choice), 'Reserving', () => {
      awaited = { client: lease.client, ip: choice.ip, name };
      return hasLeaseActions()
        ? `${choice.ip} is now reserved for ${name}. Its lease was ended: the client shows here again once it asks and gets ${choice.ip}.`
        : `${choice.ip} is now reserved for ${name}; the client gets it at its next renewal.`;
    }, ['reservations', 'leases']);
  }

  // A row is made once per lease and then only its changed texts are set.
  function makeRow(lease) {
    const cells = COLUMNS.map((c) => h('td', { class: { client: 'mono', ip: 'mono', remaining: 'nowrap' }[c.key] || '', 'data-label': c.label }));
    // The host name cell holds the name and, under it, the name it resolves as.
    const hostname = h('span');
    const dnsName = h('span', { class: 'dns-name' });
    cells[0].append(hostname, dnsName);
    const address = h('span');
    const reservedMark = h('span', { class: 'reserved-mark', text: 'reserved' });
    cells[2].append(address, reservedMark);
    const reserveButton = h('button', { type: 'button', class: 'button small reserve', text: 'Reserve…' });
    const release = h('button', { type: 'button', class: 'button small danger', text: 'Release' });
    const tr = h('tr', {}, ...cells, h('td', { class: 'row-actions' }, reserveButton, release));
    const row = { tr, cells, hostname, dnsName, address, reservedMark, reserve: reserveButton, release, lease };
    reserveButton.addEventListener('click', () => reserve(row.lease).catch((e) => status(statusLine, 'error', e.message)));
    release.addEventListener('click', () => act(row.lease, releaseLease, 'Releasing', `Released ${row.lease.ip}.`, ['leases']));
    return row;
  }

  function fillRow(row, lease) {
    row.lease = lease;
    const texts = [null, lease.client, null, timeLeftText(lease), lease.state, lastSeenText(lease.lastSeen)];
    texts.forEach((t, i) => { if (t !== null) setText(row.cells[i], t); });
    setText(row.address, lease.ip);
    row.reservedMark.hidden = !lease.reserved;
    setText(row.hostname, lease.hostname || '—');
    row.hostname.classList.toggle('muted', !lease.hostname);
    const dnsName = dnsNameOf(lease, published);
    setText(row.dnsName, dnsName);
    row.dnsName.title = dnsName ? `Resolves as ${dnsName} in the appliance's DNS` : '';
    row.dnsName.hidden = !dnsName;
    row.cells[4].dataset.state = lease.state;
    row.tr.dataset.ip = lease.ip;
    const key = rowKey(lease);
    const name = lease.hostname || lease.client;
    row.reserve.disabled = lease.reserved || busy.has(key);
    row.reserve.setAttribute('aria-label', `Reserve ${lease.ip} for ${name}`);
    row.reserve.title = lease.reserved ? 'Reserved already' : 'Make this address a reservation';
    row.release.hidden = !hasLeaseActions();
    row.release.disabled = busy.has(key);
    row.release.setAttribute('aria-label', `Release ${lease.ip} of ${name}`);
  }

  function drawLeases(reply) {
    const wanted = new Set(reply.leaseList.map(rowKey));
    for (const [key, row] of rowsByKey) if (!wanted.has(key)) { row.tr.remove(); rowsByKey.delete(key); }
    let before = tbody.firstChild;
    for (const lease of reply.leaseList) {
      const key = rowKey(lease);
      let row = rowsByKey.get(key);
      if (!row) { row = makeRow(lease); rowsByKey.set(key, row); }
      fillRow(row, lease);
      if (row.tr !== before) tbody.insertBefore(row.tr, before);
      before = row.tr.nextSibling;
    }
    const shownFrom = reply.total ? reply.offset + 1 : 0;
    const shownTo = reply.offset + reply.leaseList.length;
    setText(pageInfo, `${shownFrom.toLocaleString('en')}–${shownTo.toLocaleString('en')} of ${count(reply.total, 'client', 'clients')}`);
    prev.disabled = reply.offset === 0;
    next.disabled = shownTo >= reply.total;
    empty.hidden = reply.total > 0;
    setText(empty, query.search ? 'No client matches the search.' : 'No client holds a lease on this interface yet.');
    const back = awaited && reply.leaseList.find((l) => l.client === awaited.client && l.ip === awaited.ip && l.state === 'active');
    if (back) {
      status(statusLine, 'ok', `${awaited.name} holds its reserved address ${awaited.ip} now.`);
      awaited = null;
    }
    setText(updated, `Updated ${new Date().toLocaleTimeString('en-GB')}`);
  }

  async function refresh() {
    const mine = ++generation;
    clearTimeout(timer);
    try {
      const held = shown && shown.revision ? shown.revision : '';
      const [leases, names] = await Promise.all([listLeases(ifname, { ...query, ifNoneMatch: held }),
        getPublishedNames().catch(() => published)]);
      let reply = leases;
      if (mine !== generation) return;
      published = names;
      const reason = unpublishedReason(published, ifname);
      setText(dnsNote, reason);
      dnsNote.hidden = !reason;
      if (reply.notModified) {
        // Not the page held (it cannot be, but then no rows came): ask again for all.
        if (!shown || reply.revision !== held) { shown = null; refresh(); return; }
        reply = sameLeasesAt(shown, reply.now);
      } else {
        await withLastSeen(reply.leaseList);
        if (mine !== generation) return;
      }
      offline.refresh();
      shown = reply;
      // A page beyond the end after leases went away: back to the last one.
      if (reply.leaseList.length === 0 && reply.total > 0 && query.offset > 0) {
        query.offset = Math.floor((reply.total - 1) / query.limit) * query.limit;
        refresh();
        return;
      }
      drawLeases(reply);
      if (statusLine.dataset.kind === 'error' && statusLine.textContent.startsWith('The clients')) status(statusLine, '', '');
    } catch (e) {
      if (mine !== generation) return;
      status(statusLine, 'error', `The clients cannot be read: ${e.message}`);
    }
    if (mine === generation && ifname) timer = setTimeout(refresh, REFRESH_MS);
  }

  function draw() {
    clear(root).append(h('section', { class: 'card' },
      h('div', { class: 'card-head' },
        h('div', {}, h('h2', { text: 'Clients' }), h('p', { class: 'muted', text: 'Machines holding an address on this interface.' })),
        updated),
      h('div', { class: 'toolbar search-bar' }, searchBox, sizeSelect),
      statusLine,
      servingNote,
      dnsNote,
      h('div', { class: 'table-wrap' },
        h('table', { class: 'table responsive', id: 'client-table' },
          h('caption', { class: 'visually-hidden', text: 'Clients and their leases' }),
          h('thead', {}, h('tr', {}, ...headerCells, h('th', { scope: 'col' }, h('span', { class: 'visually-hidden', text: 'Actions' })))),
          tbody)),
      empty,
      h('div', { class: 'pager' }, pageInfo, h('span', { class: 'pager-buttons' }, prev, next))),
    offline.element, history.element);
    drawSortMarks();
    history.showNewest();
  }

  listen('reservations', () => { if (!root.hidden) refresh(); }, 'clients');
  listen('settings', () => { if (ifname) drawServing(); });

  return {
    show(name) {
      if (name !== ifname || !root.firstChild) {
        ifname = name;
        shown = null;
        query.offset = 0;
        rowsByKey.clear();
        clear(tbody);
        draw();
      }
      drawServing();
      refresh();
    },
    hide() { generation++; clearTimeout(timer); },
  };
}
