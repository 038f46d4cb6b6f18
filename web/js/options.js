// The DHCP options of an interface: the common ones (NTP servers, static
// routes, MTU, domain search, TFTP server) as fields of their own, every
// other one as a row of a table (the option chosen by name, or by number,
// for the whole interface or one subnet). What an option is (its number,
// name, value type, and the setting that owns it) comes from the module's
// option table (the Option row's describe), so an option added there shows
// here without an edit. It saves on its own, after the dry run.
import { call, DHCP } from './api.js';
import { h, clear, status, uid, workChanged } from './dom.js';
import { check, isStale } from './sources.js';
import { atField } from './labels.js';

const API = `${DHCP}.Option`;
// The options with a field of their own (for the whole interface).
const COMMON = [42, 121, 249, 26, 119, 66, 150];
const OTHER = 'other';
const PLACEHOLDER = {
  addresses: '10.0.0.1, 10.0.0.2', address: '10.0.0.1', domains: 'lan, corp.example', hex: '01:02:ab',
  routes: '10.9.0.0/16 10.0.0.1, 0.0.0.0/0 10.0.0.1', text: '', number: '',
};

let described = null; // the describe reply, asked once

async function optionsDeclared() {
  if (!described) described = await call(API, 1, 'describe');
  return described;
}

const listOf = (text) => String(text).split(/[\s,]+/).filter(Boolean);

function textOf(type, value) {
  if (value === undefined || value === null) return '';
  if (type === 'addresses' || type === 'domains') return value.join(', ');
  if (type === 'routes') return value.map((r) => `${r.network} ${r.gateway}`).join(', ');
  return String(value);
}

function valueOfText(type, text) {
  if (type === 'addresses' || type === 'domains') return listOf(text);
  if (type === 'routes') {
    return text.split(',').map((s) => s.trim()).filter(Boolean).map((pair) => {
      const [network = '', gateway = ''] = pair.split(/\s+/);
      return { network, gateway };
    });
  }
  if (type === 'number') return text.trim() === '' ? null : Number(text);
  return text.trim();
}

// An input for a value of type: read() gives the value, or undefined when
// the field is left empty.
function valueInput(type, value, attrs) {
  if (type === 'boolean') {
    const input = h('input', { type: 'checkbox', role: 'switch', class: 'switch', checked: value === true, ...attrs });
    return { input, read: () => input.checked };
  }
  const input = h('input', { type: type === 'number' ? 'number' : 'text', value: textOf(type, value),
    placeholder: PLACEHOLDER[type], autocomplete: 'off', spellcheck: 'false', ...attrs });
  return { input, read: () => (input.value.trim() === '' ? undefined : valueOfText(type, input.value)) };
}

// The ordinary subnets of ifname by their own index, which an entry's
// "subnet" names: their place in the settings' list is no index once a
// subnet behind a gap or the network-boot one stands among them.
async function subnetsOf(ifname) {
  const pools = (await call(`${DHCP}.Pool`, 1, 'list', { ifname })).poolList;
  return pools.filter((p) => p.kind === 'dhcp').map((p) => ({ index: p.index, startip: p.startip, endip: p.endip }));
}

// The "Sent to" choices: the whole interface, each subnet by its range, and
// a stored entry's subnet that no longer reads as one by its index.
function subnetChoices(subnets, chosen) {
  const known = subnets.some((s) => s.index === chosen);
  return [h('option', { value: '', text: 'Whole interface' }),
    ...subnets.map((s) => h('option', { value: String(s.index), text: `Subnet ${s.startip}–${s.endip}`, selected: s.index === chosen })),
    chosen !== undefined && !known ? h('option', { value: String(chosen), text: `Subnet number ${chosen + 1} (not found)`, selected: true }) : null];
}

export function optionsSection(ifname) {
  const card = h('section', { class: 'card dhcp-options', 'aria-labelledby': 'options-title' },
    h('h2', { id: 'options-title', text: 'DHCP options' }),
    h('p', { class: 'muted', text: 'Loading…' }));
  // As ipv6Section: unsaved() tells the page of edits not saved.
  const section = { node: card, ifname, what: 'the DHCP options', unsaved: () => false };
  load(card, ifname, section);
  return section;
}

