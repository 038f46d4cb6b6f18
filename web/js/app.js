// The page: sign-in, the interface list, the tabs, and which panel shows
// which interface (kept in the address: #/eth0/clients).
import { currentSession, onSignedOut, signIn, signOut } from './api.js';
import { status } from './dom.js';
import { interfacesPanel } from './interfaces.js';
import { settingsPanel } from './settings.js';
import { reservationsPanel } from './reservations.js';
import { clientsPanel } from './clients.js';
import { poolsPanel } from './pools.js';
import { ask } from './dialog.js';
import { sessionsPanel } from './sessions.js';
import { historyPanel } from './history.js';

const $ = (id) => document.getElementById(id);
const PANELS = ['settings', 'reservations', 'clients', 'pools', 'sessions', 'history'];

const state = { ifname: '', panel: 'settings', shown: null };
let panels = null;
let interfaces = null;

function route() {
  const [, ifname = '', panel = ''] = decodeURIComponent(location.hash).split('/');
  return { ifname, panel: PANELS.includes(panel) ? panel : 'settings' };
}

function go(ifname, panel) {
  const hash = `#/${encodeURIComponent(ifname)}/${panel}`;
  if (location.hash === hash) render();
  else location.hash = hash;
}

// What is unsaved, in words: ["the settings of eth0", "the reservation list"].
function unsavedWork() {
  return panels ? Object.values(panels).map((p) => (p.unsaved ? p.unsaved() : '')).filter(Boolean) : [];
}

const inWords = (items) => (items.length < 2 ? items.join('') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`);

// A tab whose panel holds unsaved work says so.
function markTabs() {
  for (const name of PANELS) {
    const unsaved = Boolean(panels && panels[name].unsaved && panels[name].unsaved());
    const tab = $(`tab-${name}`);
    tab.classList.toggle('unsaved', unsaved);
    tab.title = unsaved ? 'Unsaved changes' : '';
  }
}

let asking = false;

function render() {
  const wanted = route();
  const known = interfaces.names();
  const ifname = known.includes(wanted.ifname) ? wanted.ifname : known[0] || '';
  if (ifname !== wanted.ifname && ifname) { go(ifname, wanted.panel); return; }
  // Another interface's settings replace this one's: unsaved ones are not
  // dropped without asking.
  const settingsWork = panels.settings.unsaved();
  if (state.ifname && ifname !== state.ifname && settingsWork) {
    if (asking) return;
    asking = true;
    const back = `#/${encodeURIComponent(state.ifname)}/${state.panel}`;
    ask({ title: `Leave the unsaved settings of ${state.ifname}?`,
      body: [`You changed ${settingsWork} and did not save. Switching to ${ifname} drops those changes.`],
      confirm: `Drop them and show ${ifname}`, cancel: `Stay on ${state.ifname}`, danger: true })
      .then((leave) => {
        asking = false;
        if (leave) { panels.settings.discard(); render(); } else if (location.hash !== back) location.hash = back;
      });
    return;
  }
  const changed = ifname !== state.ifname || wanted.panel !== state.panel;
  state.ifname = ifname;
  state.panel = wanted.panel;
  interfaces.select(ifname);
  for (const name of PANELS) {
    const tab = $(`tab-${name}`);
    const selected = name === state.panel;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    $(`panel-${name}`).hidden = !selected;
  }
  if (!changed && state.shown) return;
  if (state.shown && state.shown !== panels[state.panel]) state.shown.hide();
  state.shown = panels[state.panel];
  state.shown.show(ifname);
  markTabs();
}

// Arrow keys move between tabs, as in every tab list.
function wireTabs() {
  const tabs = PANELS.map((name) => $(`tab-${name}`));
  tabs.forEach((tab, i) => {
    tab.addEventListener('click', () => go(state.ifname, tab.dataset.panel));
    tab.addEventListener('keydown', (event) => {
      const step = { ArrowRight: 1, ArrowLeft: -1, Home: -i, End: tabs.length - 1 - i }[event.key];
      if (step === undefined) return;
      event.preventDefault();
      const next = tabs[(i + step + tabs.length) % tabs.length];
      next.focus();
      go(state.ifname, next.dataset.panel);
    });
  });
}

