// The interface list: one entry per interface of the platform, with its
// type, addresses and whether DHCP and network boot are on.
import { h, clear, status, setText } from './dom.js';
import { listInterfaces } from './sources.js';

export function interfacesPanel(list, statusLine, { title, summary, onPick }) {
  let items = [];
  let selected = '';

  function describe(item) {
    const parts = [item.typeName, ...(item.addresses || [])].filter(Boolean);
    return parts.join(' · ');
  }

  function draw() {
    clear(list);
    for (const item of items) {
      const button = h('button', {
        type: 'button', class: 'interface', 'aria-current': item.ifname === selected ? 'true' : null,
        onclick: () => onPick(item.ifname),
      },
      h('span', { class: 'interface-name', text: item.ifname }),
      h('span', { class: 'interface-detail', text: describe(item) }),
      h('span', { class: 'badges' },
        h('span', { class: `badge ${item.dhcp ? 'on' : 'off'}`, text: item.dhcp ? 'DHCP on' : 'DHCP off' }),
        item.pxe ? h('span', { class: 'badge info', text: 'PXE' }) : null));
      list.append(h('li', {}, button));
    }
  }

  function drawTitle() {
    const item = items.find((i) => i.ifname === selected);
    setText(title, item ? `DHCP on ${item.ifname}` : 'DHCP');
    setText(summary, item ? [describe(item), `DHCP server ${item.dhcp ? 'on' : 'off'}`].filter(Boolean).join(' · ') : '');
  }

  return {
    async refresh() {
      try {
        items = await listInterfaces();
        status(statusLine, '', items.length ? '' : 'The appliance has no interface DHCP can serve.');
      } catch (e) {
        status(statusLine, 'error', `Interfaces cannot be read: ${e.message}`);
      }
      draw();
      drawTitle();
    },
    names: () => items.map((i) => i.ifname),
    select(ifname) {
      if (ifname === selected) return;
      selected = ifname;
      draw();
      drawTitle();
    },
  };
}
