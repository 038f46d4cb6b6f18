// History: every recorded configuration change, newest first (who, when,
// what), each with the files it changed in words and as a line diff, and
// Revert; Backup downloads every setting as one file and Restore takes one
// back after the server's dry run.
import { h, clear, status } from './dom.js';
import { call, DHCP } from './api.js';
import { ask, openDialog } from './dialog.js';

const HISTORY = `${DHCP}.History`;
const BACKUP = `${DHCP}.Backup`;
const PAGE = 20;

function when(seconds) {
  return new Date(seconds * 1000).toLocaleString('en-GB', { dateStyle: 'medium', timeStyle: 'medium' });
}

function fileName(path) { return path.slice(path.lastIndexOf('/') + 1); }

// "wpad-eth0.conf: 2 lines added, 1 removed".
function inWords(file) {
  const added = file.diff.filter((l) => l[0] === '+').length;
  const removed = file.diff.filter((l) => l[0] === '-').length;
  const name = fileName(file.path);
  if (file.change === 'created') return `${name} created (${added} line${added === 1 ? '' : 's'})`;
  if (file.change === 'deleted') return `${name} deleted (${removed} line${removed === 1 ? '' : 's'})`;
  return `${name}: ${added} line${added === 1 ? '' : 's'} added, ${removed} removed`;
}

function diffView(file) {
  return h('pre', { class: 'diff' }, ...file.diff.map((line) => h('span', {
    class: line[0] === '+' ? 'added' : line[0] === '-' ? 'removed' : 'kept', text: `${line}\n`,
  })));
}

function rowName(c) { return `${c.api.replace(`${DHCP}.`, '').replace(DHCP, 'DHCPServer')} ${c.method}`; }

// What each recorded call is in the page's words, by its row name; a call
// not named here shows by its row name alone.
const CHANGE_WORDS = {
  'DHCPServer set': 'Server settings saved', 'WPAD set': 'Web proxy saved', 'PXE set': 'Network boot saved',
  'Reservation set': 'Reservations saved', 'Lease release': 'Lease released', 'Lease reserve': 'Client reserved',
  'IPv6 set': 'IPv6 settings saved', 'Option set': 'DHCP options saved',
  'NetworkBoot set': 'Network boot by architecture saved', 'History revert': 'A change reverted',
  'Backup restore': 'Backup restored',
};

// The change's words, with the call that made it under them.
function changeCell(c) {
  const name = rowName(c);
  const words = CHANGE_WORDS[name];
  return words ? [h('span', { text: words }), h('span', { class: 'call-name mono', text: name })] : [h('span', { class: 'mono', text: name })];
}

