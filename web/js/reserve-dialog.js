// Reserve asks before it reserves: which address the client is to keep (a
// suggested one outside the dynamic ranges, its current one with what the
// server warns about it, or another), under which host name and with which
// note. Each choice goes through the reservation dry run first.
import { call, DHCP } from './api.js';
import { h, setText, uid } from './dom.js';
import { openDialog } from './dialog.js';
import { atField, problemPath, entryIndex } from './labels.js';
import { ipv4ToNumber, isIPv4 } from './format.js';
import { checkReservations, getReservations, listInterfaces, listPools } from './sources.js';

const numberToIp = (n) => [24, 16, 8, 0].map((s) => (n >>> s) & 255).join('.');

// The pool whose subnet holds ip.
function poolOf(pools, ip) {
  const n = ipv4ToNumber(ip);
  return pools.find((p) => {
    const [net, bits] = String(p.subnet).split('/');
    const mask = bits === '0' ? 0 : (0xffffffff << (32 - Number(bits))) >>> 0;
    return ((n & mask) >>> 0) === ipv4ToNumber(net);
  });
}

// Without the server's suggestion: the lowest address of the lease's subnet
// outside every range, neither its network nor broadcast address, no
// gateway nor the appliance's own, not reserved and not leased as far as
// this page knows.
function localSuggestion(pools, pool, taken) {
  const [net, bits] = pool.subnet.split('/');
  const first = ipv4ToNumber(net) + 1, last = ipv4ToNumber(net) + 2 ** (32 - Number(bits)) - 2;
  const ranges = pools.map((p) => [ipv4ToNumber(p.startip), ipv4ToNumber(p.endip)]);
  for (let n = first; n <= last && n - first < 65536; n++) {
    if (!ranges.some(([a, b]) => n >= a && n <= b) && !taken.has(numberToIp(n))) return numberToIp(n);
  }
  return '';
}

