// How numbers and times read on the page.

// "2 h 10 min", "3 d 4 h", "45 min", "less than a minute".
export function timeLeft(seconds) {
  if (seconds < 60) return 'less than a minute';
  const days = Math.floor(seconds / 86400);
  const hours = Math.floor((seconds % 86400) / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  if (days > 0) return hours > 0 ? `${days} d ${hours} h` : `${days} d`;
  if (hours > 0) return minutes > 0 ? `${hours} h ${minutes} min` : `${hours} h`;
  return `${minutes} min`;
}

// "1 day", "10 hours", "90 minutes" for a lease time given in minutes.
export function minutesInWords(minutes) {
  if (!Number.isFinite(minutes) || minutes <= 0) return '';
  if (minutes % 1440 === 0) return minutes === 1440 ? '1 day' : `${minutes / 1440} days`;
  if (minutes % 60 === 0) return minutes === 60 ? '1 hour' : `${minutes / 60} hours`;
  return timeLeft(minutes * 60);
}

export function ipv4ToNumber(text) {
  const parts = String(text).split('.');
  if (parts.length !== 4) return NaN;
  let value = 0;
  for (const part of parts) {
    if (!/^\d{1,3}$/.test(part) || Number(part) > 255) return NaN;
    value = value * 256 + Number(part);
  }
  return value;
}

export function isIPv4(text) { return !Number.isNaN(ipv4ToNumber(text)); }

// Addresses sort by number, IPv4 before anything else.
export function compareIp(a, b) {
  const x = ipv4ToNumber(a), y = ipv4ToNumber(b);
  if (!Number.isNaN(x) && !Number.isNaN(y)) return x - y;
  if (!Number.isNaN(x)) return -1;
  if (!Number.isNaN(y)) return 1;
  return String(a).localeCompare(String(b));
}

export function count(n, one, many) { return `${n.toLocaleString('en')} ${n === 1 ? one : many}`; }
