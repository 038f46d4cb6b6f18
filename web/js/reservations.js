// Address reservations (for every interface): a table with search; rows
// added, edited and deleted here and saved as one list; CSV import with a
// report of which rows were taken and which refused, and CSV export.
import { DHCP } from './api.js';
import { h, clear, status, setText } from './dom.js';
import { parseCsv, toCsv } from './csv.js';
import { compareIp, count, isIPv4 } from './format.js';
import { check, getReservations, isMac, reservationRequest, setReservations } from './sources.js';

const CLIENT_ID = /^[0-9a-f]{2}(:[0-9a-f]{2})*$/i;
const HOSTNAME = /^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/;
const IPV6 = /^[0-9a-f:.]+$/i;

// What the page can tell before asking the server; the dry run has the last word.
function localProblem(r) {
  if (!r.client) return 'The client (MAC address or client id) is missing.';
  if (!isMac(r.client) && !CLIENT_ID.test(r.client)) return `"${r.client}" is neither a MAC address nor a client id in hex bytes.`;
  if (!r.ip) return 'The address is missing.';
  if (!isIPv4(r.ip) && !(r.ip.includes(':') && IPV6.test(r.ip))) return `"${r.ip}" is not an IP address.`;
  if (r.hostname && !HOSTNAME.test(r.hostname)) return `"${r.hostname}" is not a host name.`;
  return '';
}

