// A settings form described as data: each field has a key, a label, a type
// and perhaps a unit or hint; fields are found again by their path
// ("pdns", "subnetData[1].gateway", "pxe.bootloader"), which is also how the
// server's dry run names the value it has a problem with.
//
// A field's messages show once the administrator has left it (or tried to
// save): nobody is told off while still typing.
import { h, uid, setText } from './dom.js';

// The field of a setting as a module's describe declares it (name, type,
// label, help, unit, minimum).
export function fieldOfSetting(setting) {
  const spec = { key: setting.name, label: setting.label, hint: setting.help, unit: setting.unit };
  if (setting.type === 'boolean') spec.type = 'switch';
  else if (setting.type === 'integer') Object.assign(spec, { type: 'number', min: setting.minimum, inputmode: 'numeric' });
  else if (setting.type === 'array') Object.assign(spec, { placeholder: 'comma-separated', wide: true });
  return spec;
}

export class Form {
  constructor({ onLeave } = {}) {
    this.fields = new Map();
    this.groups = new Map(); // an entry's own message line: "subnetData[0]"
    this.touched = new Set();
    this.onLeave = onLeave || (() => {});
  }

  // One labelled input with its message line under it.
  field(spec, path, value) {
    const id = uid('f');
    const messageId = `${id}-msg`;
    const hintId = spec.hint ? `${id}-hint` : null;
    const describedBy = [hintId, messageId].filter(Boolean).join(' ');
    let input;
    if (spec.type === 'switch') {
      input = h('input', { id, type: 'checkbox', role: 'switch', class: 'switch', checked: Boolean(value),
        'aria-describedby': describedBy });
    } else {
      input = h('input', {
        id, type: 'text', value: value ?? '', placeholder: spec.placeholder,
        inputmode: spec.inputmode, autocomplete: 'off', spellcheck: 'false', 'aria-describedby': describedBy,
      });
    }
    input.dataset.path = path;
    const message = h('p', { id: messageId, class: 'field-message', 'aria-live': 'polite' });
    const hint = spec.hint ? h('p', { id: hintId, class: 'hint', text: typeof spec.hint === 'function' ? spec.hint(value) : spec.hint }) : null;
    if (hint && typeof spec.hint === 'function') input.addEventListener('input', () => setText(hint, spec.hint(read(spec, input))));
    input.addEventListener(spec.type === 'switch' ? 'change' : 'blur', () => { this.touched.add(path); this.onLeave(path); });
    const label = h('label', { for: id, text: spec.label });
    const control = spec.unit
      ? h('div', { class: 'with-unit' }, input, h('span', { class: 'unit', text: spec.unit }))
      : input;
    const row = spec.type === 'switch'
      ? h('div', { class: 'field switch-field' }, input, label, hint, message)
      : h('div', { class: `field ${spec.wide ? 'wide' : ''}` }, label, control, hint, message);
    this.fields.set(path, { spec, input, message, row, notes: [] });
    return row;
  }

  // A message line for an entry as a whole (its fieldset).
  group(path) {
    const message = h('p', { class: 'field-message group-message', 'aria-live': 'polite' });
    this.groups.set(path, { message, row: message, notes: [] });
    return message;
  }

  value(path) {
    const f = this.fields.get(path);
    return f ? read(f.spec, f.input) : undefined;
  }

  setValue(path, value) {
    const f = this.fields.get(path);
    if (!f) return;
    if (f.spec.type === 'switch') f.input.checked = Boolean(value);
    else f.input.value = value ?? '';
    f.input.dispatchEvent(new Event('input'));
  }

  // The values of fields whose path starts with prefix, keyed by field key.
  values(prefix, specs) {
    const out = {};
    for (const spec of specs) out[spec.key] = this.value(prefix + spec.key);
    return out;
  }

  clearProblems() {
    for (const f of [...this.fields.values(), ...this.groups.values()]) {
      f.notes = [];
      f.input?.removeAttribute('aria-invalid');
      f.row.classList.remove('has-error', 'has-warning');
      setText(f.message, '');
    }
  }

  // Whether a problem at path may show now: its field was left, or every
  // field of its entry was (for an entry's own problem), or a save was tried.
  shows(path, everything) {
    if (everything) return true;
    if (this.fields.has(path)) return this.touched.has(path);
    const own = [...this.fields.keys()].filter((p) => p.startsWith(`${path}.`));
    return own.length > 0 && own.every((p) => this.touched.has(p));
  }

  has(path) { return this.fields.has(path) || this.groups.has(path); }

  // Shows a problem at its field or entry; false when the form has neither.
  problem(path, severity, text) {
    const f = this.fields.get(path) || this.groups.get(path);
    if (!f) return false;
    if (!f.notes.some((n) => n.severity === severity && n.text === text)) f.notes.push({ severity, text });
    const errors = f.notes.filter((n) => n.severity !== 'warning').map((n) => n.text);
    const warnings = f.notes.filter((n) => n.severity === 'warning').map((n) => n.text);
    if (errors.length && f.input) f.input.setAttribute('aria-invalid', 'true');
    f.row.classList.toggle('has-error', errors.length > 0);
    f.row.classList.toggle('has-warning', errors.length === 0);
    const sentences = (list) => list.map((t) => (/[.!?]$/.test(t) ? t : `${t}.`)).join(' ');
    setText(f.message, [sentences(errors), warnings.length ? `Warning: ${sentences(warnings)}` : '']
      .filter(Boolean).join(' '));
    return true;
  }

  focusFirstError() {
    for (const f of this.fields.values()) {
      if (f.input.getAttribute('aria-invalid') === 'true') { f.input.focus(); return true; }
    }
    return false;
  }

  forget(prefix) {
    for (const map of [this.fields, this.groups]) {
      for (const path of [...map.keys()]) if (path.startsWith(prefix)) map.delete(path);
    }
    for (const path of [...this.touched]) if (path.startsWith(prefix)) this.touched.delete(path);
  }
}

function read(spec, input) {
  if (spec.type === 'switch') return input.checked;
  const text = input.value.trim();
  // A whole number goes as a number; anything else as typed, for the
  // server to say what it is not.
  if (spec.type === 'number') return text === '' ? null : (/^-?\d+$/.test(text) ? Number(text) : text);
  return text;
}
