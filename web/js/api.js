// The one place that talks to the server: sign-in and sign-out, the calls
// through POST /webapi, the open sessions, and how a refusal reads. Every
// request carries the session's secret in the anti-forgery header; the
// server refuses a request that the session cookie authenticates without it.
// The secret is kept in sessionStorage, which only this origin (this scheme,
// host and port) can read: a page on another port of the same host gets the
// browser's cookie sent along, never the secret.

const SECRET_KEY = 'orva.sessionSecret';

function secret() {
  try { return sessionStorage.getItem(SECRET_KEY) || ''; } catch (e) { return ''; }
}

function keepSecret(value) {
  try {
    if (value) sessionStorage.setItem(SECRET_KEY, value);
    else sessionStorage.removeItem(SECRET_KEY);
  } catch (e) { /* without storage the page signs in again on reload */ }
}

// Sign-in has no secret yet: any value of the header makes a script of
// another origin need a preflight that the server never grants.
function antiForgery() {
  return { 'X-Orva-Request': secret() || '1' };
}

// Codes the framework uses (below 4000); the module's own are 4300 and 4302.
export const NO_SUCH_METHOD = 101;
export const UNAUTHORIZED = 106;
export const NOT_PERMITTED = 108;

export class ApiError extends Error {
  constructor(code, desc, status) {
    super(desc || describeCode(code, status));
    this.code = code;
    this.desc = desc || '';
    this.status = status;
  }
  // The server has no such call (an older module): the page works without it.
  get missing() { return this.code === NO_SUCH_METHOD; }
}

function describeCode(code, status) {
  switch (code) {
    case NO_SUCH_METHOD: return 'The server does not know this call.';
    case UNAUTHORIZED: return 'You are signed out.';
    case 4302: return 'The server refused a value.';
    case 4300: return 'The server could not carry out the change.';
    case 107: return 'The request is too large.';
    case NOT_PERMITTED: return 'This session is read-only: it cannot change anything.';
    default: return status ? `The server answered ${status}.` : 'The server cannot be reached.';
  }
}

let signedOutHandler = () => {};
export function onSignedOut(handler) { signedOutHandler = handler; }

async function request(method, path, body) {
  let response;
  try {
    response = await fetch(path, {
      method,
      credentials: 'same-origin',
      cache: 'no-store',
      headers: body === undefined ? antiForgery() : { ...antiForgery(), 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (e) {
    throw new ApiError(0, 'The server cannot be reached.', 0);
  }
  let reply = null;
  try { reply = await response.json(); } catch (e) { reply = null; }
  if (reply && reply.success === true) return reply.data;
  const error = reply && reply.error ? reply.error : {};
  const desc = error.body && typeof error.body.desc === 'string' ? error.body.desc : '';
  const failure = new ApiError(error.code || 0, desc, response.status);
  // 401: no session; 403 with the framework's code: a session without its
  // secret (another tab signed in, or the secret was lost). Either way the
  // page must sign in again.
  const signedOut = response.status === 401 || (response.status === 403 && error.code === UNAUTHORIZED);
  if (signedOut) keepSecret('');
  if (signedOut && path !== '/session') signedOutHandler();
  throw failure;
}

// One call of the module: resolves to the reply's data, rejects with ApiError.
export function call(api, version, method, params = {}) {
  return request('POST', '/webapi', { api, version, method, params });
}

export const DHCP = 'ORVA.Core.Network.DHCPServer';

// Resolves to who is signed in: {token, readOnly, id, expiresIn}.
export async function signIn(token) {
  keepSecret('');
  const data = await request('POST', '/session', { token });
  keepSecret(data.secret);
  delete data.secret;
  return data;
}

export async function signOut() {
  try { await request('DELETE', '/session'); } catch (e) { /* the session is gone either way */ }
  keepSecret('');
}

// Who is signed in ({token, readOnly, id, expiresIn}), or null when this
// tab holds no valid session.
export async function currentSession() {
  if (!secret()) return null;
  try {
    return await request('GET', '/session');
  } catch (e) {
    if (e.status === 401 || e.status === 403) return null;
    throw e;
  }
}

// True while the browser holds a valid session.
export async function hasSession() {
  return (await currentSession()) !== null;
}

// The open sessions: [{id, openedAt, usedAt, expiresIn, address, userAgent,
// token, readOnly, current}], the most recently used first.
export async function listSessions() {
  return (await request('GET', '/sessions')).sessionList;
}

// Ends a session by its id; ending this tab's own signs it out.
export async function endSession(id) {
  await request('DELETE', `/sessions/${encodeURIComponent(id)}`);
}
