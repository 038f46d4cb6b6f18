// The names the clients resolve as in the appliance's DNS: dnsmasq answers
// a client's DHCP host name as NAME.DOMAIN in each subnet that the last
// restart published with a domain (the DNS row), unless the appliance's own
// DNS server answers DNS instead. A server without the row (an older
// module) publishes nothing that the page knows of.
import { call, DHCP } from './api.js';
import { ipv4ToNumber } from './format.js';

// A host name dnsmasq takes from a client: a letter or digit, then letters,
// digits, "-" and "_", 63 at most.
const LABEL = /^[A-Za-z0-9][A-Za-z0-9_-]{0,62}$/;

let rowMissing = false;

// {served, reason, domains: {ifname: [{subnet, domain}]}}; null when the
// server cannot tell.
export async function getPublishedNames() {
  if (rowMissing) return null;
  try {
    return await call(`${DHCP}.DNS`, 1, 'get');
  } catch (e) {
    if (!e.missing) throw e;
    rowMissing = true;
    return null;
  }
}

function inSubnet(ip, subnet) {
  const [network, length] = subnet.split('/');
  const bits = Number(length);
  const address = ipv4ToNumber(ip), base = ipv4ToNumber(network);
  if (Number.isNaN(address) || Number.isNaN(base) || !(bits >= 1 && bits <= 32)) return false;
  const size = 2 ** (32 - bits);
  return Math.floor(address / size) === Math.floor(base / size);
}

// "laptop.lan", or "" when the lease's name does not resolve: nothing
// published, an expired lease, no host name or one that is no DNS label, an
// address in no published subnet.
export function dnsNameOf(lease, published) {
  if (!published || !published.served || lease.state !== 'active' || !LABEL.test(lease.hostname || '')) return '';
  const subnets = (published.domains || {})[lease.ifname] || [];
  const match = subnets.find((s) => inSubnet(lease.ip, s.subnet));
  return match ? `${lease.hostname}.${match.domain}` : '';
}

// Why the interface's clients resolve under no name, for a note above the
// table; "" when they do (or the server cannot tell).
export function unpublishedReason(published, ifname) {
  if (!published) return '';
  if (!published.served) return published.reason;
  if (((published.domains || {})[ifname] || []).length === 0) {
    return 'Names are not published in DNS: no subnet of this interface has a domain. Set one in the settings.';
  }
  return '';
}
