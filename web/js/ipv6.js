// The IPv6 section of an interface's settings: router advertisements and
// DHCPv6. Its form is built from the module's own declaration of the
// settings (the IPv6 row's describe: name, type, default, label, help, and
// a sentence per mode), so a setting added there shows here without an edit.
// It saves on its own, after the dry run has found nothing that stops it.
import { call, DHCP } from './api.js';
import { h, clear, workChanged } from './dom.js';
import { Form, fieldOfSetting } from './form.js';
import { sectionSave } from './section_save.js';

const API = `${DHCP}.IPv6`;
// Members that only the stateful mode uses (and that are kept while off).
const RANGE = ['startip', 'endip', 'slaac'];
// The router advertisement's finer settings, folded away by default.
const ADVANCED = ['raNames', 'raAdvRouter', 'raPriority', 'raInterval', 'raLifetime', 'raMtu'];

let described = null; // the describe reply's settings, asked once

async function settingsDeclared() {
  if (!described) described = (await call(API, 1, 'describe')).settings;
  return described;
}

// The value of a list field: the addresses between commas or blanks.
const listOf = (text) => String(text).split(/[\s,]+/).filter(Boolean);

// {node, ifname, what, unsaved()}: the settings panel asks unsaved() for
// the page's unsaved-work warnings; a new section is drawn to drop the edits.
export function ipv6Section(ifname) {
  const card = h('section', { class: 'card ipv6', 'aria-labelledby': 'ipv6-title' },
    h('h2', { id: 'ipv6-title', text: 'IPv6' }),
    h('p', { class: 'muted', text: 'Loading…' }));
  const section = { node: card, ifname, what: 'the IPv6 settings', unsaved: () => false };
  load(card, ifname, section);
  return section;
}

// The revision of the stored IPv6 settings, asked before them: a save made
// on it is refused when another one came between. undefined for a module
// without revisions.
async function revisionOf(ifname) {
  try {
    return (await call(`${DHCP}.Revision`, 1, 'get', { ifname })).ipv6;
  } catch (e) {
    if (e.missing) return undefined;
    throw e;
  }
}

async function load(card, ifname, section) {
  let settings;
  let stored;
  let revision;
  try {
    revision = await revisionOf(ifname);
    [settings, stored] = await Promise.all([settingsDeclared(), call(API, 1, 'get', { ifname })]);
  } catch (e) {
    section.unsaved = () => false;
    // An older module has no IPv6 row: the section goes.
    if (e.missing) card.remove();
    else clear(card).append(h('h2', { text: 'IPv6' }), h('p', { class: 'status', 'data-kind': 'error', role: 'alert', text: `The IPv6 settings cannot be read: ${e.message}` }));
    return;
  }
  draw(card, ifname, settings, stored, revision, section);
}

