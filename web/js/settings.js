// Server settings of one interface: the switch, lease time, DNS servers,
// domain, the subnets, the network-boot subnet and the WPAD address.
//
// Before a save the server's dry run has its say: errors stop the save at
// their fields, warnings are listed and need "Save anyway"; what it still
// warns about after the save stays at the fields. Each set carries the
// revision the settings were loaded at, so a save over someone else's newer
// settings is refused and the administrator chooses what to keep.
import { call, DHCP } from './api.js';
import { h, clear, fill, status, workChanged } from './dom.js';
import { Form, fieldOfSetting } from './form.js';
import { ask } from './dialog.js';
import { announce } from './changes.js';
import { minutesInWords } from './format.js';
import { atField, inList, labelOf, learnLabels, pathInDesc, problemPath, withoutRepeats } from './labels.js';
import { check, getRevisions, getSwitchedOff, isStale, withRevision } from './sources.js';
import { ipv6Section } from './ipv6.js';
import { optionsSection } from './options.js';
import { netbootSection } from './netboot.js';

// The interface-wide fields are made from the module's declaration of the
// settings (the server settings' describe: name, type, label, help, unit),
// so a setting added there shows here without an edit. The page adds its
// own touches to some and puts these first, in this order.
const SERVER_ORDER = ['enable', 'leasetime', 'pdns', 'sdns', 'domain'];
const SERVER_TOUCHES = {
  enable: { hint: null },
  leasetime: { hint: (v) => (Number.isInteger(v) && v > 0 ? `Clients keep an address for ${minutesInWords(v)} before they must renew.`
    : 'A whole number of minutes.') },
  pdns: { placeholder: '192.168.1.1', inputmode: 'decimal', hint: null },
  sdns: { placeholder: 'optional', inputmode: 'decimal', hint: null },
  domain: { placeholder: 'lan', hint: null },
};
const SERVER_VERSION = 2; // of the server settings' get, set and check
let SERVER = []; // the fields, once the declaration is read
let serverDeclared = null;

async function serverFields() {
  if (!serverDeclared) {
    serverDeclared = (await call(DHCP, SERVER_VERSION, 'describe')).settings;
    learnLabels(serverDeclared);
  }
  const rank = (s) => (SERVER_ORDER.includes(s.name) ? SERVER_ORDER.indexOf(s.name) : SERVER_ORDER.length);
  return [...serverDeclared].sort((a, b) => rank(a) - rank(b))
    .map((s) => ({ ...fieldOfSetting(s), ...SERVER_TOUCHES[s.name] }));
}
const SUBNET = [
  { key: 'activated', label: 'Serve this subnet', type: 'switch' },
  { key: 'startip', label: 'First address', placeholder: '192.168.1.100', inputmode: 'decimal' },
  { key: 'endip', label: 'Last address', placeholder: '192.168.1.200', inputmode: 'decimal' },
  { key: 'netmask', label: 'Netmask', placeholder: '255.255.255.0', inputmode: 'decimal' },
  { key: 'gateway', label: 'Gateway', placeholder: '192.168.1.1', inputmode: 'decimal' },
];
const PXE = [
  { key: 'enable', label: 'Network boot (PXE) on this interface', type: 'switch',
    hint: 'Only one interface serves network boot; switching it on here switches it off elsewhere.' },
  { key: 'startip', label: 'First address', inputmode: 'decimal' },
  { key: 'endip', label: 'Last address', inputmode: 'decimal' },
  { key: 'netmask', label: 'Netmask', inputmode: 'decimal' },
  { key: 'gateway', label: 'Gateway', inputmode: 'decimal' },
  { key: 'dns', label: 'DNS server', inputmode: 'decimal' },
  { key: 'bootloader', label: 'Boot file', placeholder: 'pxelinux.0', wide: true },
];
const WPAD = [
  { key: 'enable', label: 'Proxy auto-discovery (WPAD, option 252)', type: 'switch' },
  { key: 'url', label: 'WPAD address', placeholder: 'http://wpad.lan/wpad.dat', wide: true, inputmode: 'url' },
];
// Each part: its call, the prefix of its fields, and its revision's name.
const PARTS = {
  server: { api: DHCP, version: SERVER_VERSION, prefix: '', revision: 'settings', section: null },
  pxe: { api: `${DHCP}.PXE`, prefix: 'pxe.', revision: 'pxe', section: 'Network boot', dryRun: true },
  wpad: { api: `${DHCP}.WPAD`, prefix: 'wpad.', revision: 'wpad', section: 'Web proxy' },
};
PARTS.server.dryRun = true;

