// Address reservations (for every interface): a table with search; rows
// added, edited and deleted here and saved as one list, each with an
// optional note and lease time (without one a new entry gets its
// interface's); CSV import with a report of which rows were taken and which
// refused, and CSV export.
//
// The list is saved with the revision it was read at: a save over a list
// that changed meanwhile (a Reserve on the client list, another tab) is
// refused, and the administrator sees what changed and chooses.
import { h, clear, fill, status, setText, workChanged } from './dom.js';
import { parseCsv, toCsv } from './csv.js';
import { ask } from './dialog.js';
import { announce, listen } from './changes.js';
import { compareIp, count, isIPv4, minutesInWords } from './format.js';
import { atField, capitalize, entryIndex, inWords, labelOf, problemPath } from './labels.js';
import { checkReservations, getReservations, getRevisions, isMac, isStale, leaseTimeFor, normalMac, setReservations,
  subnetLeaseTimes } from './sources.js';

const CLIENT_ID = /^[0-9a-f]{2}(:[0-9a-f]{2})*$/i;
const HOSTNAME = /^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/;
const IPV6 = /^[0-9a-f:.]+$/i;
const FIELDS = ['client', 'ip', 'hostname', 'comment', 'leasetime'];
const FIELD_LABELS = { client: 'Client', ip: 'Address', hostname: 'Host name', comment: 'Note', leasetime: 'Lease time (minutes)' };
// The longest lease time in minutes whose seconds the host line holds.
const MAX_LEASE_MINUTES = 35791394;
// Where the server's problems are shown, by the member they name.
const FIELD_OF_MEMBER = { mac: 'client', clid: 'client', ip: 'ip', hostname: 'hostname', comment: 'comment', leasetime: 'leasetime' };

// A lease time as typed: empty is none (null), digits a number of minutes,
// anything else stays text for the checks to refuse.
export function leaseTimeOfText(text) {
  const t = String(text ?? '').trim();
  if (t === '') return null;
  return /^\d+$/.test(t) ? Number(t) : t;
}

const noteIsOneLine = (text) => [...text].every((c) => c.charCodeAt(0) >= 32 && c.charCodeAt(0) !== 127);

// What the page can tell before asking the server; the dry run has the last
// word. {field, text} or null.
export function localProblem(r) {
  if (!r.client) return { field: 'client', text: 'The client (MAC address or client id) is missing.' };
  if (!isMac(r.client) && !CLIENT_ID.test(r.client)) return { field: 'client', text: `"${r.client}" is neither a MAC address nor a client id in hex bytes.` };
  if (isIPv4(r.ip) && r.client.split(':').length === 5) return { field: 'client', text: 'A MAC address has six bytes; this one has five.' };
  if (!r.ip) return { field: 'ip', text: 'The address is missing.' };
  if (!isIPv4(r.ip) && !(r.ip.includes(':') && IPV6.test(r.ip))) return { field: 'ip', text: `"${r.ip}" is not an IP address.` };
  if (r.hostname && !HOSTNAME.test(r.hostname)) return { field: 'hostname', text: `"${r.hostname}" is not a host name.` };
  if (r.comment && (new TextEncoder().encode(r.comment).length > 255 || !noteIsOneLine(r.comment))) {
    return { field: 'comment', text: 'A note is at most 255 characters, on one line.' };
  }
  if (r.leasetime !== null && r.leasetime !== undefined &&
      !(Number.isInteger(r.leasetime) && r.leasetime >= 2 && r.leasetime <= MAX_LEASE_MINUTES)) {
    return { field: 'leasetime', text: `The lease time is a whole number of minutes from 2 to ${MAX_LEASE_MINUTES}, or empty for the interface's.` };
  }
  return null;
}