export function historyPanel(root) {
  const statusLine = h('p', { class: 'status', role: 'status', 'aria-live': 'polite' });
  const body = h('tbody');
  const more = h('button', { type: 'button', class: 'button', text: 'Older changes', hidden: true });
  const picker = h('input', { type: 'file', accept: '.json,application/json', class: 'visually-hidden', id: 'restore-file',
    tabindex: '-1', 'aria-hidden': 'true' });
  let offset = 0;
  let generation = 0;

  async function details(c, cell, button) {
    if (cell.firstChild) { clear(cell); button.textContent = 'Details'; return; }
    try {
      const { change } = await call(HISTORY, 1, 'get', { id: c.id });
      button.textContent = 'Hide';
      cell.append(...(change.files.length ? change.files.map((f) => h('div', { class: 'history-file' },
        h('p', { class: 'history-words', text: inWords(f) }), diffView(f)))
        : [h('p', { class: 'muted', text: 'No file changed.' })]));
    } catch (e) {
      status(statusLine, 'error', e.message);
    }
  }

  async function revert(c) {
    const yes = await ask({
      title: `Revert change ${c.id}?`,
      body: [`${CHANGE_WORDS[rowName(c)] || rowName(c)} by ${c.caller} on ${when(c.time)}: ${c.summary}.`,
        'Its files go back to what they were before it, and the DHCP service restarts.'],
      confirm: 'Revert', danger: true,
    });
    if (!yes) return;
    status(statusLine, 'busy', `Reverting change ${c.id}…`);
    try {
      await call(HISTORY, 1, 'revert', { id: c.id });
      status(statusLine, 'ok', `Change ${c.id} reverted.`);
      refresh();
    } catch (e) {
      status(statusLine, 'error', e.message);
    }
  }

  function row(c) {
    const cell = h('td', { colspan: 5, class: 'history-details' });
    const detailsButton = h('button', { type: 'button', class: 'button small', text: 'Details' });
    detailsButton.addEventListener('click', () => details(c, cell, detailsButton));
    const revertButton = c.ok && c.files.length ? h('button', {
      type: 'button', class: 'button small danger', text: 'Revert', 'data-writes': '',
      'aria-label': `Revert change ${c.id}`, onclick: () => revert(c),
    }) : null;
    const state = c.ok ? null : h('span', { class: 'badge error', text: c.state });
    return [
      h('tr', { 'data-change': c.id },
        h('td', { 'data-label': 'When', text: when(c.time) }),
        h('td', { 'data-label': 'Who', text: c.caller }),
        h('td', { 'data-label': 'Change' }, ...changeCell(c)),
        h('td', { 'data-label': 'What' }, c.summary, state ? [' ', state] : null),
        h('td', { class: 'history-actions' }, detailsButton, revertButton)),
      h('tr', { class: 'history-more' }, cell),
    ];
  }

  async function load(append) {
    const mine = ++generation;
    try {
      const page = await call(HISTORY, 1, 'list', { offset, limit: PAGE });
      if (mine !== generation) return;
      if (!append) clear(body);
      body.append(...page.changeList.flatMap(row));
      if (!page.changeList.length && !append) {
        body.append(h('tr', {}, h('td', { class: 'empty', colspan: 5, text: page.note || 'No change recorded.' })));
      }
      more.hidden = offset + page.changeList.length >= page.total;
    } catch (e) {
      if (mine === generation) status(statusLine, 'error', e.message);
    }
  }

  function refresh() { offset = 0; load(false); }

  async function backup() {
    try {
      const doc = await call(BACKUP, 1, 'get');
      const stamp = new Date(doc.created * 1000).toISOString().slice(0, 16).replace(/[-:]/g, '').replace('T', '-');
      const link = h('a', {
        href: URL.createObjectURL(new Blob([JSON.stringify(doc, null, 2)], { type: 'application/json' })),
        download: `dhcp-backup-${stamp}.json`,
      });
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
      status(statusLine, 'ok', `Backup of ${Object.keys(doc.files).length} files downloaded.`);
    } catch (e) {
      status(statusLine, 'error', e.message);
    }
  }

  async function restore(file) {
    let document;
    try {
      document = JSON.parse(await file.text());
    } catch (e) {
      status(statusLine, 'error', `${file.name} is not a backup: ${e.message}`);
      return;
    }
    try {
      const check = await call(BACKUP, 1, 'check', { document });
      if (!check.valid) {
        const view = openDialog(`${file.name} cannot be restored`,
          h('ul', { class: 'problems' }, ...check.problems.map((p) => h('li', { text: p.desc }))),
          h('div', { class: 'actions' }, h('button', { type: 'button', class: 'button primary', text: 'Close',
            onclick: () => view.close() })));
        return;
      }
      const names = Object.keys(document.files);
      const yes = await ask({
        title: `Restore ${file.name}?`,
        body: [`The backup of ${document.created ? when(document.created) : 'an unknown time'} holds ${names.length} settings files.`,
          'Every DHCP setting is replaced by it, settings files it does not hold are deleted, and the DHCP service restarts.'],
        confirm: 'Restore', danger: true,
      });
      if (!yes) return;
      status(statusLine, 'busy', 'Restoring…');
      await call(BACKUP, 1, 'restore', { document });
      status(statusLine, 'ok', `${file.name} restored.`);
      refresh();
    } catch (e) {
      status(statusLine, 'error', e.message);
    }
  }

  more.addEventListener('click', () => { offset += PAGE; load(true); });
  picker.addEventListener('change', () => {
    const [file] = picker.files;
    picker.value = '';
    if (file) restore(file);
  });

  clear(root).append(
    h('div', { class: 'card' },
      h('div', { class: 'card-head' },
        h('div', {},
          h('h2', { text: 'History' }),
          h('p', { class: 'muted', text: 'Every change of the configuration: who made it, when, and what it changed.' })),
        h('div', { class: 'toolbar' },
          h('button', { type: 'button', class: 'button', text: 'Backup', id: 'backup-button', onclick: backup }),
          h('button', { type: 'button', class: 'button', text: 'Restore…', id: 'restore-button', 'data-writes': '',
            onclick: () => picker.click() }),
          picker,
          h('button', { type: 'button', class: 'button', text: 'Refresh', onclick: () => refresh() }))),
      statusLine,
      h('div', { class: 'table-wrap' },
        h('table', { class: 'table responsive', id: 'history-table' },
          h('thead', {}, h('tr', {}, ...['When', 'Who', 'Change', 'What', ''].map((t) => h('th', { scope: 'col', text: t })))),
          body)),
      more));

  return {
    show() { status(statusLine, '', ''); refresh(); },
    hide() { generation++; },
  };
}
