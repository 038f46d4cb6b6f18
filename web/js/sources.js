// What the panels read and do, each through the newest call the server has,
// and through the older calls when it has not got it (an older module): the
// page then shows what those calls can tell.
import { call, DHCP } from './api.js';
import { compareIp, ipv4ToNumber } from './format.js';

const TYPE_NAMES = ['ethernet', 'bond', 'wireless', 'vlan', 'bridge', 'other'];

// Which calls turned out missing; asked again only after a reload.
const missing = new Set();

async function withFallback(name, newer, older) {
  if (!missing.has(name)) {
    try {
      return await newer();
    } catch (e) {
      if (!e.missing) throw e;
      missing.add(name);
    }
  }
  return older();
}

// Release and reserve came with the lease list: a server without the one
// has neither of the others.
export function hasLeaseActions() { return !missing.has('Lease.list'); }

// [{ifname, typeName, addresses, dhcp, pxe, pxeCapable}]
export function listInterfaces() {
  return withFallback('Interface.list',
    async () => (await call(`${DHCP}.Interface`, 1, 'list')).interfaceList,
    async () => {
      // The PXE list names every interface that may serve; its DHCP switch
      // comes from each interface's settings.
      const pxeList = (await call(`${DHCP}.PXE`, 2, 'list')).pxeList;
      return Promise.all(pxeList.map(async (p) => {
        let dhcp = false;
        try { dhcp = (await call(DHCP, 1, 'get', { ifname: p.ifname })).enable; } catch (e) { /* shown as off */ }
        return { ifname: p.ifname, typeName: '', addresses: [], dhcp, pxe: p.enable, pxeCapable: true };
      }));
    });
}

export function typeName(type) { return TYPE_NAMES[type] || 'other'; }

// The older client list: "expire" is "D,H,M", "unlimited" (reserved) or
// "expired".
function leaseFromClient(ifname, entry, now) {
  const expire = entry.expire;
  let remaining = 0, state = 'active', reserved = false;
  if (expire === 'unlimited') reserved = true;
  else if (expire === 'expired') state = 'expired';
  else {
    const [d, h, m] = String(expire).split(',').map(Number);
    remaining = ((d || 0) * 24 + (h || 0)) * 3600 + (m || 0) * 60;
  }
  const client = entry.clid ?? entry.mac ?? '';
  return {
    ifname, ip: entry.ip, client, clientType: /^([0-9a-f]{2}:){5}[0-9a-f]{2}$/i.test(client) ? 'mac' : 'clid',
    hostname: entry.hostname || '', expires: reserved ? 0 : now + remaining, remaining, leasetime: 0,
    reserved, reservedIp: reserved ? entry.ip : '', state,
  };
}

const SORT_KEYS = {
  ip: (a, b) => compareIp(a.ip, b.ip),
  hostname: (a, b) => a.hostname.localeCompare(b.hostname),
  client: (a, b) => a.client.localeCompare(b.client),
  remaining: (a, b) => (a.reserved - b.reserved) || (a.remaining - b.remaining),
  expires: (a, b) => a.expires - b.expires,
  state: (a, b) => a.state.localeCompare(b.state),
  ifname: (a, b) => a.ifname.localeCompare(b.ifname),
  leasetime: (a, b) => a.leasetime - b.leasetime,
  reserved: (a, b) => a.reserved - b.reserved,
};

// Search, sort and paging as the lease list does them, over a whole list.
export function queryLeases(all, { search = '', sort = 'ip', order = 'asc', offset = 0, limit = 100 }) {
  const needle = search.trim().toLowerCase();
  const rows = needle
    ? all.filter((l) => l.ip.toLowerCase().includes(needle) || l.client.toLowerCase().includes(needle) ||
        l.hostname.toLowerCase().includes(needle))
    : all.slice();
  const compare = SORT_KEYS[sort] || SORT_KEYS.ip;
  rows.sort((a, b) => (order === 'desc' ? -1 : 1) * (compare(a, b) || compareIp(a.ip, b.ip)));
  return { total: rows.length, offset, limit, leaseList: rows.slice(offset, offset + limit) };
}

// {total, offset, limit, now, leaseList: [...]} for one interface.
export function listLeases(ifname, query) {
  return withFallback('Lease.list',
    () => call(`${DHCP}.Lease`, 1, 'list', { ifname, ...query }),
    async () => {
      const now = Math.floor(Date.now() / 1000);
      const list = (await call(`${DHCP}.ClientList`, 2, 'list', { ifname })).clientList;
      const all = [...list.ipv4, ...list.ipv6].map((e) => leaseFromClient(ifname, e, now));
      return { ...queryLeases(all, query), now };
    });
}

