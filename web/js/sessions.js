// Sessions: every browser signed in to this server (when it signed in, when
// it was last used, from which address and browser, with which token), this
// tab's own marked, each with End to sign it out.
import { h, clear, status } from './dom.js';
import { endSession, listSessions } from './api.js';

function when(seconds) {
  return new Date(seconds * 1000).toLocaleString('en-GB', { dateStyle: 'medium', timeStyle: 'short' });
}

// onEndedOwn: this tab's session was ended here; the page signs out.
export function sessionsPanel(root, { onEndedOwn }) {
  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const body = h('tbody');
  let generation = 0;

  // canEnd: a read-only session may end only itself.
  function row(s, canEnd) {
    const end = canEnd && h('button', {
      type: 'button', class: 'button small danger', text: s.current ? 'Sign out' : 'End',
      'aria-label': s.current ? 'Sign out this session' : `End the session from ${s.address}`,
    });
    if (end) end.addEventListener('click', async () => {
      end.disabled = true;
      try {
        await endSession(s.id);
        if (s.current) { onEndedOwn(); return; }
        status(statusLine, 'ok', `Ended the session from ${s.address}.`);
        refresh();
      } catch (e) {
        end.disabled = false;
        status(statusLine, 'error', e.message);
      }
    });
    return h('tr', { 'data-session': s.id, class: s.current ? 'current' : null },
      h('td', { 'data-label': 'Opened' }, when(s.openedAt),
        s.current ? [' ', h('span', { class: 'badge on', text: 'this session' })] : null),
      h('td', { 'data-label': 'Last used', text: when(s.usedAt) }),
      h('td', { 'data-label': 'Address', class: 'mono', text: s.address }),
      h('td', { 'data-label': 'Browser', class: 'user-agent', text: s.userAgent, title: s.userAgent }),
      h('td', { 'data-label': 'Token' }, s.token, s.readOnly ? [' ', h('span', { class: 'badge info', text: 'read-only' })] : null),
      h('td', { class: 'row-actions' }, end));
  }

  async function refresh() {
    const mine = ++generation;
    try {
      const list = await listSessions();
      if (mine !== generation) return;
      const readOnly = list.some((s) => s.current && s.readOnly);
      clear(body).append(...list.map((s) => row(s, s.current || !readOnly)));
      if (!list.length) body.append(h('tr', {}, h('td', { class: 'empty', colspan: 6, text: 'No open sessions.' })));
    } catch (e) {
      if (mine === generation) status(statusLine, 'error', e.message);
    }
  }

  clear(root).append(
    h('div', { class: 'card' },
      h('div', { class: 'card-head' },
        h('div', {},
          h('h2', { text: 'Sessions' }),
          h('p', { class: 'muted', text: 'Browsers signed in to this server. End one to sign it out at once.' })),
        h('button', { type: 'button', class: 'button', text: 'Refresh', onclick: () => refresh() })),
      statusLine,
      h('div', { class: 'table-wrap' },
        h('table', { class: 'table responsive', id: 'session-table' },
          h('thead', {}, h('tr', {}, ...['Opened', 'Last used', 'Address', 'Browser', 'Token', '']
            .map((t) => h('th', { scope: 'col', text: t })))),
          body))));

  return {
    show() { status(statusLine, '', ''); refresh(); },
    hide() { generation++; },
  };
}