function draw(card, ifname, settings, stored, revision, section) {
  let actions = null; // the dry run and the save, made once request() and show() are
  const form = new Form({ onLeave: () => actions.dryRun() });
  const byName = new Map(settings.map((s) => [s.name, s]));
  const modeSetting = byName.get('mode');
  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const problems = h('ul', { class: 'problems', 'aria-live': 'polite' });
  const chosen = {}; // the value of each setting of choices
  const messages = new Map(); // their message lines

  // A setting of choices as a group of radio buttons, each with its sentence.
  function choiceGroup(setting) {
    chosen[setting.name] = stored[setting.name];
    const message = h('p', { class: 'field-message', 'aria-live': 'polite' });
    messages.set(setting.name, message);
    const radios = setting.choices.map((c) => {
      const id = `ipv6-${setting.name}-${c.value}`;
      const input = h('input', { id, type: 'radio', name: `ipv6-${setting.name}`, value: c.value,
        checked: c.value === chosen[setting.name], 'aria-describedby': `${id}-hint`,
        onchange: () => { chosen[setting.name] = c.value; form.touched.add(setting.name); showRange(); actions.dryRun(); } });
      return h('div', { class: 'field switch-field' }, input, h('label', { for: id, text: c.value }),
        h('p', { id: `${id}-hint`, class: 'hint', text: c.help }));
    });
    return h('fieldset', { class: 'ipv6-modes' }, h('legend', { text: setting.label }), ...radios, message);
  }

  const fields = new Map();
  for (const s of settings) {
    const value = s.type === 'array' ? stored[s.name].join(', ') : stored[s.name];
    fields.set(s.name, s.choices ? choiceGroup(s) : form.field(fieldOfSetting(s), s.name, value));
  }
  const group = (names) => names.filter((n) => fields.has(n)).map((n) => fields.get(n));
  const others = [...fields.keys()].filter((n) => n !== 'mode' && !RANGE.includes(n) && !ADVANCED.includes(n));
  const range = h('div', { class: 'grid' }, ...group(RANGE));
  const prefixes = stored.prefixes.length
    ? `Served on ${stored.prefixes.join(', ')}, the interface's own prefixes.`
    : `${ifname} has no global IPv6 address with a prefix of /64 or shorter: nothing can be served yet.`;

  function showRange() { range.hidden = !(chosen.mode === 'stateful' || chosen.mode === 'off'); }

  function request() {
    const out = { ifname, ...chosen, ...(revision === undefined ? {} : { revision }) };
    for (const s of settings) {
      if (s.choices || (RANGE.slice(0, 2).includes(s.name) && range.hidden)) continue;
      const v = form.value(s.name);
      if (s.type === 'array') out[s.name] = listOf(v);
      else if (v !== null) out[s.name] = v;
    }
    return out;
  }

  // A field's problems once it was left (a choice once made), all of them
  // once a save was tried: nobody is told off while still typing.
  function show(list, everything) {
    form.clearProblems();
    clear(problems);
    for (const m of messages.values()) m.textContent = '';
    for (const p of list) {
      const path = p.path.replace(/\[\d+\]$/, '');
      const atField = p.desc.startsWith(`${p.path} `) ? p.desc.slice(p.path.length + 1) : p.desc;
      const words = atField.charAt(0).toUpperCase() + atField.slice(1);
      if (!everything && !form.touched.has(path)) continue;
      if (messages.has(path)) messages.get(path).textContent = `${p.severity === 'warning' ? 'Warning: ' : ''}${words}`;
      else if (!form.problem(path, p.severity, words)) {
        problems.append(h('li', { class: p.severity === 'warning' ? 'warning' : 'error', text: p.desc }));
      }
    }
  }

  actions = sectionSave({ api: API, request, show, form, statusLine,
    reload: async () => { await load(card, ifname, section); return card.querySelector('.status'); },
    refused: 'Nothing was saved: the server refused the settings.',
    stale: 'Nothing was saved: the IPv6 settings were changed elsewhere (another tab or administrator) '
      + 'since you loaded them. Revert IPv6 shows theirs, and drops yours.' });

  clear(card).append(
    h('h2', { id: 'ipv6-title', text: 'IPv6' }),
    h('p', { class: 'muted', text: `${modeSetting.help} ${prefixes}` }),
    h('div', {},
      fields.get('mode'),
      range,
      h('div', { class: 'grid' }, ...group(others)),
      h('details', {}, h('summary', { text: 'Router advertisement' }), h('div', { class: 'grid' }, ...group(ADVANCED)))),
    h('div', { class: 'actions' }, problems, statusLine,
      h('button', { type: 'button', class: 'button ghost', text: 'Revert IPv6', onclick: () => load(card, ifname, section) }),
      h('button', { type: 'button', class: 'button primary', text: 'Save IPv6 settings', onclick: () => actions.save() })));
  showRange();
  const drawn = JSON.stringify(request());
  section.unsaved = () => JSON.stringify(request()) !== drawn;
  workChanged(card);
}