const blankSubnet = () => ({ activated: true, startip: '', endip: '', netmask: '255.255.255.0', gateway: '' });
const pick = (object, specs) => Object.fromEntries(specs.map((s) => [s.key, object[s.key]]));
const sameRange = (a, b) => a.startip === b.startip && a.endip === b.endip && a.netmask === b.netmask;

// What the server holds, read in one go: the revisions first.
async function fetchAll(ifname) {
  const revisions = await getRevisions(ifname);
  const [server, pxe, wpad, switchedOff, fields] = await Promise.all([
    call(DHCP, SERVER_VERSION, 'get', { ifname }), call(`${DHCP}.PXE`, 1, 'get', { ifname }),
    call(`${DHCP}.WPAD`, 1, 'get', { ifname }), getSwitchedOff(ifname), serverFields(),
  ]);
  SERVER = fields;
  delete pxe.ifname;
  return { server, pxe, wpad, switchedOff, revisions };
}

// A stored state as field paths and values, to tell what changed.
function flatten(data) {
  const out = new Map();
  for (const spec of SERVER) out.set(spec.key, data.server[spec.key]);
  data.server.subnetList.filter((s) => !s.pxe).forEach((s, i) => {
    for (const spec of SUBNET) out.set(`subnetData[${i}].${spec.key}`, s[spec.key]);
  });
  for (const spec of PXE) out.set(`pxe.${spec.key}`, data.pxe[spec.key]);
  for (const spec of WPAD) out.set(`wpad.${spec.key}`, data.wpad[spec.key]);
  return out;
}

const shown = (v) => (v === true ? 'on' : v === false ? 'off' : v === '' || v === undefined || v === null ? 'empty' : String(v));

function fieldLabel(path) {
  const section = path.startsWith('pxe.') ? 'Network boot' : path.startsWith('wpad.') ? 'Web proxy' : null;
  return labelOf(path, { section });
}

// "Lease time: 60 -> 90", "Subnet 2 added", one line each.
export function describeChanges(before, after) {
  const lines = [];
  const subnets = (m) => new Set([...m.keys()].filter((k) => k.startsWith('subnetData[')).map((k) => k.split('.')[0]));
  const a = subnets(before), b = subnets(after);
  for (const [path, value] of after) {
    const entry = path.split('.')[0];
    if (path.startsWith('subnetData[') && !a.has(entry)) continue;
    if (before.has(path) && before.get(path) !== value) lines.push(`${fieldLabel(path)}: ${shown(before.get(path))} → ${shown(value)}`);
  }
  for (const entry of b) if (!a.has(entry)) lines.push(`${labelOf(entry)} added (${after.get(`${entry}.startip`)} – ${after.get(`${entry}.endip`)})`);
  for (const entry of a) if (!b.has(entry)) lines.push(`${labelOf(entry)} removed`);
  return lines;
}