async function load(card, ifname, section) {
  let table;
  let stored;
  let revision;
  let subnets = [];
  try {
    revision = (await call(`${DHCP}.Revision`, 1, 'get', { ifname })).options;
    [table, stored] = await Promise.all([optionsDeclared(), call(API, 1, 'get', { ifname })]);
    subnets = await subnetsOf(ifname);
  } catch (e) {
    section.unsaved = () => false;
    // An older module has no option row: the section goes.
    if (e.missing) card.remove();
    else clear(card).append(h('h2', { text: 'DHCP options' }), h('p', { class: 'status', 'data-kind': 'error', role: 'alert', text: `The DHCP options cannot be read: ${e.message}` }));
    return;
  }
  draw(card, ifname, table, stored.options, revision, subnets, section);
}

function draw(card, ifname, table, stored, revision, subnets, section) {
  const free = table.options.filter((k) => !k.owner);
  const byNumber = new Map(table.options.map((k) => [k.number, k]));
  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const problems = h('ul', { class: 'problems', 'aria-live': 'polite' });
  const message = () => h('p', { class: 'field-message', 'aria-live': 'polite' });
  const isCommon = (e) => COMMON.includes(e.number) && e.subnet === undefined;

  // The common fields.
  const common = COMMON.filter((n) => byNumber.has(n)).map((n) => {
    const kind = byNumber.get(n);
    const id = uid('opt');
    const entry = stored.find((e) => e.number === n && e.subnet === undefined);
    const field = valueInput(kind.type, entry?.value, { id, 'aria-describedby': `${id}-hint` });
    const msg = message();
    const row = h('div', { class: `field ${kind.type === 'routes' ? 'wide' : ''}` },
      h('label', { for: id, text: `${kind.label} (${n})` }), field.input,
      h('p', { id: `${id}-hint`, class: 'hint', text: kind.help }), msg);
    return { kind, field, msg, row, box: row };
  });

  // The table of the other entries.
  const body = h('tbody');
  const rows = [];
  // No header over no rows: the table shows once an option is added.
  const otherTable = h('div', { class: 'table-wrap' },
    h('table', { class: 'table compact responsive options-table' },
      h('thead', {}, h('tr', {}, ...['Option', 'Sent to', 'Value', ''].map((t) => h('th', { scope: 'col', text: t })))),
      body));
  const drawTable = () => { otherTable.hidden = rows.length === 0; };
  function addRow(entry) {
    const row = { msg: message() };
    const known = entry && byNumber.has(entry.number) && byNumber.get(entry.number).name ? entry.number : null;
    row.kind = h('select', { 'aria-label': 'Option' },
      ...free.map((k) => h('option', { value: String(k.number), text: `${k.name} (${k.number})`, selected: k.number === known })),
      h('option', { value: OTHER, text: 'Other, by number', selected: Boolean(entry) && known === null }));
    row.number = h('input', { type: 'number', min: 1, max: 254, 'aria-label': 'Option number', value: known === null && entry ? entry.number : '' });
    row.subnet = h('select', { 'aria-label': 'Sent to' }, ...subnetChoices(subnets, entry?.subnet));
    row.valueCell = h('td', { class: 'option-value', 'data-label': 'Value' });
    row.type = () => (row.kind.value === OTHER ? 'hex' : byNumber.get(Number(row.kind.value)).type);
    const drawValue = (value) => {
      row.field = valueInput(row.type(), value, { 'aria-label': 'Value' });
      const kind = byNumber.get(Number(row.kind.value));
      clear(row.valueCell).append(row.field.input, h('p', { class: 'hint', text: kind ? kind.help || kind.type : 'hex bytes' }), row.msg);
      row.number.hidden = row.kind.value !== OTHER;
    };
    row.kind.addEventListener('change', () => drawValue(undefined));
    drawValue(entry?.value);
    row.tr = h('tr', {}, h('td', { 'data-label': 'Option' }, row.kind, row.number),
      h('td', { 'data-label': 'Sent to' }, row.subnet), row.valueCell,
      h('td', { class: 'row-actions' }, h('button', { type: 'button', class: 'button ghost danger', 'data-writes': true, text: 'Remove',
        onclick: () => { rows.splice(rows.indexOf(row), 1); row.tr.remove(); drawTable(); dryRun(); } })));
    row.box = row.tr;
    rows.push(row);
    body.append(row.tr);
    drawTable();
  }
  stored.filter((e) => !isCommon(e)).forEach(addRow);
  drawTable();

  // The request, and for each of its entries the message line its problems go to.
  function request() {
    const options = [];
    const targets = [];
    for (const c of common) {
      const value = c.field.read();
      if (value === undefined || (Array.isArray(value) && value.length === 0)) continue;
      options.push({ option: c.kind.name, value });
      targets.push(c);
    }
    for (const row of rows) {
      const option = row.kind.value === OTHER ? Number(row.number.value) : byNumber.get(Number(row.kind.value)).name;
      const entry = { option, value: row.field.read() ?? '' };
      if (row.subnet.value !== '') entry.subnet = Number(row.subnet.value);
      options.push(entry);
      targets.push(row);
    }
    return { params: { ifname, options, ...(revision === undefined ? {} : { revision }) }, targets };
  }

  // Each problem at its option, in the page's words, the option marked.
  function show(list, targets) {
    for (const t of [...common, ...rows]) {
      t.msg.textContent = '';
      t.box.classList.remove('has-error', 'has-warning');
    }
    clear(problems);
    for (const p of list) {
      const at = /^options\[(\d+)\]/.exec(p.path);
      const target = at ? targets[Number(at[1])] : null;
      const warning = p.severity === 'warning';
      if (target) {
        target.msg.textContent = `${warning ? 'Warning: ' : ''}${atField(p, at[0])}`;
        target.box.classList.add(warning ? 'has-warning' : 'has-error');
      } else problems.append(h('li', { class: warning ? 'warning' : 'error', text: p.desc }));
    }
  }

  async function dryRun() {
    const { params, targets } = request();
    const result = await check(API, params);
    if (!result) return true;
    show(result.problems, targets);
    return result.valid;
  }

  async function save() {
    status(statusLine, 'busy', 'Checking…');
    try {
      if (!(await dryRun())) {
        status(statusLine, 'error', 'Nothing was saved: correct the marked options.');
        return;
      }
      status(statusLine, 'busy', 'Saving…');
      await call(API, 1, 'set', request().params);
      await load(card, ifname, section);
      status(card.querySelector('.status'), 'ok', 'Saved.');
    } catch (e) {
      if (isStale(e)) {
        show([], []);
        status(statusLine, 'error', 'Nothing was saved: the DHCP options were changed elsewhere (another tab or '
          + 'administrator) since you loaded them. Revert options shows theirs, and drops yours.');
        return;
      }
      show([{ severity: 'error', path: '', desc: e.desc || e.message }], []);
      status(statusLine, 'error', 'Nothing was saved: the server refused the options.');
    }
  }

  clear(card).append(
    h('h2', { id: 'options-title', text: 'DHCP options' }),
    h('p', { class: 'muted', text: 'Options sent to clients beyond the server settings. The router, DNS servers, domain, lease time, network boot file and WPAD are set in their own fields.' }),
    h('div', { onchange: () => dryRun() },
      h('div', { class: 'grid' }, ...common.map((c) => c.row)),
      otherTable),
    h('div', { class: 'add-row' }, h('button', { type: 'button', class: 'button', 'data-writes': true, text: 'Add option',
      onclick: () => { addRow(null); rows[rows.length - 1].kind.focus(); } })),
    h('div', { class: 'actions' }, problems, statusLine,
      h('button', { type: 'button', class: 'button ghost', text: 'Revert options', onclick: () => load(card, ifname, section) }),
      h('button', { type: 'button', class: 'button primary', 'data-writes': true, text: 'Save options', onclick: () => save() })));
  const drawn = JSON.stringify(request().params);
  section.unsaved = () => JSON.stringify(request().params) !== drawn;
  workChanged(card);
}