// The reservation rows with a note and a lease time per entry.
const RESERVATION_VERSION = 3;

// Reservations as one list: [{client, ip, hostname, comment, leasetime}]
// (IPv4 and IPv6; leasetime in minutes).
export async function getReservations() {
  const list = (await call(`${DHCP}.Reservation`, RESERVATION_VERSION, 'get')).reservationList;
  return [...list.ipv4, ...list.ipv6].map((r) => ({ client: r.mac ?? r.clid, ip: r.ip, hostname: r.hostname || '',
    comment: r.comment || '', leasetime: r.leasetime ?? null }));
}

export function isMac(text) { return /^([0-9a-f]{2}:){5}[0-9a-f]{2}$/i.test(text); }

// A MAC address as people write it (colons or dashes, any letter case) as
// the server keeps it: lower case with colons. Anything else stays as typed.
export function normalMac(text) {
  const t = String(text).trim();
  return /^[0-9a-f]{2}([:-])[0-9a-f]{2}(\1[0-9a-f]{2}){4}$/i.test(t) ? t.replace(/-/g, ':').toLowerCase() : t;
}

// The reservation set's request for a list: a MAC address of an IPv4
// reservation goes as "mac", any other client id as "clid".
// An entry without a lease time (null) goes without one: the server keeps
// the stored entry's, and gives a new one its interface's.
export function reservationRequest(list) {
  return {
    reservationData: list.map((r) => ({
      [isMac(r.client) && !r.ip.includes(':') ? 'mac' : 'clid']: r.client, ip: r.ip, hostname: r.hostname,
      ...(r.comment ? { comment: r.comment } : {}),
      ...(r.leasetime === null || r.leasetime === undefined || r.leasetime === '' ? {} : { leasetime: r.leasetime }),
    })),
  };
}

// revision: what Revision get said when the list was read; a set over a
// list that changed since is then refused, and nothing is lost.
export function setReservations(list, revision) {
  return call(`${DHCP}.Reservation`, RESERVATION_VERSION, 'set', withRevision(reservationRequest(list), revision));
}

// The dry run of a reservation list: {valid, problems}, or null.
export function checkReservations(list) {
  return check(`${DHCP}.Reservation`, reservationRequest(list), RESERVATION_VERSION);
}

// The lease time (minutes) that a new reservation of ip gets: the server
// settings' of the interface whose subnet holds it. {ifname, leasetime}
// per subnet, for leaseTimeFor.
export async function subnetLeaseTimes() {
  const interfaces = await listInterfaces();
  const settings = await Promise.all(interfaces.map((i) => call(DHCP, 1, 'get', { ifname: i.ifname })
    .then((s) => ({ ifname: i.ifname, s }), () => null)));
  return settings.filter(Boolean).flatMap(({ ifname, s }) => s.subnetList.filter((n) => !n.pxe)
    .map((n) => ({ ifname, leasetime: s.leasetime, net: ipv4ToNumber(n.startip), mask: ipv4ToNumber(n.netmask) })));
}

// {ifname, leasetime} of the subnet holding ip, or null (no subnet holds it:
// the server gives a day).
export function leaseTimeFor(subnets, ip) {
  const n = ipv4ToNumber(ip);
  if (Number.isNaN(n)) return null;
  return subnets.find((s) => !Number.isNaN(s.net) && ((s.net & s.mask) >>> 0) === ((n & s.mask) >>> 0)) || null;
}

export function withRevision(params, revision) { return revision ? { ...params, revision } : params; }

// The revisions of what the page edits: {settings, pxe, wpad, reservations}
// (without ifname only reservations); null from a server without them, whose
// sets then take the last writer's list as before. Read BEFORE the data, so
// that a change in between can only make a set be refused.
export async function getRevisions(ifname) {
  if (missing.has('Revision.get')) return null;
  try {
    return await call(`${DHCP}.Revision`, 1, 'get', ifname ? { ifname } : {});
  } catch (e) {
    if (!e.missing) throw e;
    missing.add('Revision.get');
    return null;
  }
}

// A set refused because what it was loaded from changed meanwhile.
export function isStale(error) { return error.code === 4300 && /changed since they were loaded/.test(error.desc || ''); }

