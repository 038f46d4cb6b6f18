// Network boot by architecture on an interface: the boot server, a boot file
// for each kind of client (BIOS, UEFI x86-64, UEFI ARM64, UEFI HTTP boot)
// and the iPXE script. The fields come from the module's own declaration of
// the settings (the NetworkBoot row's describe: name, type, label, help), so
// a setting added there shows here without an edit. It saves on its own,
// after the dry run has found nothing that stops it.
import { call, DHCP } from './api.js';
import { h, clear, workChanged } from './dom.js';
import { Form, fieldOfSetting } from './form.js';
import { atField, problemPath } from './labels.js';
import { sectionSave } from './section_save.js';

const API = `${DHCP}.NetworkBoot`;
const TITLE = 'Network boot by architecture';
// Where each setting stands: the switch, then the TFTP files, then the URLs.
const TFTP = ['nextServer', 'biosFile', 'uefi64File', 'arm64File'];
const HTTP = ['httpBootUrl', 'ipxeScriptUrl'];
const SERVED_ELSEWHERE = 'The appliance does not serve these files: a TFTP server at the boot server address must '
  + 'serve the boot files, and an HTTP server the HTTP boot image and the iPXE script.';

let described = null; // the describe reply's settings, asked once

async function settingsDeclared() {
  if (!described) described = (await call(API, 1, 'describe')).settings;
  return described;
}

// {node, ifname, what, unsaved()}, as the settings panel keeps its sections.
export function netbootSection(ifname) {
  const card = h('section', { class: 'card netboot', 'aria-labelledby': 'netboot-title' },
    h('h2', { id: 'netboot-title', text: TITLE }),
    h('p', { class: 'muted', text: 'Loading…' }));
  const section = { node: card, ifname, what: 'the network boot files', unsaved: () => false };
  load(card, ifname, section);
  return section;
}

async function load(card, ifname, section) {
  let settings;
  let stored;
  let revision;
  try {
    // The revision first: a save made on it is refused when another came between.
    revision = (await call(`${DHCP}.Revision`, 1, 'get', { ifname })).netboot;
    [settings, stored] = await Promise.all([settingsDeclared(), call(API, 1, 'get', { ifname })]);
  } catch (e) {
    section.unsaved = () => false;
    // An older module has no such row: the section goes.
    if (e.missing) card.remove();
    else clear(card).append(h('h2', { text: TITLE }), h('p', { class: 'status', 'data-kind': 'error', role: 'alert', text: `The network boot files cannot be read: ${e.message}` }));
    return;
  }
  draw(card, ifname, settings, stored, revision, section);
}

function draw(card, ifname, settings, stored, revision, section) {
  let actions = null; // the dry run and the save, made once request() and show() are
  const form = new Form({ onLeave: () => actions.dryRun() });
  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const problems = h('ul', { class: 'problems', 'aria-live': 'polite' });
  const fields = new Map(settings.map((s) => [s.name, form.field({ ...fieldOfSetting(s),
    wide: HTTP.includes(s.name), inputmode: s.name === 'nextServer' ? 'decimal' : 'url' }, s.name, stored[s.name])]));
  const placed = [...TFTP, ...HTTP, 'enable'];
  const group = (names) => names.filter((n) => fields.has(n)).map((n) => fields.get(n));

  const request = () => ({ ifname, ...Object.fromEntries(settings.map((s) => [s.name, form.value(s.name)])),
    ...(revision === undefined ? {} : { revision }) });

  // A field's problems once it was left, all of them once a save was tried.
  function show(list, everything) {
    form.clearProblems();
    clear(problems);
    for (const p of list) {
      const path = problemPath(p);
      if (!everything && !form.touched.has(path)) continue;
      if (!form.problem(path, p.severity, atField(p, path))) {
        problems.append(h('li', { class: p.severity === 'warning' ? 'warning' : 'error', text: p.desc }));
      }
    }
  }

  actions = sectionSave({ api: API, request, show, form, statusLine,
    reload: async () => { await load(card, ifname, section); return card.querySelector('.status'); },
    refused: 'Nothing was saved: the server refused the boot files.',
    stale: 'Nothing was saved: the network boot files were changed elsewhere (another tab or administrator) '
      + 'since you loaded them. Revert network boot shows theirs, and drops yours.' });

  clear(card).append(
    h('h2', { id: 'netboot-title', text: TITLE }),
    h('p', { class: 'muted', text: 'Each client of this interface\'s subnets gets the boot file of its '
      + `architecture, which it sends when it boots from the network. ${SERVED_ELSEWHERE}` }),
    ...group(['enable']),
    h('div', { class: 'grid' }, ...group(TFTP)),
    h('div', { class: 'grid' }, ...group(HTTP)),
    // A setting the page does not place yet still shows.
    h('div', { class: 'grid' }, ...[...fields.keys()].filter((n) => !placed.includes(n)).map((n) => fields.get(n))),
    h('div', { class: 'actions' }, problems, statusLine,
      h('button', { type: 'button', class: 'button ghost', text: 'Revert network boot', onclick: () => load(card, ifname, section) }),
      h('button', { type: 'button', class: 'button primary', text: 'Save network boot', onclick: () => actions.save() })));
  const drawn = JSON.stringify(request());
  section.unsaved = () => JSON.stringify(request()) !== drawn;
  workChanged(card);
}