const CSV_HEADER = ['client', 'ip', 'hostname'];
// A cell that export guarded against formula injection gets its text back.
const unguard = (cell) => (/^'[=+\-@]/.test(cell) ? cell.slice(1) : cell).trim();

export function reservationsPanel(root) {
  let stored = [];
  let rows = [];      // the list being edited: {client, ip, hostname, problem}
  let editing = -1;
  let search = '';

  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const pending = h('span', { class: 'pending' });
  const tbody = h('tbody');
  const report = h('div', { class: 'report', 'aria-live': 'polite' });
  const searchBox = h('input', { type: 'search', id: 'reservation-search', placeholder: 'Search client, address or name',
    'aria-label': 'Search reservations', oninput: (e) => { search = e.target.value.trim().toLowerCase(); drawRows(); } });
  const addForm = {
    client: h('input', { id: 'new-client', placeholder: 'aa:bb:cc:dd:ee:ff', autocomplete: 'off', spellcheck: 'false' }),
    ip: h('input', { id: 'new-ip', placeholder: '192.168.1.10', inputmode: 'decimal', autocomplete: 'off' }),
    hostname: h('input', { id: 'new-hostname', placeholder: 'optional', autocomplete: 'off', spellcheck: 'false' }),
  };
  const addMessage = h('p', { class: 'field-message', id: 'new-message', 'aria-live': 'polite' });
  const fileInput = h('input', { type: 'file', accept: '.csv,text/csv', id: 'csv-file', class: 'visually-hidden',
    onchange: (e) => { const f = e.target.files[0]; if (f) importFile(f); e.target.value = ''; } });

  const dirty = () => JSON.stringify(rows.map(strip)) !== JSON.stringify(stored);
  const strip = ({ client, ip, hostname }) => ({ client, ip, hostname });

  function drawPending() {
    setText(pending, dirty() ? 'Unsaved changes' : '');
  }

  function drawRows() {
    clear(tbody);
    const shown = rows.map((r, i) => [r, i]).filter(([r]) => !search ||
      [r.client, r.ip, r.hostname].some((v) => v.toLowerCase().includes(search)));
    for (const [r, i] of shown) tbody.append(i === editing ? editRow(r, i) : viewRow(r, i));
    if (shown.length === 0) {
      tbody.append(h('tr', {}, h('td', { colspan: 4, class: 'empty', text: rows.length ? 'No reservation matches.' : 'No reservations yet.' })));
    }
    drawPending();
  }

  function viewRow(r, i) {
    return h('tr', { class: r.problem ? 'has-error' : '' },
      h('td', { class: 'mono', text: r.client }),
      h('td', { class: 'mono', text: r.ip }),
      h('td', {}, r.hostname || h('span', { class: 'muted', text: '—' }),
        r.problem ? h('p', { class: 'field-message', role: 'alert', text: r.problem }) : null),
      h('td', { class: 'row-actions' },
        h('button', { type: 'button', class: 'button small', text: 'Edit', 'aria-label': `Edit ${r.ip}`,
          onclick: () => { editing = i; drawRows(); tbody.querySelector('input')?.focus(); } }),
        h('button', { type: 'button', class: 'button small danger', text: 'Delete', 'aria-label': `Delete ${r.ip}`,
          onclick: () => { rows.splice(i, 1); editing = -1; drawRows(); } })));
  }

  function editRow(r, i) {
    const inputs = ['client', 'ip', 'hostname'].map((key) =>
      h('input', { value: r[key], 'aria-label': { client: 'Client', ip: 'Address', hostname: 'Host name' }[key], spellcheck: 'false' }));
    const done = () => {
      const [client, ip, hostname] = inputs.map((x) => x.value.trim());
      rows[i] = { client, ip, hostname, problem: localProblem({ client, ip, hostname }) };
      editing = -1;
      drawRows();
    };
    inputs.forEach((x) => x.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); done(); }
      if (e.key === 'Escape') { editing = -1; drawRows(); }
    }));
    return h('tr', { class: 'editing' }, ...inputs.map((x) => h('td', {}, x)),
      h('td', { class: 'row-actions' },
        h('button', { type: 'button', class: 'button small primary', text: 'Done', onclick: done }),
        h('button', { type: 'button', class: 'button small', text: 'Cancel', onclick: () => { editing = -1; drawRows(); } })));
  }

  function add(event) {
    event.preventDefault();
    const r = { client: addForm.client.value.trim(), ip: addForm.ip.value.trim(), hostname: addForm.hostname.value.trim() };
    const problem = localProblem(r) || (rows.some((x) => x.ip === r.ip) ? `${r.ip} is reserved already.` : '');
    setText(addMessage, problem);
    if (problem) { addForm.client.closest('form').classList.add('has-error'); return; }
    addForm.client.closest('form').classList.remove('has-error');
    rows.push({ ...r, problem: '' });
    for (const x of Object.values(addForm)) x.value = '';
    addForm.client.focus();
    drawRows();
    status(statusLine, '', `Added ${r.ip}; save the list to keep it.`);
  }

  // The server's dry run of saving list: {valid, problems}, or null.
  function dryRun(list) {
    return check(`${DHCP}.Reservation`, reservationRequest(list));
  }

  function rowOfPath(path) {
    const m = /^reservationData\[(\d+)\]/.exec(path || '');
    return m ? Number(m[1]) : -1;
  }

  async function save() {
    rows.forEach((r) => { r.problem = localProblem(r); });
    if (rows.some((r) => r.problem)) {
      drawRows();
      status(statusLine, 'error', 'Nothing was saved: correct the marked rows.');
      return;
    }
    status(statusLine, 'busy', 'Saving…');
    try {
      const result = await dryRun(rows);
      if (result && !result.valid) {
        const general = [];
        for (const p of result.problems) {
          const i = rowOfPath(p.path);
          if (i >= 0 && rows[i] && p.severity === 'error') rows[i].problem = p.desc;
          else if (p.severity === 'error') general.push(p.desc);
        }
        drawRows();
        status(statusLine, 'error', `Nothing was saved: ${general.join(' ') || 'correct the marked rows.'}`);
        return;
      }
      await setReservations(rows);
      await load();
      status(statusLine, 'ok', `Saved ${count(rows.length, 'reservation', 'reservations')}.`);
    } catch (e) {
      const i = rowOfPath(e.desc);
      status(statusLine, 'error', `Nothing was saved: ${e.message}`);
      if (i >= 0 && rows[i]) { rows[i].problem = e.desc; drawRows(); }
    }
  }

  function exportCsv() {
    const text = toCsv([CSV_HEADER, ...rows.map((r) => [r.client, r.ip, r.hostname])]);
    const url = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
    const a = h('a', { href: url, download: 'reservations.csv' });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
    status(statusLine, 'ok', `Exported ${count(rows.length, 'reservation', 'reservations')} to reservations.csv.`);
  }

  // Each CSV row is taken or refused with its reason; taken rows join the
  // list unsaved, so the administrator sees them before saving.
  async function importFile(file) {
    status(statusLine, 'busy', `Reading ${file.name}…`);
    const text = await file.text();
    const table = parseCsv(text).filter((cells) => cells.some((c) => c.trim() !== ''));
    const header = table[0] ? table[0].map((c) => c.trim().toLowerCase()) : [];
    const hasHeader = header.includes('ip');
    const col = (name, fallback) => (hasHeader ? header.indexOf(name) : fallback);
    const cClient = hasHeader ? (header.indexOf('client') >= 0 ? header.indexOf('client') : header.indexOf('mac')) : 0;
    const cIp = col('ip', 1), cHost = col('hostname', 2);
    const outcome = [];
    const taken = [];
    const seen = new Set(rows.map((r) => r.ip));
    table.forEach((cells, index) => {
      if (hasHeader && index === 0) return;
      const line = index + 1;
      const r = { client: unguard(cells[cClient] ?? ''), ip: unguard(cells[cIp] ?? ''), hostname: cHost >= 0 ? unguard(cells[cHost] ?? '') : '' };
      let problem = localProblem(r);
      if (!problem && seen.has(r.ip)) problem = `${r.ip} is reserved already.`;
      if (problem) { outcome.push({ line, r, problem }); return; }
      seen.add(r.ip);
      taken.push({ line, r });
      outcome.push({ line, r, problem: '' });
    });
    // The server's dry run over the list with the taken rows refuses what
    // the page cannot see (a host name dnsmasq would not take, ...).
    try {
      const result = await dryRun([...rows, ...taken.map((t) => t.r)]);
      for (const p of result ? result.problems : []) {
        const t = taken[rowOfPath(p.path) - rows.length];
        if (t && p.severity === 'error') outcome.find((o) => o.line === t.line).problem = p.desc;
      }
    } catch (e) { /* the save's own checks still run */ }
    const accepted = outcome.filter((o) => !o.problem);
    rows.push(...accepted.map((o) => ({ ...o.r, problem: '' })));
    drawRows();
    drawReport(file.name, outcome);
    status(statusLine, accepted.length ? 'ok' : 'error',
      `${count(accepted.length, 'row', 'rows')} taken, ${outcome.length - accepted.length} refused. ${accepted.length ? 'Save the list to keep them.' : ''}`);
  }

  function drawReport(name, outcome) {
    clear(report).append(
      h('h3', { text: `Import of ${name}` }),
      h('table', { class: 'table compact', id: 'import-report' },
        h('thead', {}, h('tr', {}, h('th', { text: 'Row' }), h('th', { text: 'Reservation' }), h('th', { text: 'Result' }))),
        h('tbody', {}, ...outcome.map((o) => h('tr', { class: o.problem ? 'refused' : 'taken' },
          h('td', { text: String(o.line) }),
          h('td', { class: 'mono', text: [o.r.client, o.r.ip, o.r.hostname].filter(Boolean).join(' ') }),
          h('td', {}, h('span', { class: `badge ${o.problem ? 'error' : 'on'}`, text: o.problem ? 'Refused' : 'Taken' }),
            o.problem ? ` ${o.problem}` : ''))))),
      h('button', { type: 'button', class: 'button ghost small', text: 'Close report', onclick: () => clear(report) }));
  }

  function draw() {
    clear(root).append(
      h('section', { class: 'card' },
        h('div', { class: 'card-head' },
          h('div', {}, h('h2', { text: 'Reservations' }),
            h('p', { class: 'muted', text: 'A reserved client always gets the same address, on every interface.' })),
          h('div', { class: 'toolbar' },
            h('button', { type: 'button', class: 'button', text: 'Import CSV…', onclick: () => fileInput.click() }),
            h('button', { type: 'button', class: 'button', text: 'Export CSV', onclick: exportCsv }),
            fileInput)),
        h('form', { class: 'add-row', onsubmit: add, novalidate: true, 'aria-label': 'Add a reservation' },
          h('div', { class: 'field' }, h('label', { for: 'new-client', text: 'Client (MAC or client id)' }), addForm.client),
          h('div', { class: 'field' }, h('label', { for: 'new-ip', text: 'Address' }), addForm.ip),
          h('div', { class: 'field' }, h('label', { for: 'new-hostname', text: 'Host name' }), addForm.hostname),
          h('button', { type: 'submit', class: 'button', text: 'Add' }),
          addMessage),
        report,
        h('div', { class: 'toolbar search-bar' }, searchBox),
        h('div', { class: 'table-wrap' },
          h('table', { class: 'table', id: 'reservation-table' },
            h('caption', { class: 'visually-hidden', text: 'Reservations' }),
            h('thead', {}, h('tr', {}, h('th', { scope: 'col', text: 'Client' }), h('th', { scope: 'col', text: 'Address' }),
              h('th', { scope: 'col', text: 'Host name' }), h('th', { scope: 'col', text: 'Actions', class: 'visually-hidden-text' }))),
            tbody)),
        h('div', { class: 'actions' }, pending, statusLine,
          h('button', { type: 'button', class: 'button ghost', text: 'Revert', onclick: () => load() }),
          h('button', { type: 'button', class: 'button primary', text: 'Save list', onclick: save }))));
    drawRows();
  }

  async function load() {
    try {
      stored = (await getReservations()).sort((a, b) => compareIp(a.ip, b.ip));
      rows = stored.map((r) => ({ ...r, problem: '' }));
      editing = -1;
      draw();
    } catch (e) {
      clear(root).append(h('p', { class: 'status', 'data-kind': 'error', role: 'alert', text: `The reservations cannot be read: ${e.message}` }));
    }
  }

  return {
    // Unsaved edits stay while the administrator looks at another panel.
    show() { if (!root.firstChild || !dirty()) load(); },
    hide() {},
  };
}
