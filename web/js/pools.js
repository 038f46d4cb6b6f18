// Pool health: per address range of the interface, a bar of leased,
// reserved and free addresses with the numbers.
import { h, clear, status } from './dom.js';
import { listPools } from './sources.js';

const REFRESH_MS = 10000;

export function poolsPanel(root) {
  let ifname = '';
  let timer = 0;
  let generation = 0;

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
    return h('article', { class: 'pool card', 'data-subnet': pool.subnet },
      h('div', { class: 'pool-head' },
        h('h3', { text: kind }),
        h('span', { class: 'pool-percent', text: `${pool.percentUsed}%` })),
      h('p', { class: 'muted mono', text: `${pool.subnet} · ${pool.startip} – ${pool.endip}` }),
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

  return {
    show(name) { ifname = name; refresh(); },
    hide() { generation++; clearTimeout(timer); },
  };
}