// Resolves to {ip, hostname, comment, canChoose} to reserve, or null when
// cancelled.
// known: addresses this page sees leased.
export async function askReservation(lease, known) {
  const [pools, reservations] = await Promise.all([
    isIPv4(lease.ip) ? listPools(lease.ifname).catch(() => []) : [], getReservations()]);
  const pool = poolOf(pools, lease.ip);
  const canChoose = pools.some((p) => 'suggestedIp' in p);
  let suggested = '';
  if (pool && canChoose) suggested = pool.suggestedIp;
  else if (pool) {
    const [settings, interfaces] = await Promise.all([call(DHCP, 1, 'get', { ifname: lease.ifname }), listInterfaces()]);
    const own = interfaces.flatMap((i) => (i.addresses || []).map((a) => a.split('/')[0]));
    const gateways = settings.subnetList.map((s) => s.gateway);
    suggested = localSuggestion(pools, pool, new Set([...known, ...reservations.map((r) => r.ip), ...own, ...gateways]));
  }
  if (suggested === lease.ip) suggested = '';

  const name = uid('reserve');
  const options = [];
  const option = (value, label, detail) => {
    const id = uid('opt');
    const radio = h('input', { type: 'radio', name, id, value, checked: options.length === 0 });
    const note = h('p', { class: 'field-message', 'aria-live': 'polite' });
    options.push({ value, radio, note });
    return h('div', { class: 'choice' }, radio, h('label', { for: id }, h('span', { class: value === 'other' ? '' : 'mono', text: label }),
      detail ? h('span', { class: 'muted', text: ` ${detail}` }) : null), note);
  };
  const otherInput = h('input', { type: 'text', 'aria-label': 'Another address', inputmode: 'decimal', autocomplete: 'off',
    spellcheck: 'false', placeholder: suggested || lease.ip });
  const hostInput = h('input', { type: 'text', id: uid('host'), value: lease.hostname, autocomplete: 'off', spellcheck: 'false' });
  const noteInput = h('input', { type: 'text', id: uid('note'), autocomplete: 'off', maxlength: 255, placeholder: 'optional' });
  const noteMessage = h('p', { class: 'field-message', 'aria-live': 'polite' });
  const message = h('p', { class: 'field-message', role: 'alert' });
  const submit = h('button', { type: 'submit', class: 'button primary', text: 'Reserve' });
  const cancel = h('button', { type: 'button', class: 'button', text: 'Cancel' });

  const choices = h('fieldset', { class: 'choices' }, h('legend', { text: 'Address to keep' }),
    suggested ? option('suggested', suggested, 'outside the dynamic range: nobody else is handed it') : null,
    option('current', lease.ip, 'its current address'),
    option('other', 'Another address'), otherInput);
  if (!suggested) choices.prepend(h('p', { class: 'muted', text: 'No free address outside the dynamic ranges is known: pick one yourself.' }));
  const formNode = h('form', { method: 'dialog', novalidate: true },
    h('p', {}, 'Client ', h('span', { class: 'mono', text: lease.client }), ` now holds ${lease.ip}.`),
    choices,
    h('div', { class: 'field' }, h('label', { for: hostInput.id, text: 'Host name' }), hostInput),
    h('div', { class: 'field' }, h('label', { for: noteInput.id, text: 'Note' }), noteInput, noteMessage),
    message,
    h('p', { class: 'hint', text: 'Its lease then ends, so that the client asks again and gets the reserved address.' }),
    h('div', { class: 'actions' }, cancel, submit));
  const { dialog, close, closed } = openDialog(`Reserve an address for ${lease.hostname || lease.client}`, formNode);
  cancel.addEventListener('click', close);

  const chosen = () => options.find((o) => o.radio.checked) || options[0];
  const ipOf = (o) => (o.value === 'suggested' ? suggested : o.value === 'current' ? lease.ip : otherInput.value.trim());
  const results = new Map(); // ip|hostname|note -> problems of the new entry

  // The dry run of the list with the new entry: its own problems, each
  // with the member it is about.
  async function problemsOf(ip) {
    const comment = noteInput.value.trim();
    const key = `${ip}|${hostInput.value.trim()}|${comment}`;
    if (!results.has(key)) {
      const list = [...reservations.filter((r) => r.client.toLowerCase() !== lease.client.toLowerCase()),
        { client: lease.client, ip, hostname: hostInput.value.trim(), comment, leasetime: null }];
      const result = await checkReservations(list);
      results.set(key, (result ? result.problems : [])
        .filter((p) => entryIndex(problemPath(p), 'reservationData') === list.length - 1)
        .map((p) => ({ severity: p.severity, text: atField(p, problemPath(p)), member: problemPath(p).split('.')[1] || '' })));
    }
    return results.get(key);
  }

  const sentences = (list) => list.map((p) => `${p.severity === 'warning' ? 'Warning: ' : ''}${p.text}${/[.!?]$/.test(p.text) ? '' : '.'}`).join(' ');

  // The note's problems stand at the note; the others at the address chosen.
  async function showProblems(o) {
    const ip = ipOf(o);
    if (!ip) { setText(o.note, ''); return []; }
    const problems = await problemsOf(ip);
    const atAddress = problems.filter((p) => p.member !== 'comment');
    setText(o.note, sentences(atAddress));
    o.note.parentElement.classList.toggle('has-warning', atAddress.some((p) => p.severity === 'warning'));
    o.note.parentElement.classList.toggle('has-error', atAddress.some((p) => p.severity !== 'warning'));
    if (o === chosen()) {
      const atNote = problems.filter((p) => p.member === 'comment');
      setText(noteMessage, sentences(atNote));
      noteMessage.parentElement.classList.toggle('has-error', atNote.length > 0);
    }
    return problems;
  }

  async function refresh() {
    setText(message, '');
    const o = chosen();
    otherInput.disabled = o.value !== 'other';
    try {
      const problems = await showProblems(o);
      setText(submit, problems.some((p) => p.severity === 'warning') ? 'Reserve anyway' : 'Reserve');
    } catch (e) { setText(message, e.message); }
  }

  for (const o of options) o.radio.addEventListener('change', () => { refresh(); if (o.value === 'other') otherInput.focus(); });
  otherInput.addEventListener('blur', refresh);
  hostInput.addEventListener('blur', () => { results.clear(); refresh(); });
  noteInput.addEventListener('blur', () => refresh());
  // The other choices' warnings show beside them from the start.
  Promise.all(options.filter((o) => o.value !== 'other').map((o) => showProblems(o).catch(() => [])));
  refresh();
  chosen().radio.focus();

  let answer = null;
  formNode.addEventListener('submit', async (event) => {
    event.preventDefault();
    const o = chosen();
    const ip = ipOf(o);
    if (!ip) { setText(message, 'Type the address to reserve.'); otherInput.focus(); return; }
    try {
      const problems = await showProblems(o);
      const error = problems.find((p) => p.severity !== 'warning');
      if (error && error.member === 'comment') { setText(message, 'Not reserved: the note cannot be taken as it is.'); noteInput.focus(); return; }
      if (error) { setText(message, 'Not reserved: the address cannot be taken as it is.'); (o.value === 'other' ? otherInput : o.radio).focus(); return; }
      if (problems.length && submit.textContent !== 'Reserve anyway') { setText(submit, 'Reserve anyway'); return; }
    } catch (e) { setText(message, e.message); return; }
    answer = { ip, hostname: hostInput.value.trim(), comment: noteInput.value.trim(), canChoose };
    close();
  });
  dialog.addEventListener('cancel', () => { answer = null; });
  await closed;
  return answer;
}
