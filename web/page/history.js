// The History: the journal of changes newest first, as the module lists it
// (when, where from, which servo, what was done, how it ended, the values
// it changed), each entry's blocks restored or saved as settings files, and
// the whole history exported to a file the desktop's journal takes in, or
// taken in from one. Every restore, save and import is a handler queued as
// the windows' buttons are; the History closes while one runs, so its
// messages are seen, and opens again after.

import { $ } from './layout.js';
import { pickFile, saveBytes } from './files.js';

const EXPORT_FILE = { description: 'Quorvel history export (*.json)', accept: { 'application/json': ['.json'] } };

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function bytesOfHex(hex) {
  return new Uint8Array(hex.match(/../g).map((pair) => parseInt(pair, 16)));
}

// How many rows are drawn at a time.
const ROWS_AT_ONCE = 40;

// The shortcut that opens the History from anywhere in the page.
export const HISTORY_SHORTCUT = { key: 'H', altKey: true, shiftKey: true, text: 'Alt+Shift+H' };

export class History {
  constructor({ core }) {
    this.core = core;
    this.constants = JSON.parse(core.text('q_history_constants'));
    this.dialog = $('#historyDialog');
    this.list = $('#historyList');
  }

  wire() {
    const button = $('#history');
    button.setAttribute('aria-keyshortcuts', HISTORY_SHORTCUT.text);
    button.title = `The changes made to servos, with their way back (${HISTORY_SHORTCUT.text})`;
    button.addEventListener('click', () => this.open());
    document.addEventListener('keydown', (event) => {
      if (event.altKey !== HISTORY_SHORTCUT.altKey || event.shiftKey !== HISTORY_SHORTCUT.shiftKey
        || event.ctrlKey || event.metaKey || event.key.toUpperCase() !== HISTORY_SHORTCUT.key) return;
      event.preventDefault();
      if (!this.dialog.open && $('#modal').hidden) this.open();
    });
    $('#historyClose').addEventListener('click', () => this.dialog.close());
    $('#historyExport').addEventListener('click', () => this.exportHistory());
    $('#historyImport').addEventListener('click', () => this.importHistory());
    this.list.addEventListener('click', (event) => {
      const target = event.target.closest('button[data-action]');
      if (!target) return;
      const { action, id, side } = target.dataset;
      const sideNumber = this.constants.sides[side];
      if (action === 'restore') this.run(() => this.core.call('q_history_restore', ['string', 'number'], [id, sideNumber]));
      if (action === 'save') this.run(() => this.saveBlock(id, side, sideNumber));
    });
  }

  open() {
    this.render();
    if (!this.dialog.open) this.dialog.showModal();
  }

  // Runs a handler with the History closed, and shows it again after.
  run(handler) {
    this.dialog.close();
    return this.core.enqueue(handler).finally(() => this.open());
  }

  // The first rows at once, the rest as the list is scrolled towards them,
  // so a long history opens as fast as a short one.
  render() {
    const { rows, unreadable } = JSON.parse(this.core.text('q_history'));
    if (this.observer) this.observer.disconnect();
    this.list.replaceChildren();
    if (rows.length === 0) this.list.append(element('li', 'empty', 'No change has been made to a servo from this browser yet.'));
    for (const problem of unreadable) this.list.append(element('li', 'unreadable', problem));
    let shown = 0;
    const more = (count) => {
      const next = rows.slice(shown, shown + count).map((row) => this.item(row));
      shown += next.length;
      const fragment = document.createDocumentFragment();
      fragment.append(...next);
      this.list.insertBefore(fragment, this.list.querySelector(':scope > li.unreadable, :scope > li.sentinel'));
      return shown < rows.length;
    };
    if (!more(ROWS_AT_ONCE)) return;
    const sentinel = element('li', 'sentinel');
    this.list.append(sentinel);
    this.observer = new IntersectionObserver((seen) => {
      if (!seen.some((entry) => entry.isIntersecting)) return;
      if (!more(ROWS_AT_ONCE)) {
        this.observer.disconnect();
        sentinel.remove();
      }
    }, { root: this.list, rootMargin: '400px' });
    this.observer.observe(sentinel);
  }

  item(row) {
    const li = element('li', row.succeeded ? 'done' : 'failed');
    li.dataset.id = row.id;
    const head = element('div', 'head');
    head.append(element('span', 'when', row.when), element('span', 'what', row.what),
      element('span', 'model', row.model), element('span', 'frontend', row.frontend),
      element('span', 'outcome', row.outcome));
    li.append(head);
    if (row.changes.length > 0) {
      const changes = element('ul', 'changes');
      for (const change of row.changes) {
        changes.append(element('li', '', `${change.caption}: ${change.before} → ${change.after}`));
      }
      li.append(changes);
    }
    if (row.changesNote) li.append(element('p', 'note', row.changesNote));
    const buttons = element('div', 'actions');
    for (const [action, side, text] of [['restore', 'before', 'Restore before'], ['restore', 'after', 'Restore after'],
      ['save', 'before', 'Save before as…'], ['save', 'after', 'Save after as…']]) {
      const button = element('button', '', text);
      button.type = 'button';
      Object.assign(button.dataset, { action, id: row.id, side });
      button.disabled = side === 'before' ? !row.hasBefore : !row.hasAfter;
      buttons.append(button);
    }
    li.append(buttons);
    return li;
  }

  async saveBlock(id, side, sideNumber) {
    const hex = await this.core.module.ccall('q_history_block', 'string', ['string', 'number'], [id, sideNumber],
      { async: true });
    if (hex) await saveBytes(bytesOfHex(hex), `${id}-${side}.qvm`);
  }

  async exportHistory() {
    const text = this.core.text('q_history_export');
    await saveBytes(new TextEncoder().encode(text), 'quorvel-history.json', EXPORT_FILE);
  }

  async importHistory() {
    const file = await pickFile('.json,application/json');
    if (!file) return;
    // One byte more than an export may hold: the module refuses a larger file as such.
    const text = await file.slice(0, this.constants.maxImportSize + 1).text();
    await this.run(async () => {
      // Too large for the stack ccall puts strings on.
      const { module } = this.core;
      const size = module.lengthBytesUTF8(text) + 1;
      const pointer = module._malloc(size);
      module.stringToUTF8(text, pointer, size);
      try {
        await this.core.call('q_history_import', ['number', 'string'], [pointer, file.name]);
      } finally {
        module._free(pointer);
      }
    });
  }
}