const CSV_HEADER = ['client', 'ip', 'hostname', 'comment', 'leasetime'];
// The names a header row may give each column, in any letter case.
const HEADER_NAMES = {
  client: ['client', 'mac', 'mac address', 'macaddress', 'hardware address', 'clid', 'client id', 'client identifier'],
  ip: ['ip', 'ip address', 'ipaddress', 'address', 'ipv4', 'ipv6'],
  hostname: ['hostname', 'host name', 'host', 'name', 'description'],
  comment: ['comment', 'note', 'notes', 'remark', 'remarks'],
  leasetime: ['leasetime', 'lease time', 'lease', 'lease time (minutes)', 'lease minutes', 'minutes'],
};
// A cell that export guarded against formula injection gets its text back.
const unguard = (cell) => (/^'[=+\-@]/.test(cell) ? cell.slice(1) : cell).trim();
const strip = ({ client, ip, hostname, comment, leasetime }) =>
  ({ client, ip, hostname, comment: comment || '', leasetime: leasetime ?? null });
const keyOf = (r) => `${r.client.toLowerCase()}|${r.ip}|${r.hostname}|${r.comment || ''}|${r.leasetime ?? ''}`;
const describe = (r) => [r.client, r.ip, r.hostname, r.comment && `“${r.comment}”`].filter(Boolean).join(' ');

// The columns of a header row, or null when the row is data.
function headerColumns(cells) {
  const names = cells.map((c) => c.trim().toLowerCase());
  const col = (field) => names.findIndex((n) => HEADER_NAMES[field].includes(n));
  const columns = { client: col('client'), ip: col('ip'), hostname: col('hostname'), comment: col('comment'),
    leasetime: col('leasetime') };
  return columns.client >= 0 && columns.ip >= 0 ? columns : null;
}

export function reservationsPanel(root) {
  let stored = [];
  let revision = '';
  let rows = [];      // the list being edited: {client, ip, hostname, comment, leasetime, problem: {field, text}, warning}
  let subnets = [];   // the lease time of each interface's subnets (subnetLeaseTimes)
  let editing = -1;
  let search = '';

  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite', tabindex: '-1' });
  const pending = h('span', { class: 'pending' });
  const tbody = h('tbody');
  const report = h('div', { class: 'report', 'aria-live': 'polite' });
  const conflictBox = h('div', { class: 'conflict card', role: 'alert', hidden: true });
  const searchBox = h('input', { type: 'search', id: 'reservation-search', placeholder: 'Search client, address or name',
    'aria-label': 'Search reservations', oninput: (e) => { search = e.target.value.trim().toLowerCase(); drawRows(); } });
  const addForm = {
    client: h('input', { id: 'new-client', placeholder: 'aa:bb:cc:dd:ee:ff', autocomplete: 'off', spellcheck: 'false' }),
    ip: h('input', { id: 'new-ip', placeholder: '192.168.1.10', inputmode: 'decimal', autocomplete: 'off' }),
    hostname: h('input', { id: 'new-hostname', placeholder: 'optional', autocomplete: 'off', spellcheck: 'false' }),
    comment: h('input', { id: 'new-comment', placeholder: 'optional', autocomplete: 'off', maxlength: 255 }),
    leasetime: h('input', { id: 'new-leasetime', inputmode: 'numeric', autocomplete: 'off', 'aria-describedby': 'new-leasetime-hint' }),
  };
  const leaseHint = h('p', { class: 'hint', id: 'new-leasetime-hint' });
  for (const input of [addForm.ip, addForm.leasetime]) input.addEventListener('input', () => drawLeaseHint());
  const addMessage = h('p', { class: 'field-message', id: 'new-message', 'aria-live': 'polite' });
  const fileInput = h('input', { type: 'file', accept: '.csv,text/csv', id: 'csv-file', class: 'visually-hidden',
    onchange: (e) => { const f = e.target.files[0]; if (f) importFile(f); e.target.value = ''; } });
  const saveButton = h('button', { type: 'button', class: 'button primary', text: 'Save list', onclick: () => save() });
  let built = false;

  const dirty = () => built && JSON.stringify(rows.map(strip)) !== JSON.stringify(stored);
  const entryName = (i) => (rows[i] ? `the reservation of ${rows[i].ip}` : `reservation ${i + 1}`);

  function drawPending() {
    setText(pending, dirty() ? 'Unsaved changes' : '');
    workChanged(root);
  }

  function drawRows() {
    clear(tbody);
    const shown = rows.map((r, i) => [r, i]).filter(([r]) => !search ||
      [r.client, r.ip, r.hostname, r.comment].some((v) => v.toLowerCase().includes(search)));
    for (const [r, i] of shown) tbody.append(i === editing ? editRow(r, i) : viewRow(r, i));
    if (shown.length === 0) {
      tbody.append(h('tr', {}, h('td', { colspan: 6, class: 'empty', text: rows.length ? 'No reservation matches.' : 'No reservations yet.' })));
    }
    drawPending();
  }

  // A row's messages stand in the cell of the value they are about.
  function cellNote(r, field) {
    const notes = [];
    if (r.problem && r.problem.field === field) notes.push(h('p', { class: 'field-message error', role: 'alert', text: r.problem.text }));
    if (r.warning && r.warning.field === field) notes.push(h('p', { class: 'field-message warning', text: `Warning: ${r.warning.text}` }));
    return notes;
  }

  function viewRow(r, i) {
    return h('tr', { class: r.problem ? 'has-error' : r.warning ? 'has-warning' : '', 'data-ip': r.ip },
      h('td', { class: 'mono', 'data-label': 'Client' }, h('span', { text: r.client }), cellNote(r, 'client')),
      h('td', { class: 'mono', 'data-label': 'Address' }, h('span', { text: r.ip }), cellNote(r, 'ip')),
      h('td', { 'data-label': 'Host name' }, r.hostname ? h('span', { text: r.hostname }) : h('span', { class: 'muted', text: '—' }),
        cellNote(r, 'hostname')),
      h('td', { 'data-label': 'Note' }, r.comment ? h('span', { text: r.comment }) : h('span', { class: 'muted', text: '—' }),
        cellNote(r, 'comment')),
      h('td', { 'data-label': 'Lease time' }, leaseCell(r), cellNote(r, 'leasetime')),
      h('td', { class: 'row-actions' },
        h('button', { type: 'button', class: 'button small', text: 'Edit', 'aria-label': `Edit ${r.ip}`,
          onclick: () => { editing = i; drawRows(); tbody.querySelector('input')?.focus(); } }),
        h('button', { type: 'button', class: 'button small danger', text: 'Delete', 'aria-label': `Delete ${r.ip}`,
          onclick: () => remove(i) })));
  }

  // The lease time an entry without one gets: {minutes, words}.
  function defaultLease(ip) {
    const subnet = leaseTimeFor(subnets, ip);
    if (subnet) return { minutes: subnet.leasetime, words: `${minutesInWords(subnet.leasetime)} (the interface's)` };
    // The server's day: IPv6 entries, and addresses no subnet holds.
    return { minutes: 1440, words: isIPv4(ip) ? '1 day (outside every subnet)' : '1 day' };
  }

  function leaseCell(r) {
    if (r.leasetime === null) return h('span', { class: 'muted', text: defaultLease(r.ip).words });
    return h('span', { text: minutesInWords(r.leasetime) || String(r.leasetime) });
  }

  function remove(i) {
    const [gone] = rows.splice(i, 1);
    editing = -1;
    drawRows();
    // Focus to the row that took its place, else the add form.
    const next = tbody.querySelectorAll('tr .row-actions .danger');
    (next[Math.min(i, next.length - 1)] || addForm.client).focus();
    status(statusLine, '', `Deleted ${gone.ip}; save the list to keep it so.`);
  }

  function focusRow(i, label) {
    tbody.querySelector(`button[aria-label="${label} ${CSS.escape(rows[i]?.ip || '')}"]`)?.focus();
  }

  function editRow(r, i) {
    const inputs = FIELDS.map((key) =>
      h('input', { value: r[key] ?? '', 'aria-label': FIELD_LABELS[key], spellcheck: 'false', autocomplete: 'off',
        ...(key === 'leasetime' ? { inputmode: 'numeric', placeholder: String(defaultLease(r.ip).minutes) } : {}) }));
    const stop = () => { editing = -1; drawRows(); focusRow(i, 'Edit'); };
    const done = () => {
      const [client, ip, hostname, comment, leasetime] = inputs.map((x) => x.value.trim());
      const edited = { client: normalMac(client), ip, hostname, comment, leasetime: leaseTimeOfText(leasetime) };
      rows[i] = { ...edited, problem: localProblem(edited), warning: null };
      stop();
      if (!rows[i].problem) checkRow(rows[i]);
    };
    inputs.forEach((x) => x.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); done(); }
      if (e.key === 'Escape') stop();
    }));
    return h('tr', { class: 'editing' }, ...inputs.map((x, k) => h('td', { 'data-label': FIELD_LABELS[FIELDS[k]] }, x)),
      h('td', { class: 'row-actions' },
        h('button', { type: 'button', class: 'button small primary', text: 'Done', onclick: done }),
        h('button', { type: 'button', class: 'button small', text: 'Cancel', onclick: stop })));
  }

  function add(event) {
    event.preventDefault();
    const r = newEntry();
    const problem = localProblem(r) || (rows.some((x) => x.ip === r.ip) ? { field: 'ip', text: `${r.ip} is reserved already.` } : null);
    showAddProblem(problem);
    if (problem) { addForm[problem.field].focus(); return; }
    rows.push({ ...r, problem: null, warning: null });
    for (const x of Object.values(addForm)) x.value = '';
    drawLeaseHint();
    addForm.client.focus();
    drawRows();
    status(statusLine, '', `Added ${r.ip}; save the list to keep it.`);
  }

  // What the add form holds, as an entry.
  function newEntry() {
    return { client: normalMac(addForm.client.value), ip: addForm.ip.value.trim(), hostname: addForm.hostname.value.trim(),
      comment: addForm.comment.value.trim(), leasetime: leaseTimeOfText(addForm.leasetime.value) };
  }

  // A problem ({field, text, severity}) of the add form at its field, or none.
  function showAddProblem(problem) {
    const formNode = addForm.client.closest('form');
    const warning = Boolean(problem) && problem.severity === 'warning';
    setText(addMessage, problem ? `${warning ? 'Warning: ' : ''}${problem.text}` : '');
    formNode.classList.toggle('has-error', Boolean(problem) && !warning);
    formNode.classList.toggle('has-warning', warning);
    for (const [key, input] of Object.entries(addForm)) {
      if (problem && !warning && problem.field === key) input.setAttribute('aria-invalid', 'true');
      else input.removeAttribute('aria-invalid');
    }
  }

  // The add form's lease time: empty takes the interface's of the address.
  function drawLeaseHint() {
    const ip = addForm.ip.value.trim();
    const fallback = ip ? defaultLease(ip) : { minutes: '', words: "the interface's lease time" };
    addForm.leasetime.placeholder = String(fallback.minutes);
    setText(leaseHint, addForm.leasetime.value.trim() === '' ? `Empty: ${fallback.words}`
      : minutesInWords(Number(addForm.leasetime.value)) || 'In minutes');
  }

  // The dry run of the entry being added once a field of it is left: its
  // problems at their field before it is added.
  async function checkNewEntry() {
    const r = newEntry();
    if (!r.client || !r.ip) { showAddProblem(null); return; }
    const local = localProblem(r);
    if (local) { showAddProblem(local); return; }
    try {
      const result = await dryRun([...rows, r]);
      if (JSON.stringify(newEntry()) !== JSON.stringify(r)) return; // typed on, or added meanwhile
      const own = (result ? result.problems : []).filter((p) => entryIndex(problemPath(p), 'reservationData') === rows.length);
      const p = own.find((x) => x.severity !== 'warning') || own[0];
      showAddProblem(p ? { ...noteOf(p), severity: p.severity } : null);
    } catch (e) { /* the save's own checks still run */ }
  }

  // The dry run of the list after an edit of row r: its problems at its cells.
  async function checkRow(r) {
    try {
      const list = rows;
      const result = await dryRun(list.map(strip));
      const i = list.indexOf(r);
      if (!result || list !== rows || i < 0) return;
      const own = result.problems.filter((p) => entryIndex(problemPath(p), 'reservationData') === i);
      if (own.length === 0) return;
      markRows(own, list);
      if (editing >= 0) return;
      // Redrawn with its messages; focus stays on the row's Edit button.
      const focused = tbody.contains(document.activeElement);
      drawRows();
      if (focused) focusRow(i, 'Edit');
    } catch (e) { /* the save's own checks still run */ }
  }

  // The server's dry run of saving list: {valid, problems}, or null.
  function dryRun(list) {
    return checkReservations(list);
  }

  // A problem of the dry run as {field, text} of the page.
  function noteOf(p) {
    const path = problemPath(p);
    const member = path.split('.')[1] || '';
    return { field: FIELD_OF_MEMBER[member] || 'client', text: atField(p, path, { entryName }) };
  }

  // The dry run's problems of each row, at the cell of the member they name.
  function markRows(problems, list = rows) {
    const general = [];
    for (const p of problems) {
      const i = entryIndex(problemPath(p), 'reservationData');
      const note = noteOf(p);
      if (i >= 0 && list[i]) {
        if (p.severity === 'warning') list[i].warning = list[i].warning || note;
        else list[i].problem = list[i].problem || note;
      } else {
        general.push(p);
      }
    }
    return general;
  }

  const inListWords = (p) => {
    const path = problemPath(p);
    return path ? `${capitalize(labelOf(path, { entryName }))}: ${atField(p, path, { entryName })}` : inWords(p.desc, { entryName });
  };

  async function save() {
    rows.forEach((r) => { r.problem = localProblem(r); r.warning = null; });
    if (rows.some((r) => r.problem)) {
      drawRows();
      status(statusLine, 'error', 'Nothing was saved: correct the marked rows.');
      statusLine.focus();
      return;
    }
    status(statusLine, 'busy', 'Checking…');
    try {
      const result = await dryRun(rows);
      const general = result ? markRows(result.problems) : [];
      drawRows();
      if (result && !result.valid) {
        const words = general.filter((p) => p.severity !== 'warning').map(inListWords);
        status(statusLine, 'error', `Nothing was saved: ${words.join(' ') || 'correct the marked rows.'}`);
        statusLine.focus();
        return;
      }
      const warnings = result ? result.problems.filter((p) => p.severity === 'warning') : [];
      if (warnings.length) status(statusLine, '', 'The server warns about this list.');
      if (warnings.length && !(await ask({
        title: warnings.length === 1 ? 'Save with a warning?' : `Save with ${warnings.length} warnings?`,
        body: ['The server accepts this list, but warns:',
          h('ul', { class: 'problems' }, ...warnings.map((p) => h('li', { class: 'warning', text: inListWords(p) }))),
          'Save anyway, or go back and change the marked rows.'],
        confirm: 'Save anyway', cancel: 'Go back',
      }))) {
        status(statusLine, '', 'Nothing was saved. The warnings are at their rows.');
        return;
      }
      status(statusLine, 'busy', 'Saving…');
      const saving = rows.map(strip);
      await setReservations(saving, revision);
      await load();
      status(statusLine, 'ok', `Saved ${count(saving.length, 'reservation', 'reservations')}.`);
      announce('reservations', 'reservations');
    } catch (e) {
      if (isStale(e)) { await conflict(); return; }
      const i = entryIndex(e.desc, 'reservationData');
      status(statusLine, 'error', `Nothing was saved: ${inWords(e.desc || e.message, { entryName })}`);
      if (i >= 0 && rows[i]) { rows[i].problem = { field: 'client', text: atField({ desc: e.desc }, '', { entryName }) }; drawRows(); }
      statusLine.focus();
    }
  }

  function hideConflict() { conflictBox.hidden = true; clear(conflictBox); }

  // The stored list moved on since it was read here: what changed, and a
  // choice between the new list and our edits put on it.
  async function conflict(why = 'Nothing was saved: the reservations were changed meanwhile (a Reserve on the client list, another tab or administrator).') {
    const freshRevision = await getRevisions('');
    const fresh = (await getReservations()).sort((a, b) => compareIp(a.ip, b.ip));
    const before = new Set(stored.map(keyOf));
    const after = new Set(fresh.map(keyOf));
    const added = fresh.filter((r) => !before.has(keyOf(r)));
    const removed = stored.filter((r) => !after.has(keyOf(r)));
    const line = describe;
    fill(conflictBox,
      h('h2', { text: 'The reservations were changed meanwhile', tabindex: '-1' }),
      h('p', { text: why }),
      h('ul', {}, ...added.map((r) => h('li', { text: `Added: ${line(r)}` })),
        ...removed.map((r) => h('li', { text: `Removed: ${line(r)}` }))),
      h('div', { class: 'toolbar' },
        h('button', { type: 'button', class: 'button primary', text: 'Put my changes on the new list', onclick: () => {
          // Ours: what we added and deleted against the list we had read.
          const mine = new Set(rows.map(keyOf));
          const ourAdds = rows.filter((r) => !before.has(keyOf(r))).map(strip);
          const ourDeletes = new Set(stored.filter((r) => !mine.has(keyOf(r))).map(keyOf));
          const merged = fresh.filter((r) => !ourDeletes.has(keyOf(r)));
          for (const r of ourAdds) if (!merged.some((m) => keyOf(m) === keyOf(r))) merged.push(r);
          take(fresh, freshRevision, merged);
          status(statusLine, '', 'Your changes are on the new list, not saved yet: check them and save.');
          saveButton.focus();
        } }),
        h('button', { type: 'button', class: 'button', text: 'Load the new list, drop mine', onclick: () => {
          take(fresh, freshRevision, fresh);
          status(statusLine, '', 'The reservations as stored now.');
          saveButton.focus();
        } })));
    conflictBox.hidden = false;
    status(statusLine, 'error', 'Not saved: the reservations were changed meanwhile.');
    conflictBox.querySelector('h2').focus();
  }

  function take(fresh, freshRevision, list) {
    drawLeaseHint();
    stored = fresh.map(strip);
    revision = freshRevision ? freshRevision.reservations : '';
    rows = list.map((r) => ({ ...strip(r), problem: null, warning: null }));
    editing = -1;
    hideConflict();
    drawRows();
    storedWarnings();
  }

  // What the server warns about in the stored list stays at its rows.
  async function storedWarnings() {
    try {
      const list = rows;
      const result = await dryRun(list.map(strip));
      if (!result || list !== rows) return;
      markRows(result.problems.filter((p) => p.severity === 'warning'), list);
      if (editing < 0) drawRows();
    } catch (e) { /* only a note */ }
  }

  function exportCsv() {
    const text = toCsv([CSV_HEADER, ...rows.map((r) => [r.client, r.ip, r.hostname, r.comment, r.leasetime ?? ''])]);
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
    const table = parseCsv(await file.text()).filter((r) => r.cells.some((c) => c.trim() !== ''));
    const columns = table.length ? headerColumns(table[0].cells) : null;
    const data = columns ? table.slice(1) : table;
    // Without a header, the columns of the export; the note and the lease
    // time may be missing (files of before they were kept).
    const col = columns || { client: 0, ip: 1, hostname: 2, comment: 3, leasetime: 4 };
    const outcome = [];
    const taken = [];
    const inList = new Set(rows.map((r) => r.ip));
    const fileIps = new Map(), fileClients = new Map(); // -> line
    for (const { line, cells } of data) {
      const cell = (k) => (col[k] >= 0 ? unguard(cells[col[k]] ?? '') : '');
      const r = { client: normalMac(cell('client')), ip: cell('ip'), hostname: cell('hostname'), comment: cell('comment'),
        leasetime: leaseTimeOfText(cell('leasetime')) };
      const local = localProblem(r);
      let problem = local ? local.text : '';
      if (!problem && fileIps.has(r.ip)) problem = `${r.ip} is on line ${fileIps.get(r.ip)} of the file already.`;
      else if (!problem && fileClients.has(r.client.toLowerCase())) problem = `${r.client} is on line ${fileClients.get(r.client.toLowerCase())} of the file already.`;
      else if (!problem && inList.has(r.ip)) problem = `${r.ip} is reserved already.`;
      if (!problem) {
        fileIps.set(r.ip, line);
        fileClients.set(r.client.toLowerCase(), line);
        taken.push({ line, r });
      }
      outcome.push({ line, r, problem });
    }
    // The server's dry run over the list with the taken rows refuses what
    // the page cannot see (a host name dnsmasq would not take, ...).
    try {
      const result = await dryRun([...rows, ...taken.map((t) => t.r)]);
      for (const p of result ? result.problems : []) {
        const path = problemPath(p);
        const t = taken[entryIndex(path, 'reservationData') - rows.length];
        if (t && p.severity !== 'warning') outcome.find((o) => o.line === t.line).problem = atField(p, path, { entryName });
      }
    } catch (e) { /* the save's own checks still run */ }
    const accepted = outcome.filter((o) => !o.problem);
    rows.push(...accepted.map((o) => ({ ...o.r, problem: null, warning: null })));
    drawRows();
    drawReport(file.name, outcome, Boolean(columns));
    status(statusLine, accepted.length ? 'ok' : 'error',
      `${count(accepted.length, 'row', 'rows')} taken, ${outcome.length - accepted.length} refused.${accepted.length ? ' Save the list to keep them.' : ''}`);
  }

  function drawReport(name, outcome, hadHeader) {
    const heading = h('h3', { text: `Import of ${name}`, tabindex: '-1' });
    fill(report,
      heading,
      hadHeader ? h('p', { class: 'muted', text: 'The first line named the columns.' }) : null,
      h('table', { class: 'table compact responsive', id: 'import-report' },
        h('thead', {}, h('tr', {}, h('th', { text: 'Line' }), h('th', { text: 'Reservation' }), h('th', { text: 'Result' }))),
        h('tbody', {}, ...outcome.map((o) => h('tr', { class: o.problem ? 'refused' : 'taken' },
          h('td', { 'data-label': 'Line', text: String(o.line) }),
          h('td', { class: 'mono', 'data-label': 'Reservation', text: describe(o.r) }),
          h('td', { 'data-label': 'Result' }, h('span', { class: `badge ${o.problem ? 'error' : 'on'}`, text: o.problem ? 'Refused' : 'Taken' }),
            o.problem ? ` ${o.problem}` : ''))))),
      h('button', { type: 'button', class: 'button ghost small', text: 'Close report', onclick: () => {
        clear(report);
        root.querySelector('#import-button')?.focus();
      } }));
    heading.focus();
  }

  function build() {
    built = true;
    clear(root).append(
      h('section', { class: 'card' },
        h('div', { class: 'card-head' },
          h('div', {}, h('h2', { text: 'Reservations' }),
            h('p', { class: 'muted', text: 'A reserved client always gets the same address, on every interface.' })),
          h('div', { class: 'toolbar' },
            h('button', { type: 'button', class: 'button', id: 'import-button', text: 'Import CSV…', onclick: () => fileInput.click() }),
            h('button', { type: 'button', class: 'button', text: 'Export CSV', onclick: exportCsv }),
            fileInput)),
        conflictBox,
        h('form', { class: 'add-row reservation-add', onsubmit: add, novalidate: true, 'aria-label': 'Add a reservation',
          onfocusout: (e) => { if (e.target.tagName === 'INPUT') checkNewEntry(); } },
          h('div', { class: 'field' }, h('label', { for: 'new-client', text: 'Client (MAC or client id)' }), addForm.client),
          h('div', { class: 'field' }, h('label', { for: 'new-ip', text: 'Address' }), addForm.ip),
          h('div', { class: 'field' }, h('label', { for: 'new-hostname', text: 'Host name' }), addForm.hostname),
          h('div', { class: 'field' }, h('label', { for: 'new-comment', text: 'Note' }), addForm.comment),
          h('div', { class: 'field' }, h('label', { for: 'new-leasetime', text: 'Lease time' }),
            h('div', { class: 'with-unit' }, addForm.leasetime, h('span', { class: 'unit', text: 'min' })), leaseHint),
          h('button', { type: 'submit', class: 'button', text: 'Add' }),
          addMessage),
        report,
        h('div', { class: 'toolbar search-bar' }, searchBox),
        h('div', { class: 'table-wrap' },
          h('table', { class: 'table responsive', id: 'reservation-table' },
            h('caption', { class: 'visually-hidden', text: 'Reservations' }),
            h('thead', {}, h('tr', {}, h('th', { scope: 'col', text: 'Client' }), h('th', { scope: 'col', text: 'Address' }),
              h('th', { scope: 'col', text: 'Host name' }), h('th', { scope: 'col', text: 'Note' }),
              h('th', { scope: 'col', text: 'Lease time' }),
              h('th', { scope: 'col' }, h('span', { class: 'visually-hidden', text: 'Actions' })))),
            tbody)),
        h('div', { class: 'actions' }, pending, statusLine,
          h('button', { type: 'button', class: 'button ghost', text: 'Revert', onclick: async () => {
            await load();
            status(statusLine, '', 'Reverted to the stored list.');
          } }),
          saveButton)));
  }

  async function load() {
    try {
      const revisions = await getRevisions('');
      const list = (await getReservations()).sort((a, b) => compareIp(a.ip, b.ip));
      // Without the interfaces' lease times the page says less, no more.
      subnets = await subnetLeaseTimes().catch(() => []);
      if (!built) build();
      take(list, revisions, list);
    } catch (e) {
      built = false;
      clear(root).append(h('p', { class: 'status', 'data-kind': 'error', role: 'alert', text: `The reservations cannot be read: ${e.message}` }));
    }
  }

  // A Reserve on the client list (or a save in another panel): refreshed at
  // once when nothing here is unsaved, else said, with what changed.
  listen('reservations', () => {
    if (!dirty()) { if (!root.hidden) load(); return; }
    conflict('The reservations were changed on the server while you edit them here (a Reserve on the client list, another tab or administrator).');
  }, 'reservations');

  return {
    // Unsaved edits stay while the administrator looks at another panel.
    show() { if (!built || !dirty()) load(); },
    hide() {},
    // A reservation typed into the add form and not yet added is work too.
    unsaved: () => {
      if (dirty()) return 'the reservation list';
      return Object.values(addForm).some((input) => input.value.trim()) ? 'the reservation being added' : '';
    },
    discard() { rows = stored.map((r) => ({ ...r, problem: null, warning: null })); },
  };
}
