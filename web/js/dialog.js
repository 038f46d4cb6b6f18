// Small questions in the browser's own modal <dialog>: focus moves into it,
// Escape cancels, and focus goes back where it was when it closes.
import { h } from './dom.js';

// Resolves to true when the administrator takes the confirming button.
export function ask({ title, body = [], confirm, cancel = 'Cancel', danger = false }) {
  return new Promise((resolve) => {
    const before = document.activeElement;
    let answer = false;
    const titleId = `dialog-title-${Date.now()}`;
    const dialog = h('dialog', { class: 'dialog', 'aria-labelledby': titleId });
    const yes = h('button', { type: 'button', class: `button ${danger ? 'danger' : 'primary'}`, text: confirm,
      onclick: () => { answer = true; dialog.close(); } });
    const no = h('button', { type: 'button', class: 'button', text: cancel, onclick: () => dialog.close() });
    dialog.append(h('h2', { id: titleId, text: title }),
      ...body.map((b) => (typeof b === 'string' ? h('p', { text: b }) : b)),
      h('div', { class: 'actions' }, no, yes));
    dialog.addEventListener('close', () => {
      dialog.remove();
      if (before && before.isConnected) before.focus();
      resolve(answer);
    });
    document.body.append(dialog);
    dialog.showModal();
    no.focus();
  });
}

// A <dialog> of the caller's own content; returns {dialog, close}.
export function openDialog(titleText, ...content) {
  const before = document.activeElement;
  const titleId = `dialog-title-${Date.now()}`;
  const dialog = h('dialog', { class: 'dialog', 'aria-labelledby': titleId }, h('h2', { id: titleId, text: titleText }), ...content);
  const closed = new Promise((resolve) => dialog.addEventListener('close', () => {
    dialog.remove();
    resolve();
  }));
  document.body.append(dialog);
  dialog.showModal();
  return { dialog, closed, before, close: () => dialog.close() };
}