// The settings and reservation panels' statuses of work done, after an
// edit of a field there (a search is no edit).
function clearDone(field) {
  const panel = field.closest('#panel-settings, #panel-reservations');
  if (!panel || field.type === 'search' || field.type === 'file') return;
  for (const line of panel.querySelectorAll('.status[data-kind="ok"]')) status(line, '', '');
}

// Who is signed in, in the top bar: the token's name, and its scope.
function showWho(session) {
  const who = $('signed-in-as');
  who.textContent = `Signed in as ${session.token}${session.readOnly ? ' (read-only)' : ''}`;
  who.hidden = false;
  document.body.classList.toggle('read-only', Boolean(session.readOnly));
}

async function startApp(session) {
  $('sign-in').hidden = true;
  $('app').hidden = false;
  $('sign-out').hidden = false;
  showWho(session);
  if (!panels) {
    interfaces = interfacesPanel($('interface-list'), $('interface-status'), {
      title: $('interface-title'), summary: $('interface-summary'),
      onPick: (ifname) => go(ifname, state.panel),
    });
    panels = {
      settings: settingsPanel($('panel-settings'), { onSaved: () => interfaces.refresh() }),
      reservations: reservationsPanel($('panel-reservations')),
      clients: clientsPanel($('panel-clients')),
      pools: poolsPanel($('panel-pools')),
      sessions: sessionsPanel($('panel-sessions'), { onEndedOwn: () => showSignIn('') }),
      history: historyPanel($('panel-history')),
    };
    wireTabs();
    window.addEventListener('hashchange', render);
    // Panels send "work" when they loaded or saved.
    for (const kind of ['input', 'change', 'click', 'work']) $('main').addEventListener(kind, () => setTimeout(markTabs));
    // "Saved." stands for what the fields held then: an edit after it takes
    // it away, so that it never stands beside work that is not saved.
    for (const kind of ['input', 'change']) $('main').addEventListener(kind, (event) => clearDone(event.target));
    // A reload or closing the tab with unsaved work: the browser asks.
    window.addEventListener('beforeunload', (event) => {
      if (unsavedWork().length) { event.preventDefault(); event.returnValue = ''; }
    });
  }
  await interfaces.refresh();
  state.shown = null;
  render();
}

function showSignIn(message) {
  if (state.shown) state.shown.hide();
  state.shown = null;
  $('app').hidden = true;
  $('sign-out').hidden = true;
  $('signed-in-as').hidden = true;
  $('sign-in').hidden = false;
  status($('sign-in-status'), message ? 'error' : '', message || '');
  $('token').value = '';
  $('token').focus();
}

async function main() {
  // The panels keep unsaved work across a new sign-in.
  onSignedOut(() => {
    const work = unsavedWork();
    showSignIn(work.length ? `Your session has ended. Sign in again: your unsaved changes to ${inWords(work)} are kept.`
      : 'Your session has ended. Sign in again.');
  });
  $('sign-in-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const token = $('token').value.trim();
    if (!token) { status($('sign-in-status'), 'error', 'Enter the access token.'); return; }
    status($('sign-in-status'), 'busy', 'Signing in…');
    try {
      const session = await signIn(token);
      // The token is not left in the page once it bought a session.
      $('token').value = '';
      status($('sign-in-status'), '', '');
      await startApp(session);
    } catch (e) {
      status($('sign-in-status'), 'error', e.status === 401 ? 'That token is not right.' : e.message);
      $('token').select();
    }
  });
  $('sign-out').addEventListener('click', async () => {
    const work = unsavedWork();
    if (work.length && !(await ask({ title: 'Sign out and drop unsaved changes?',
      body: [`Your changes to ${inWords(work)} are not saved. Signing out drops them.`],
      confirm: 'Sign out anyway', cancel: 'Stay signed in', danger: true }))) return;
    for (const p of Object.values(panels || {})) if (p.discard) p.discard();
    await signOut();
    showSignIn('');
  });
  try {
    const session = await currentSession();
    if (session) await startApp(session);
    else showSignIn('');
  } catch (e) {
    showSignIn(e.message);
  }
}

main();
