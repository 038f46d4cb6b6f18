// A settings form described as data: each field has a key, a label, a type
// and perhaps a unit or hint; fields are found again by their path
// ("pdns", "subnetData[1].gateway", "pxe.bootloader"), which is also how the
// server's dry run names the value it has a problem with.
import { h, uid, setText } from './dom.js';

export class Form {
  constructor() { this.fields = new Map(); }

  // One labelled input with its message line under it.
  field(spec, path, value) {
    const id = uid('f');
    const messageId = `${id}-msg`;
    const hintId = spec.hint ? `${id}-hint` : null;
    let input;
    if (spec.type === 'switch') {
      input = h('input', { id, type: 'checkbox', role: 'switch', class: 'switch', checked: Boolean(value),
        'aria-describedby': [hintId, messageId].filter(Boolean).join(' ') });
    } else {
      input = h('input', {
        id, type: spec.type === 'number' ? 'number' : 'text', value: value ?? '', placeholder: spec.placeholder,
        inputmode: spec.inputmode, min: spec.min, autocomplete: 'off', spellcheck: 'false',
        'aria-describedby': [hintId, messageId].filter(Boolean).join(' '),
      });
    }
    const message = h('p', { id: messageId, class: 'field-message', 'aria-live': 'polite' });
    const hint = spec.hint ? h('p', { id: hintId, class: 'hint', text: typeof spec.hint === 'function' ? spec.hint(value) : spec.hint }) : null;
    if (hint && typeof spec.hint === 'function') input.addEventListener('input', () => setText(hint, spec.hint(read(spec, input))));
    const label = h('label', { for: id, text: spec.label });
    const control = spec.unit
      ? h('div', { class: 'with-unit' }, input, h('span', { class: 'unit', text: spec.unit }))
      : input;
    const row = spec.type === 'switch'
      ? h('div', { class: 'field switch-field' }, input, label, hint, message)
      : h('div', { class: `field ${spec.wide ? 'wide' : ''}` }, label, control, hint, message);
    this.fields.set(path, { spec, input, message, row });
    return row;
  }

  value(path) {
    const f = this.fields.get(path);
    return f ? read(f.spec, f.input) : undefined;
  }

  // The values of fields whose path starts with prefix, keyed by field key.
  values(prefix, specs) {
    const out = {};
    for (const spec of specs) out[spec.key] = this.value(prefix + spec.key);
    return out;
  }

  clearProblems() {
    for (const f of this.fields.values()) {
      f.input.removeAttribute('aria-invalid');
      f.row.classList.remove('has-error', 'has-warning');
      setText(f.message, '');
    }
  }

  // Shows a problem at its field; false when no field has that path.
  problem(path, severity, desc) {
    const f = this.fields.get(path);
    if (!f) return false;
    const error = severity !== 'warning';
    if (error) f.input.setAttribute('aria-invalid', 'true');
    f.row.classList.add(error ? 'has-error' : 'has-warning');
    const text = f.message.textContent ? `${f.message.textContent} ${desc}` : desc;
    setText(f.message, `${error ? '' : 'Warning: '}${text}`);
    return true;
  }

  focusFirstError() {
    for (const f of this.fields.values()) {
      if (f.input.getAttribute('aria-invalid') === 'true') { f.input.focus(); return; }
    }
  }

  forget(prefix) {
    for (const path of [...this.fields.keys()]) if (path.startsWith(prefix)) this.fields.delete(path);
  }
}

function read(spec, input) {
  if (spec.type === 'switch') return input.checked;
  const text = input.value.trim();
  if (spec.type === 'number') return text === '' ? null : Number(text);
  return text;
}

// The path a refusal without one is about, from its words: the server's
// messages name the value first ("subnetData[0].endip is not ...") or name
// the key ("no pdns parameter").
export function pathOfDesc(desc, paths) {
  const first = /^([A-Za-z]+(\[\d+\])?(\.[A-Za-z]+)?)/.exec(desc);
  if (first && paths.includes(first[1])) return first[1];
  const words = desc.split(/[^A-Za-z0-9\[\].]+/);
  return paths.find((p) => words.includes(p)) || '';
}