export function settingsPanel(root, { onSaved }) {
  let ifname = '';
  let loaded = null; // what the server holds: {server, pxe, wpad, switchedOff, revisions, requests}
  let subnets = [];
  let tried = false; // a save was tried: every problem shows
  let checking = 0;
  let storedNotes = new Set(); // warnings about what is stored: they always show
  let form = new Form();
  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite', tabindex: '-1' });
  const formProblems = h('ul', { class: 'problems', 'aria-live': 'polite' });
  const subnetList = h('div', { class: 'subnets' });
  const restoreNote = h('div', { class: 'note', 'aria-live': 'polite', hidden: true });
  const conflictBox = h('div', { class: 'conflict card', role: 'alert', hidden: true });
  let saveButton = null;
  let sections = []; // IPv6 and the DHCP options: {node, ifname, what, unsaved()}

  function serverRequest() {
    const server = form.values('', SERVER.filter((f) => f.key !== 'leasetime'));
    const leasetime = form.value('leasetime');
    return {
      ifname, ...server, ...(leasetime === null ? {} : { leasetime }),
      subnetData: subnets.map((_, i) => form.values(`subnetData[${i}].`, SUBNET)),
    };
  }
  const requestOf = {
    server: serverRequest,
    pxe: () => ({ ifname, ...form.values('pxe.', PXE) }),
    wpad: () => ({ ifname, ...form.values('wpad.', WPAD) }),
  };
  const currentRequests = () => Object.fromEntries(Object.keys(PARTS).map((p) => [p, requestOf[p]()]));
  const changed = (part, request) => JSON.stringify(request) !== JSON.stringify(loaded.requests[part]);
  const dirty = () => Boolean(loaded && root.contains(saveButton) &&
    Object.keys(PARTS).some((p) => changed(p, requestOf[p]())));

  function readSubnets() { subnets = subnets.map((_, i) => form.values(`subnetData[${i}].`, SUBNET)); }

  function drawSubnets() {
    form.forget('subnetData[');
    clear(subnetList);
    subnets.forEach((subnet, i) => {
      const fields = SUBNET.map((spec) => form.field(spec, `subnetData[${i}].${spec.key}`, subnet[spec.key]));
      subnetList.append(h('fieldset', { class: 'subnet', 'data-index': String(i) },
        h('legend', { text: `Subnet ${i + 1}` }),
        form.group(`subnetData[${i}]`),
        fields[0],
        h('div', { class: 'grid' }, ...fields.slice(1)),
        h('button', { type: 'button', class: 'button ghost danger', 'aria-label': `Remove subnet ${i + 1}`,
          text: 'Remove subnet', onclick: () => removeSubnet(i) })));
    });
    if (subnets.length === 0) subnetList.append(h('p', { class: 'muted', text: 'No subnet yet: add one to hand out addresses.' }));
    drawRestoreNote();
  }

  function removeSubnet(i) {
    readSubnets();
    subnets.splice(i, 1);
    drawSubnets();
    // Focus stays in the list: the subnet now in its place, else Add subnet.
    const next = subnetList.querySelectorAll('fieldset')[Math.min(i, subnets.length - 1)];
    (next ? next.querySelector('input') : root.querySelector('#add-subnet')).focus();
    status(statusLine, '', `Subnet ${i + 1} removed; save the settings to keep it so.`);
  }

  // Under the switch: what switching DHCP on brings back, or what stays off.
  function drawRestoreNote() {
    if (!loaded || !form.fields.has('enable')) return;
    clear(restoreNote);
    const on = form.value('enable');
    const record = loaded.switchedOff;
    const indexes = record && record.switchedOff
      ? record.subnets.map((r) => subnets.findIndex((s, i) => sameRange(form.values(`subnetData[${i}].`, SUBNET), r))).filter((i) => i >= 0)
      : [];
    const names = indexes.map((i) => `Subnet ${i + 1} (${form.value(`subnetData[${i}].startip`)} – ${form.value(`subnetData[${i}].endip`)})`);
    if (record && record.switchedOff && record.pxe) names.push('network boot');
    const activeCount = subnets.filter((_, i) => form.value(`subnetData[${i}].activated`)).length;
    let text = '';
    let offer = null;
    if (!loaded.server.enable && names.length) {
      text = on ? `Switching on brings back ${listInWords(names)}, as they served before DHCP was switched off.`
        : `DHCP was switched off here. Switching it on brings back ${listInWords(names)}.`;
    } else if (on && subnets.length > 0 && activeCount === 0) {
      text = 'No subnet is switched on, so the server would hand out no address.';
      offer = h('button', { type: 'button', class: 'button small', text: 'Switch on every subnet', onclick: () => {
        subnets.forEach((_, i) => form.setValue(`subnetData[${i}].activated`, true));
        drawRestoreNote();
        status(statusLine, '', 'Every subnet is switched on; save the settings to keep it so.');
        form.fields.get('subnetData[0].activated')?.input.focus();
      } });
    } else if (!on && loaded.server.enable) {
      text = 'Switching off also stops every subnet and network boot on this interface.' +
        (record ? ' Switching on again brings them back.' : '');
    }
    restoreNote.hidden = !text;
    if (text) fill(restoreNote, h('p', { text }), offer);
  }

  // Switching on in the form shows what the server will bring back.
  function switchedOn() {
    const record = loaded.switchedOff;
    if (!loaded.server.enable && form.value('enable') && record && record.switchedOff) {
      subnets.forEach((_, i) => {
        if (record.subnets.some((r) => sameRange(form.values(`subnetData[${i}].`, SUBNET), r))) form.setValue(`subnetData[${i}].activated`, true);
      });
      if (record.pxe) form.setValue('pxe.enable', true);
    }
    drawRestoreNote();
  }

  function draw() {
    form = new Form({ onLeave: () => dryRun() });
    clear(root);
    hideConflict();
    const server = loaded.server;
    subnets = server.subnetList.filter((s) => !s.pxe).map((s) => pick(s, SUBNET));
    const section = (title, description, ...content) => h('section', { class: 'card' },
      h('h2', { text: title }), description ? h('p', { class: 'muted', text: description }) : null, ...content);
    saveButton = h('button', { type: 'submit', class: 'button primary', text: 'Save settings' });
    const formNode = h('form', { class: 'settings', novalidate: true, onsubmit: (e) => { e.preventDefault(); save(); },
      onkeydown: enterInField },
    conflictBox,
    section('Server', null,
      form.field(SERVER[0], SERVER[0].key, server[SERVER[0].key]),
      restoreNote,
      h('div', { class: 'grid' }, ...SERVER.slice(1).filter((spec) => spec.type !== 'switch')
        .map((spec) => form.field(spec, spec.key, server[spec.key]))),
      ...SERVER.slice(1).filter((spec) => spec.type === 'switch').map((spec) => form.field(spec, spec.key, server[spec.key]))),
    section('Subnets', 'The address ranges handed out on this interface.',
      subnetList,
      h('button', { type: 'button', class: 'button', id: 'add-subnet', text: 'Add subnet',
        onclick: () => { readSubnets(); subnets.push(blankSubnet()); drawSubnets(); subnetList.querySelector('fieldset:last-of-type input[type=text]')?.focus(); } })),
    section('Network boot', 'A subnet whose clients boot from the network, and the file they load: one file '
      + 'for every kind of machine. Network boot by architecture, below, gives BIOS and UEFI machines each their own.',
      form.field(PXE[0], 'pxe.enable', loaded.pxe.enable),
      h('div', { class: 'grid' }, ...PXE.slice(1).map((spec) => form.field(spec, `pxe.${spec.key}`, loaded.pxe[spec.key])))),
    section('Web proxy', null,
      form.field(WPAD[0], 'wpad.enable', loaded.wpad.enable),
      h('div', { class: 'grid' }, form.field(WPAD[1], 'wpad.url', loaded.wpad.url))),
    h('div', { class: 'actions sticky' }, formProblems, statusLine,
      h('button', { type: 'button', class: 'button ghost', text: 'Revert', onclick: () => revert() }),
      saveButton));
    // IPv6, network boot by architecture and the DHCP options save on their
    // own, so they stand outside the form; their unsaved edits outlive a
    // reload of the form (its save or Revert).
    sections = [netbootSection, ipv6Section, optionsSection].map((make, i) => (sections[i]?.ifname === ifname && sections[i].unsaved()
      ? sections[i] : make(ifname)));
    root.append(formNode, ...sections.map((s) => s.node));
    drawSubnets();
    form.fields.get('enable').input.addEventListener('change', switchedOn);
  }

  // Enter in a field checks it and says how to save; it saves nothing.
  function enterInField(event) {
    const target = event.target;
    if (event.key !== 'Enter' || target.tagName !== 'INPUT' || target.type === 'checkbox') return;
    event.preventDefault();
    form.touched.add(target.dataset.path);
    dryRun();
    status(statusLine, '', dirty() ? 'Not saved yet: press Save settings to keep the changes.' : 'Nothing changed.');
  }

  const sectionOf = (part) => ({ section: PARTS[part].section || undefined });

  // Shows problems where they belong; those without a field in the list at
  // the bottom.
  function show(results, everything) {
    form.clearProblems();
    clear(formProblems);
    for (const { part, problems } of results) {
      for (const p of withoutRepeats(problems)) {
        const raw = problemPath(p);
        const path = raw ? PARTS[part].prefix + raw : '';
        const kept = storedNotes.has(`${path}|${p.desc}`);
        if (path && form.has(path)) {
          if (kept || form.shows(path, everything)) form.problem(path, p.severity, atField(p, raw));
        } else if (everything || kept) {
          formProblems.append(h('li', { class: p.severity === 'warning' ? 'warning' : 'error',
            text: `${p.severity === 'warning' ? 'Warning: ' : ''}${inList(p, sectionOf(part))}` }));
        }
      }
    }
  }

  // The dry runs of the parts that have one: [{part, problems, valid}].
  async function runChecks(requests, all = false) {
    const results = [];
    for (const part of Object.keys(PARTS).filter((p) => PARTS[p].dryRun)) {
      if (part === 'pxe' && !all && !changed('pxe', requests.pxe)) continue;
      const result = await check(PARTS[part].api, requests[part], PARTS[part].version);
      if (result) results.push({ part, problems: result.problems, valid: result.valid });
    }
    return results;
  }

  // After a field was left: its problems, and those of fields left before.
  async function dryRun() {
    const mine = ++checking;
    try {
      const results = await runChecks(currentRequests());
      if (mine === checking) show(results, tried);
    } catch (e) { /* the save's own check tells */ }
  }

  // What the server still warns about in what is stored, at the fields.
  async function storedWarnings() {
    const mine = ++checking;
    try {
      const results = await runChecks(loaded.requests, true);
      if (mine !== checking) return;
      const warnings = results.map((r) => ({ ...r, problems: r.problems.filter((p) => p.severity === 'warning') }));
      storedNotes = new Set(warnings.flatMap((r) => r.problems.map((p) => {
        const raw = problemPath(p);
        return `${raw ? PARTS[r.part].prefix + raw : ''}|${p.desc}`;
      })));
      show(warnings, true);
    } catch (e) { /* only a note */ }
  }

  // A refusal of a set, shown at the field its words name.
  function showRefusal(error, part) {
    const desc = error.desc || error.message;
    const prefix = PARTS[part].prefix;
    const paths = [...form.fields.keys()].filter((p) => (prefix ? p.startsWith(prefix) : !p.includes('.') || p.startsWith('subnetData')))
      .map((p) => p.slice(prefix.length));
    const raw = pathInDesc(desc, paths);
    show([{ part, problems: [{ severity: 'error', path: raw, desc }] }], true);
    if (!form.focusFirstError()) statusLine.focus();
  }

  async function save() {
    tried = true;
    const requests = currentRequests();
    const parts = Object.keys(PARTS).filter((p) => changed(p, requests[p]));
    status(statusLine, 'busy', 'Checking…');
    try {
      ++checking;
      const results = await runChecks(requests);
      show(results, true);
      const problems = results.flatMap((r) => withoutRepeats(r.problems).map((p) => ({ ...p, part: r.part })));
      if (problems.some((p) => p.severity !== 'warning')) {
        status(statusLine, 'error', 'Nothing was saved: correct the marked fields.');
        if (!form.focusFirstError()) statusLine.focus();
        return;
      }
      const warnings = problems.filter((p) => p.severity === 'warning');
      if (parts.length && warnings.length) status(statusLine, '', 'The server warns about these settings.');
      if (parts.length && warnings.length && !(await confirmWarnings(warnings))) {
        status(statusLine, '', 'Nothing was saved. The warnings are at their fields.');
        return;
      }
      if (JSON.stringify(currentRequests()) !== JSON.stringify(requests)) { save(); return; }
      if (!parts.length) {
        status(statusLine, 'ok', 'Nothing to save: the settings are as stored.');
        return;
      }
      await write(parts, requests);
    } catch (e) {
      status(statusLine, 'error', `Not saved: ${e.message}`);
    }
  }

  function confirmWarnings(warnings) {
    const list = h('ul', { class: 'problems' }, ...warnings.map((p) =>
      h('li', { class: 'warning', text: inList(p, sectionOf(p.part)) })));
    return ask({
      title: warnings.length === 1 ? 'Save with a warning?' : `Save with ${warnings.length} warnings?`,
      body: ['The server accepts these settings, but warns:', list,
        'Save anyway, or go back and change them.'],
      confirm: 'Save anyway', cancel: 'Go back',
    });
  }

  // The sets, each with its revision. A revision that moved on since the
  // load stops the save before anything is written.
  async function write(parts, requests) {
    status(statusLine, 'busy', 'Saving…');
    const revisions = loaded.revisions;
    if (revisions) {
      const now = await getRevisions(ifname);
      const moved = parts.find((p) => now && now[PARTS[p].revision] !== revisions[PARTS[p].revision]);
      if (moved) { await conflict(); return; }
    }
    let saved = 0;
    let current = revisions;
    for (const part of parts) {
      try {
        const revision = current ? current[PARTS[part].revision] : undefined;
        await call(PARTS[part].api, PARTS[part].version || 1, 'set', withRevision(requests[part], revision));
        saved++;
        // A set may move another part's revision too (the PXE set writes
        // its DNS server into the subnets); ours, read again.
        if (current) current = await getRevisions(ifname);
      } catch (e) {
        if (isStale(e)) { await conflict(saved); return; }
        showRefusal(e, part);
        status(statusLine, 'error', saved ? 'Part of the settings was saved; the marked field was refused.'
          : 'Nothing was saved: the server refused the marked field.');
        return;
      }
    }
    const hadFocus = root.contains(document.activeElement);
    await load();
    status(statusLine, 'ok', 'Saved.');
    if (hadFocus && saveButton) saveButton.focus();
    announce('settings');
    onSaved();
  }

  function hideConflict() { conflictBox.hidden = true; clear(conflictBox); }

  // Someone saved these settings after they were loaded here: what changed,
  // and a choice between their settings and ours put on top of theirs.
  async function conflict(saved = 0) {
    const fresh = await fetchAll(ifname);
    const before = flatten(loaded);
    const lines = describeChanges(before, flatten(fresh));
    const mine = currentRequests();
    fill(conflictBox,
      h('h2', { text: 'These settings were changed meanwhile' }),
      h('p', { text: `${saved ? 'Part of your changes was saved before the rest was refused' : 'Nothing of yours was saved'}: someone (another tab or administrator) saved the settings of ${ifname} after you loaded them.` }),
      lines.length ? h('p', { text: 'What they changed:' }) : null,
      lines.length ? h('ul', {}, ...lines.map((l) => h('li', { text: l }))) : h('p', { text: 'Their change left the values you see as they were.' }),
      h('div', { class: 'toolbar' },
        h('button', { type: 'button', class: 'button primary', text: 'Put my changes on theirs', onclick: () => reapply(fresh, before, mine) }),
        h('button', { type: 'button', class: 'button', text: 'Load theirs, drop mine', onclick: () => take(fresh) })));
    conflictBox.hidden = false;
    status(statusLine, 'error', 'Not saved: the settings were changed meanwhile.');
    conflictBox.querySelector('h2').setAttribute('tabindex', '-1');
    conflictBox.querySelector('h2').focus();
  }

  function take(fresh, text = 'The settings as stored now.') {
    loaded = fresh;
    draw();
    loaded.requests = currentRequests();
    status(statusLine, '', text);
    workChanged(root);
    storedWarnings();
    saveButton.focus();
  }

  // Our edits (what differs from what we had loaded) on the new settings.
  function reapply(fresh, before, mine) {
    const ours = new Map(); // path -> our value, where we changed it
    const oursFlat = new Map();
    for (const spec of SERVER) oursFlat.set(spec.key, mine.server[spec.key]);
    mine.server.subnetData.forEach((s, i) => { for (const spec of SUBNET) oursFlat.set(`subnetData[${i}].${spec.key}`, s[spec.key]); });
    for (const spec of PXE) oursFlat.set(`pxe.${spec.key}`, mine.pxe[spec.key]);
    for (const spec of WPAD) oursFlat.set(`wpad.${spec.key}`, mine.wpad[spec.key]);
    for (const [path, value] of oursFlat) if (before.get(path) !== value) ours.set(path, value);
    const oldCount = loaded.server.subnetList.filter((s) => !s.pxe).length;
    take(fresh);
    if (mine.server.subnetData.length !== oldCount) {
      subnets = mine.server.subnetData;
      drawSubnets();
    }
    for (const [path, value] of ours) if (!path.startsWith('subnetData[') || mine.server.subnetData.length === oldCount) form.setValue(path, value);
    drawRestoreNote();
    tried = false;
    dryRun();
    status(statusLine, '', ours.size || mine.server.subnetData.length !== oldCount
      ? 'Your changes are on the new settings, not saved yet: check them and save.'
      : 'You had changed nothing that their change did not cover.');
  }

  async function revert() {
    await load();
    status(statusLine, '', 'Reverted to the stored settings.');
    saveButton?.focus();
  }

  async function load() {
    const forIfname = ifname;
    status(statusLine, 'busy', 'Loading…');
    try {
      const data = await fetchAll(ifname);
      if (forIfname !== ifname) return;
      loaded = data;
      tried = false;
      storedNotes = new Set();
      draw();
      loaded.requests = currentRequests();
      status(statusLine, '', '');
      workChanged(root);
      storedWarnings();
    } catch (e) {
      if (forIfname !== ifname) return;
      loaded = null;
      clear(root).append(h('p', { class: 'status', 'data-kind': 'error', role: 'alert', text: `The settings cannot be read: ${e.message}` }));
    }
  }

  // "the settings and the IPv6 settings of eth0", or "" with nothing unsaved.
  function unsavedWords() {
    const parts = [dirty() ? 'the settings' : '',
      ...sections.map((s) => (root.contains(s.node) && s.unsaved() ? s.what : ''))].filter(Boolean);
    return parts.length ? `${listInWords(parts)} of ${ifname}` : '';
  }

  return {
    // Unsaved edits stay while another panel is looked at.
    show(name) {
      if (name === ifname && unsavedWords()) return;
      ifname = name;
      load();
    },
    hide() {},
    unsaved: unsavedWords,
    discard() { loaded = null; sections = []; },
  };
}

function listInWords(items) {
  return items.length < 2 ? items.join('') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}
