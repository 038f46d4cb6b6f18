// The dry run and the save of a settings section that saves on its own
// (IPv6, network boot by architecture): the newest dry run's problems shown
// by the section, every one of them once a save was tried; a save only after
// a dry run without errors, then the section loaded again.
import { call } from './api.js';
import { status } from './dom.js';
import { check, isStale } from './sources.js';

// show(problems, everything) puts the problems at their fields; reload()
// draws the section anew from the server and gives its new status line;
// stale says that a save elsewhere came first (it is no refusal of the values).
export function sectionSave({ api, request, show, form, statusLine, reload, refused, stale = refused }) {
  let tried = false; // a save was tried: every problem shows
  let checking = 0; // the newest dry run; older answers are dropped

  async function dryRun() {
    const mine = ++checking;
    const result = await check(api, request());
    if (!result) return true;
    if (mine === checking) show(result.problems, tried);
    return result.valid;
  }

  async function save() {
    tried = true;
    status(statusLine, 'busy', 'Checking…');
    try {
      if (!(await dryRun())) {
        status(statusLine, 'error', 'Nothing was saved: correct the marked fields.');
        form.focusFirstError();
        return;
      }
      status(statusLine, 'busy', 'Saving…');
      await call(api, 1, 'set', request());
      status(await reload(), 'ok', 'Saved.');
    } catch (e) {
      if (isStale(e)) {
        show([], true);
        status(statusLine, 'error', stale);
        return;
      }
      show([{ severity: 'error', path: '', desc: e.desc || e.message }], true);
      status(statusLine, 'error', refused);
    }
  }

  return { dryRun, save };
}
