// Server settings of one interface: the switch, lease time, DNS servers,
// domain, the subnets, the network-boot subnet and the WPAD address. The
// dry run's problems show at their fields before anything is saved.
import { call, DHCP } from './api.js';
import { h, clear, status } from './dom.js';
import { Form, pathOfDesc } from './form.js';
import { minutesInWords } from './format.js';
import { check } from './sources.js';
import { ipv6Section } from './ipv6.js';

const SERVER = [
  { key: 'enable', label: 'DHCP server on this interface', type: 'switch' },
  { key: 'leasetime', label: 'Lease time', type: 'number', unit: 'minutes', min: 1, inputmode: 'numeric',
    hint: (v) => (v ? `Clients keep an address for ${minutesInWords(v)} before they must renew.` : 'In minutes.') },
  { key: 'pdns', label: 'Primary DNS server', placeholder: '192.168.1.1', inputmode: 'decimal' },
  { key: 'sdns', label: 'Secondary DNS server', placeholder: 'optional', inputmode: 'decimal' },
  { key: 'domain', label: 'Domain', placeholder: 'lan' },
];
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

const blankSubnet = () => ({ activated: true, startip: '', endip: '', netmask: '255.255.255.0', gateway: '' });

export function settingsPanel(root, { onSaved }) {
  let ifname = '';
  let loaded = null; // what the server holds: {server, pxe, wpad}
  let subnets = [];
  let form = new Form();
  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const formProblems = h('ul', { class: 'problems', 'aria-live': 'polite' });
  const subnetList = h('div', { class: 'subnets' });

  function serverRequest() {
    const server = form.values('', SERVER.filter((f) => f.key !== 'leasetime'));
    const leasetime = form.value('leasetime');
    return {
      ifname, ...server, ...(leasetime === null ? {} : { leasetime }),
      subnetData: subnets.map((_, i) => form.values(`subnetData[${i}].`, SUBNET)),
    };
  }
  const pxeRequest = () => ({ ifname, ...form.values('pxe.', PXE) });
  const wpadRequest = () => ({ ifname, ...form.values('wpad.', WPAD) });

  function readSubnets() { subnets = subnets.map((_, i) => form.values(`subnetData[${i}].`, SUBNET)); }

  function drawSubnets() {
    form.forget('subnetData[');
    clear(subnetList);
    subnets.forEach((subnet, i) => {
      const fields = SUBNET.map((spec) => form.field(spec, `subnetData[${i}].${spec.key}`, subnet[spec.key]));
      subnetList.append(h('fieldset', { class: 'subnet' },
        h('legend', { text: `Subnet ${i + 1}` }),
        fields[0],
        h('div', { class: 'grid' }, ...fields.slice(1)),
        h('button', { type: 'button', class: 'button ghost danger', 'aria-label': `Remove subnet ${i + 1}`,
          text: 'Remove subnet', onclick: () => { readSubnets(); subnets.splice(i, 1); drawSubnets(); } })));
    });
    if (subnets.length === 0) subnetList.append(h('p', { class: 'muted', text: 'No subnet yet: add one to hand out addresses.' }));
  }

  function draw() {
    form = new Form();
    clear(root);
    const server = loaded.server;
    subnets = server.subnetList.filter((s) => !s.pxe).map(({ pxe, ...s }) => s);
    const section = (title, description, ...content) => h('section', { class: 'card' },
      h('h2', { text: title }), description ? h('p', { class: 'muted', text: description }) : null, ...content);
    root.append(h('form', { class: 'settings', novalidate: true, onsubmit: (e) => { e.preventDefault(); save(); },
      onchange: () => dryRun(false) },
      section('Server', null,
        form.field(SERVER[0], 'enable', server.enable),
        h('div', { class: 'grid' }, ...SERVER.slice(1).map((spec) => form.field(spec, spec.key, server[spec.key])))),
      section('Subnets', 'The address ranges handed out on this interface.',
        subnetList,
        h('button', { type: 'button', class: 'button', text: 'Add subnet',
          onclick: () => { readSubnets(); subnets.push(blankSubnet()); drawSubnets(); subnetList.querySelector('fieldset:last-of-type input[type=text]')?.focus(); } })),
      section('Network boot', 'A subnet whose clients boot from the network, and the file they load.',
        form.field(PXE[0], 'pxe.enable', loaded.pxe.enable),
        h('div', { class: 'grid' }, ...PXE.slice(1).map((spec) => form.field(spec, `pxe.${spec.key}`, loaded.pxe[spec.key])))),
      section('Web proxy', null,
        form.field(WPAD[0], 'wpad.enable', loaded.wpad.enable),
        h('div', { class: 'grid' }, form.field(WPAD[1], 'wpad.url', loaded.wpad.url))),
      h('div', { class: 'actions sticky' }, formProblems, statusLine,
        h('button', { type: 'button', class: 'button ghost', text: 'Revert', onclick: () => load() }),
        h('button', { type: 'submit', class: 'button primary', text: 'Save settings' }))),
    // IPv6 saves on its own, so it stands outside the form.
    ipv6Section(ifname));
    drawSubnets();
  }

  // Shows problems where they belong; those without a field in the list at
  // the bottom. prefix maps the PXE call's paths into the form's.
  function show(problems, prefix = '') {
    for (const p of problems) {
      const path = p.path ? prefix + p.path : '';
      // At its field the message needs no name of the value it is about.
      const atField = p.path && p.desc.startsWith(`${p.path} `) ? p.desc.slice(p.path.length + 1) : p.desc;
      if (!form.problem(path, p.severity, atField.charAt(0).toUpperCase() + atField.slice(1))) {
        formProblems.append(h('li', { class: p.severity === 'warning' ? 'warning' : 'error', text: p.desc }));
      }
    }
  }

  function clearProblems() { form.clearProblems(); clear(formProblems); }

  const changed = (part, request) => JSON.stringify(request) !== JSON.stringify(loaded.requests[part]);

  // The dry run of each part that changed; true when nothing stops a save.
  // Problems are cleared and shown in one step after every answer is in,
  // so two runs at once (a change, then a save) never mix their messages.
  async function dryRun(announce) {
    const parts = [[DHCP, serverRequest(), '', 'server'], [`${DHCP}.PXE`, pxeRequest(), 'pxe.', 'pxe']];
    const results = [];
    for (const [api, request, prefix, part] of parts) {
      if (part === 'pxe' && !changed('pxe', request)) continue;
      const result = await check(api, request);
      if (result) results.push([result, prefix]);
    }
    clearProblems();
    for (const [result, prefix] of results) show(result.problems, prefix);
    const ok = results.every(([result]) => result.valid);
    if (!ok && announce) {
      status(statusLine, 'error', 'Nothing was saved: correct the marked fields.');
      form.focusFirstError();
    }
    return ok;
  }

  // A refusal of a set, shown at the field its words name.
  function showRefusal(error, prefix, paths) {
    const desc = error.desc || error.message;
    const path = pathOfDesc(desc, paths);
    show([{ severity: 'error', path, desc }], prefix);
    form.focusFirstError();
  }

  async function save() {
    status(statusLine, 'busy', 'Checking…');
    clearProblems();
    try {
      if (!(await dryRun(true))) return;
      status(statusLine, 'busy', 'Saving…');
      const steps = [
        ['server', DHCP, serverRequest(), '', [...form.fields.keys()].filter((p) => !p.includes('.') || p.startsWith('subnetData'))],
        ['pxe', `${DHCP}.PXE`, pxeRequest(), 'pxe.', PXE.map((f) => f.key)],
        ['wpad', `${DHCP}.WPAD`, wpadRequest(), 'wpad.', WPAD.map((f) => f.key)],
      ];
      let saved = 0;
      for (const [part, api, request, prefix, paths] of steps) {
        if (!changed(part, request)) continue;
        try {
          await call(api, 1, 'set', request);
          saved++;
        } catch (e) {
          showRefusal(e, prefix, paths);
          status(statusLine, 'error', saved ? 'Part of the settings was saved; the marked field was refused.'
            : 'Nothing was saved: the server refused the marked field.');
          return;
        }
      }
      await load();
      status(statusLine, 'ok', saved ? 'Saved.' : 'Nothing to save: the settings are as stored.');
      onSaved();
    } catch (e) {
      status(statusLine, 'error', `Not saved: ${e.message}`);
    }
  }

  async function load() {
    const forIfname = ifname;
    status(statusLine, 'busy', 'Loading…');
    try {
      const [server, pxe, wpad] = await Promise.all([
        call(DHCP, 1, 'get', { ifname }), call(`${DHCP}.PXE`, 1, 'get', { ifname }), call(`${DHCP}.WPAD`, 1, 'get', { ifname }),
      ]);
      if (forIfname !== ifname) return;
      delete pxe.ifname;
      loaded = { server, pxe, wpad };
      draw();
      loaded.requests = { server: serverRequest(), pxe: pxeRequest(), wpad: wpadRequest() };
      status(statusLine, '', '');
    } catch (e) {
      clear(root).append(h('p', { class: 'status', 'data-kind': 'error', role: 'alert', text: `The settings cannot be read: ${e.message}` }));
    }
  }

  return {
    show(name) { ifname = name; load(); },
    hide() {},
  };
}