// What switching the server on brings back: {switchedOff, subnets:
// [{startip, endip, netmask}], pxe}; null from a server that does not keep it.
export async function getSwitchedOff(ifname) {
  if (missing.has('SwitchedOff.get')) return null;
  try {
    return await call(`${DHCP}.SwitchedOff`, 1, 'get', { ifname });
  } catch (e) {
    if (!e.missing) throw e;
    missing.add('SwitchedOff.get');
    return null;
  }
}

// Whether ifname answers only reserved clients ("denyUnknown" of the server
// settings' version 2); false from a module without that version.
export function servesOnlyReserved(ifname) {
  return withFallback('DHCPServer.get.2', async () => (await call(DHCP, 2, 'get', { ifname })).denyUnknown === true,
    () => false);
}

// The dry run of a set: {valid, problems: [{severity, path, desc}]}, or null
// when the server has no dry run.
export async function check(api, params, version = 1) {
  try {
    return await call(api, version, 'check', params);
  } catch (e) {
    if (e.missing) return null;
    throw e;
  }
}

// The lease's client gets address ip (the lease's own or another) as its
// reservation, and its lease ends so that it asks again. A server whose
// reserve takes no other address (its pool list has no suggestion either)
// gets the reservation through the list, then the release.
export function reserveLease(lease, { ip = lease.ip, hostname = lease.hostname, comment = '', canChoose = true } = {}) {
  // The lease is released before the list is set: the set's restart of
  // dnsmasq then finds no lease of the old address to report back.
  const throughList = async () => {
    const list = await getReservations();
    if (list.some((r) => r.ip === ip)) throw new Error(`${ip} is reserved already.`);
    if (!missing.has('Lease.list')) await releaseLease(lease);
    await setReservations([...list, { client: lease.client, ip, hostname, comment, leasetime: null }]);
  };
  if (ip !== lease.ip && !canChoose) return throughList();
  return withFallback('Lease.reserve',
    () => call(`${DHCP}.Lease`, 1, 'reserve', { ifname: lease.ifname, ip: lease.ip, hostname,
      ...(ip !== lease.ip ? { reservedIp: ip } : {}), ...(comment ? { comment } : {}) }),
    throughList);
}

export function releaseLease(lease) {
  return call(`${DHCP}.Lease`, 1, 'release', { ifname: lease.ifname, ip: lease.ip });
}

function rangeSize(start, end) {
  const a = ipv4ToNumber(start), b = ipv4ToNumber(end);
  return Number.isNaN(a) || Number.isNaN(b) || b < a ? 0 : b - a + 1;
}

function subnetOf(startip, netmask) {
  const a = ipv4ToNumber(startip), m = ipv4ToNumber(netmask);
  if (Number.isNaN(a) || Number.isNaN(m)) return '';
  const net = (a & m) >>> 0;
  const bits = m.toString(2).replace(/0+$/, '').length;
  return `${[24, 16, 8, 0].map((s) => (net >>> s) & 255).join('.')}/${bits}`;
}

// [{ifname, subnet, kind, index, startip, endip, size, leased, reserved, free, percentUsed}]
export function listPools(ifname) {
  return withFallback('Pool.list',
    async () => (await call(`${DHCP}.Pool`, 1, 'list', { ifname })).poolList,
    async () => {
      const [settings, leases, reservations] = await Promise.all([
        call(DHCP, 1, 'get', { ifname }),
        listLeases(ifname, { limit: 1000000 }),
        getReservations(),
      ]);
      const counters = { dhcp: 0, pxe: 0 };
      return settings.subnetList.filter((s) => s.activated).map((s) => {
        const kind = s.pxe ? 'pxe' : 'dhcp';
        const lo = ipv4ToNumber(s.startip), hi = ipv4ToNumber(s.endip);
        const inside = (ip) => { const n = ipv4ToNumber(ip); return n >= lo && n <= hi; };
        const size = rangeSize(s.startip, s.endip);
        const reserved = reservations.filter((r) => inside(r.ip)).length;
        const leased = leases.leaseList.filter((l) => l.state === 'active' && !l.reserved && inside(l.ip)).length;
        const free = Math.max(0, size - reserved - leased);
        return {
          ifname, subnet: subnetOf(s.startip, s.netmask), kind, index: counters[kind]++, startip: s.startip,
          endip: s.endip, size, leased, reserved, free, served: settings.enable,
          percentUsed: size ? Math.round(((leased + reserved) / size) * 1000) / 10 : 0,
        };
      });
    });
}
