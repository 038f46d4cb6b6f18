// The lease history's calls. A server without them (an older module) has no
// history: the page then shows none and says so, and the rest works as
// before.
import { call, DHCP } from './api.js';

const API = `${DHCP}.LeaseHistory`;
const NO_HISTORY = 'This server keeps no lease history.';

async function historyCall(method, params, empty) {
  try {
    return await call(API, 1, method, params);
  } catch (e) {
    if (e.missing) return { ...empty, available: false, note: NO_HISTORY };
    throw e;
  }
}

// Whether a reply's note tells of trouble (the history is busy or cannot be
// read) rather than of a history that is empty or not kept, which is no
// error and is shown as a plain note. The server's notes of trouble are
// the ones about "the lease history".
const noteIsTrouble = (reply) => !reply.available && /^the lease history\b/.test(reply.note || '');

// The note of a reply, as a sentence of the page, and how it shows.
export function noteOf(reply) {
  if (reply.available || !reply.note) return { kind: '', text: '' };
  const text = reply.note.charAt(0).toUpperCase() + reply.note.slice(1);
  return { kind: noteIsTrouble(reply) ? 'error' : 'note', text: /[.!?]$/.test(text) ? text : `${text}.` };
}

// {available, note, total, offset, limit, historyList: [{time, event, ip, client, clientId, hostname,
// ifname, expiry}]}, newest first.
export function listHistory(query) {
  return historyCall('list', query, { total: 0, offset: 0, limit: query.limit || 100, historyList: [] });
}

// client -> {seen, time, event, ip, hostname, ifname} for the clients asked;
// empty when there is no history to tell (not "never seen").
export async function lastSeenOf(clients) {
  const unique = [...new Set(clients)];
  if (unique.length === 0) return new Map();
  const reply = await historyCall('lastseen', { clients: unique }, { lastSeen: [] });
  return new Map(reply.available ? reply.lastSeen.map((e) => [e.client, e]) : []);
}

// {available, note, offlineList: [{client, ip, hostname, seen, lastSeen, lastIp}]}
export function listOffline() {
  return historyCall('offline', {}, { offlineList: [] });
}
