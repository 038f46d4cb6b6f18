// The administrator's words for what the server names by its request
// members: "Subnet 2, gateway" for subnetData[1].gateway, "whole number" for
// "int". The server's texts stay as it sends them; only the names of the
// members in them are put in the page's words, at the field they are about.

const KEYS = {
  enable: 'DHCP server switch', leasetime: 'lease time', pdns: 'primary DNS server', sdns: 'secondary DNS server',
  domain: 'domain', ifname: 'interface', subnetData: 'subnets', activated: 'serve this subnet',
  startip: 'first address', endip: 'last address', netmask: 'netmask', gateway: 'gateway', dns: 'DNS server',
  bootloader: 'boot file', url: 'WPAD address', mac: 'MAC address', clid: 'client id', ip: 'address',
  hostname: 'host name', reservationData: 'reservations', comment: 'note',
};
// The words of members that a module declares with their label (its
// describe), for those the list above does not name.
export function learnLabels(settings) {
  for (const s of settings) if (!KEYS[s.name]) KEYS[s.name] = s.label.charAt(0).toLowerCase() + s.label.slice(1);
}

// Bare member names that are no English word, replaced wherever they stand.
const BARE = ['startip', 'endip', 'pdns', 'sdns', 'leasetime', 'bootloader', 'clid', 'hostname', 'subnetData',
  'reservationData'];

export const capitalize = (text) => (text ? text.charAt(0).toUpperCase() + text.slice(1) : text);

// A problem's place as the page's path: from "member" (["subnetData", 1,
// "gateway"]) when the server sends it, else its "path" text.
export function problemPath(problem) {
  if (Array.isArray(problem.member)) {
    return problem.member.map((m, i) => (typeof m === 'number' ? `[${m}]` : `${i ? '.' : ''}${m}`)).join('');
  }
  return problem.path || '';
}

// The index of the list entry a path is about: reservationData[3].ip -> 3.
export function entryIndex(path, list) {
  const m = new RegExp(`^${list}\\[(\\d+)\\]`).exec(path || '');
  return m ? Number(m[1]) : -1;
}

// "Subnet 2, gateway"; entryName names a reservation entry ("the reservation
// of 10.0.0.5"); section prefixes the network-boot ones.
export function labelOf(path, { entryName, section } = {}) {
  const m = /^(subnetData|reservationData)\[(\d+)\](?:\.(\w+))?$/.exec(path);
  if (m) {
    const entry = m[1] === 'subnetData' ? `Subnet ${Number(m[2]) + 1}`
      : (entryName ? entryName(Number(m[2])) : `Reservation ${Number(m[2]) + 1}`);
    return m[3] ? `${entry}, ${KEYS[m[3]] || m[3]}` : entry;
  }
  const key = path.replace(/^(pxe|wpad)\./, '');
  const word = KEYS[key] || key;
  return section ? `${section}, ${word}` : capitalize(word);
}

// The server's text with its member names in the page's words.
export function inWords(desc, options = {}) {
  let text = String(desc || '');
  text = text.replace(/\b(subnetData|reservationData)\[(\d+)\](?:\.(\w+))?/g, (whole) => labelOf(whole, options));
  // The network-boot dry run counts an interface's subnets from 0.
  text = text.replace(/\bsubnet (\d+) of (\S+)/g, (_, n, ifname) => `Subnet ${Number(n) + 1} of ${ifname}`);
  // The settings that own an option: "is set by subnetData gateway".
  text = text.replace(/\bsubnetData (\w+)/g, (_, key) => `each subnet's ${KEYS[key] || key}`);
  text = text.replace(/\bthe WPAD url\b/g, 'the WPAD address');
  text = text.replace(/\bthe NetworkBoot boot files\b/g, 'the boot files of network boot by architecture');
  text = text.replace(/\bnot an int\b/g, 'not a whole number');
  text = text.replace(/\bnot a bool\b/g, 'not on or off');
  for (const key of BARE) text = text.replace(new RegExp(`\\b${key}\\b`, 'g'), KEYS[key]);
  return capitalize(text);
}

// The text of a problem at its own field: without the field's name in
// front, which the field's label already shows.
export function atField(problem, path, options = {}) {
  let desc = String(problem.desc || '');
  for (const name of [problem.path, path]) {
    if (name && desc.startsWith(`${name} `)) { desc = desc.slice(name.length + 1); break; }
    if (name && desc.startsWith(`${name}: `)) { desc = desc.slice(name.length + 2); break; }
  }
  // "is not an IPv4 address" under its field reads "Not an IPv4 address".
  if (desc !== problem.desc) desc = desc.replace(/^is (not|no) /, '$1 ');
  let text = inWords(desc, options);
  if (/lease ?time$/i.test(path) && /whole number/.test(text)) text += ' of minutes';
  return text;
}

// One problem said away from its field: "Subnet 2, gateway: not an IPv4
// address".
export function inList(problem, options = {}) {
  const path = problemPath(problem);
  if (!path) return inWords(problem.desc, options);
  return `${labelOf(path, options)}: ${atField(problem, path, options)}`;
}

// A problem that the request as a whole has, and one of its entries too
// (the same text), is said once, at the entry.
export function withoutRepeats(problems) {
  return problems.filter((p, i) => problems.findIndex((q) => q.desc === p.desc && q.severity === p.severity &&
    (problemPath(q) === problemPath(p) ? problems.indexOf(q) < i : problemPath(p) === '' && problemPath(q) !== '')) < 0);
}

// The member a refusal of a set is about, from its words: the server's
// messages name the value first ("subnetData[0].endip is not ...") or name
// the key ("no pdns parameter"). paths: what the form has.
export function pathInDesc(desc, paths) {
  const first = /^([A-Za-z]+(\[\d+\])?(\.[A-Za-z]+)?)/.exec(desc);
  if (first && paths.includes(first[1])) return first[1];
  const words = desc.split(/[^A-Za-z0-9[\].]+/);
  return paths.find((p) => words.includes(p)) || '';
}
