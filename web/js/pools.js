// Pool health: per address range of the interface, a bar of leased,
// reserved and free addresses with the numbers; whether the range is served
// at all, and what the server warns about it.
import { call, DHCP } from './api.js';
import { h, clear, status } from './dom.js';
import { listen } from './changes.js';
import { atField, entryIndex, problemPath } from './labels.js';
import { check, listPools } from './sources.js';

// The dry runs of what is stored: warnings keyed by range ("start-end").
async function storedWarnings(ifname) {
  const [server, pxe] = await Promise.all([call(DHCP, 1, 'get', { ifname }), call(`${DHCP}.PXE`, 1, 'get', { ifname })]);
  const ordinary = server.subnetList.filter((s) => !s.pxe);
  const keep = ['activated', 'startip', 'endip', 'netmask', 'gateway'];
  const request = { ifname, enable: server.enable, leasetime: server.leasetime, pdns: server.pdns, sdns: server.sdns,
    domain: server.domain, subnetData: ordinary.map((s) => Object.fromEntries(keep.map((k) => [k, s[k]]))) };
  const [mine, boot] = await Promise.all([check(DHCP, request), pxe.enable ? check(`${DHCP}.PXE`, pxe) : null]);
  const out = new Map();
  const add = (range, text) => out.set(range, [...(out.get(range) || []), text]);
  for (const p of mine ? mine.problems : []) {
    const s = ordinary[entryIndex(problemPath(p), 'subnetData')];
    if (p.severity === 'warning' && s) add(`${s.startip}-${s.endip}`, atField(p, problemPath(p)));
  }
  for (const p of boot ? boot.problems : []) if (p.severity === 'warning') add(`${pxe.startip}-${pxe.endip}`, atField(p, problemPath(p)));
  return out;
}

const REFRESH_MS = 10000;

export function poolsPanel(root) {
  let ifname = '';
  let timer = 0;
  let generation = 0;
  let warnings = null; // of what is stored; read again after a save

  function bar(pool) {
    const share = (n) => (pool.size ? `${(100 * n) / pool.size}%` : '0%');
    const words = `${pool.percentUsed}% used: ${pool.leased} leased, ${pool.reserved} reserved, ${pool.free} free of ${pool.size}`;
    const level = pool.percentUsed >= 90 ? 'critical' : pool.percentUsed >= 75 ? 'high' : 'normal';
    const leased = h('span', { class: 'bar-leased' });
    const reserved = h('span', { class: 'bar-reserved' });
    leased.style.width = share(pool.leased);
    reserved.style.width = share(pool.reserved);
    return h('div', { class: `bar ${level}`, role: 'img', 'aria-label': words }, leased, reserved);
  }

  function card(pool) {
    const kind = pool.kind === 'pxe' ? 'Network boot' : `Subnet ${pool.index + 1}`;
    const served = pool.served !== false;
    const notes = (warnings && warnings.get(`${pool.startip}-${pool.endip}`)) || [];
    return h('article', { class: `pool card${served ? '' : ' not-served'}`, 'data-subnet': pool.subnet },
      h('div', { class: 'pool-head' },
        h('h3', {}, kind, served ? null : h('span', { class: 'badge off', text: 'Not served' })),
        h('span', { class: 'pool-percent', text: `${pool.percentUsed}%` })),
      h('p', { class: 'muted mono', text: `${pool.subnet} · ${pool.startip} – ${pool.endip}` }),
      served ? null : h('p', { class: 'pool-note', text: 'Not served: DHCP or this range is switched off, so no client gets an address from it.' }),
      ...notes.map((text) => h('p', { class: 'pool-note warning', text: `Warning: ${text}${/[.!?]$/.test(text) ? '' : '.'}` })),
      bar(pool),
      h('dl', { class: 'pool-numbers' },
        ...[['Leased', pool.leased, 'leased'], ['Reserved', pool.reserved, 'reserved'], ['Free', pool.free, 'free'], ['Size', pool.size, 'size']]
          .map(([label, n, cls]) => h('div', { class: `num ${cls}` }, h('dt', { text: label }), h('dd', { text: n.toLocaleString('en') })))));
  }

  async function refresh() {
    const mine = ++generation;
    clearTimeout(timer);
    try {
      const pools = await listPools(ifname);
      if (!warnings) warnings = await storedWarnings(ifname).catch(() => new Map());
      if (mine !== generation) return;
      clear(root).append(h('section', {},
        h('div', { class: 'card-head' }, h('div', {}, h('h2', { text: 'Pool health' }),
          h('p', { class: 'muted', text: 'How full each address range is. Reserved addresses inside a range count against it.' }))),
        pools.length ? h('div', { class: 'pools' }, ...pools.map(card))
          : h('p', { class: 'empty', text: 'No active address range on this interface.' })));
    } catch (e) {
      if (mine !== generation) return;
      const line = h('p', { class: 'status', role: 'alert' });
      status(line, 'error', `Pool health cannot be read: ${e.message}`);
      clear(root).append(line);
    }
    if (mine === generation) timer = setTimeout(refresh, REFRESH_MS);
  }

  listen('settings', () => { warnings = null; });

  return {
    show(name) { if (name !== ifname) warnings = null; ifname = name; refresh(); },
    hide() { generation++; clearTimeout(timer); },
  };
}
