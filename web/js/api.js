// The one place that talks to the server: sign-in and sign-out, the calls
// through POST /webapi, and how a refusal reads. Every request carries the
// anti-forgery header; the server refuses a state-changing request that the
// session cookie authenticates without it.

const ANTI_FORGERY = { 'X-Orva-Request': '1' };

// Codes the framework uses (below 4000); the module's own are 4300 and 4302.
export const NO_SUCH_METHOD = 101;
export const UNAUTHORIZED = 106;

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
      headers: body === undefined ? ANTI_FORGERY : { ...ANTI_FORGERY, 'Content-Type': 'application/json' },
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
  if (response.status === 401 && path !== '/session') signedOutHandler();
  throw failure;
}

// One call of the module: resolves to the reply's data, rejects with ApiError.
export function call(api, version, method, params = {}) {
  return request('POST', '/webapi', { api, version, method, params });
}

export const DHCP = 'ORVA.Core.Network.DHCPServer';

export async function signIn(token) {
  return request('POST', '/session', { token });
}

export async function signOut() {
  try { await request('DELETE', '/session'); } catch (e) { /* the session is gone either way */ }
}

// True while the browser holds a valid session.
export async function hasSession() {
  try {
    await request('GET', '/session');
    return true;
  } catch (e) {
    if (e.status === 401) return false;
    throw e;
  }
}
