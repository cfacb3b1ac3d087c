// Compare and share: the count of changes beside each editor's Write,
// Compare against the servo, a settings file, a factory preset or a history
// entry, the set-up code copied and pasted, the link that opens the page
// with a set-up and its QR code, and the set-up sheet to print. The module
// decides, counts and words all of it; the page draws what it is told and
// queues each handler as the windows' buttons are.

import { $ } from './layout.js';
import { pickFile } from './files.js';

// A link carries its set-up in the fragment, which the browser never sends
// to a server.
const LINK_KEY = '#setup=';

function element(tag, text) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  return e;
}

// The address of this page with a set-up code in its fragment.
export function setupLink(code) {
  return `${location.origin}${location.pathname}${LINK_KEY}${code}`;
}

// The code a link opened the page with, or null.
export function linkedCode() {
  if (!location.hash.startsWith(LINK_KEY)) return null;
  try {
    return decodeURIComponent(location.hash.slice(LINK_KEY.length));
  } catch {
    return location.hash.slice(LINK_KEY.length);
  }
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export class Share {
  constructor({ core, windows, constants }) {
    this.core = core;
    this.windows = windows;
    this.constants = constants;
    this.tables = JSON.parse(core.text('q_compare_constants'));
    this.sides = JSON.parse(core.text('q_history_constants')).sides;
    this.counts = new Map();  // editor -> its count beside Write
    // A link's set-up waiting for the servo's first block, to be compared with it.
    this.linked = null;
  }

  // The editor of the window shown, or undefined on the start window.
  shownEditor() {
    return this.windows.shown ? this.windows.editorOf[this.windows.shown.id] : undefined;
  }

  windowOf(editor) {
    return Object.keys(this.windows.editorOf).find((win) => this.windows.editorOf[win] === editor);
  }

  tableOf(editor) {
    return this.tables.editors.find((table) => table.editor === editor);
  }

  wire() {
    for (const [win, editor] of Object.entries(this.windows.editorOf)) this.placeCount(win, editor);
    this.core.onSettled(() => this.refreshCounts());
    $('#stage').addEventListener('input', () => this.refreshCounts());
    $('#compare').addEventListener('click', () => this.openCompare());
    $('#setupCode').addEventListener('click', () => this.openShare());
    $('#setupSheet').addEventListener('click', () => this.openSheet());
    $('#compareClose').addEventListener('click', () => $('#compareDialog').close());
    $('#compareServo').addEventListener('click', () => this.compareWith('q_compare_servo'));
    $('#compareFile').addEventListener('click', () => this.compareFile());
    $('#comparePresets').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-mode-id]');
      if (button) this.compareWith('q_compare_preset', [Number(button.dataset.modeId)], ['number']);
    });
    $('#compareEntry').addEventListener('change', () => this.enableSides());
    for (const button of document.querySelectorAll('#compareHistory button[data-side]')) {
      button.addEventListener('click', () => this.compareWith('q_compare_history',
        [$('#compareEntry').value, this.sides[button.dataset.side]], ['string', 'number']));
    }
    $('#comparisonClose').addEventListener('click', () => $('#comparisonDialog').close());
    $('#copyCode').addEventListener('click', () => this.copy($('#shareCode').value, 'The set-up code was copied.'));
    $('#copyLink').addEventListener('click', () => this.copy($('#shareLink').value, 'The link was copied.'));
    $('#showQr').addEventListener('click', () => this.showQr());
    $('#pasteButton').addEventListener('click', () => this.paste());
    $('#shareClose').addEventListener('click', () => $('#shareDialog').close());
    $('#sheetPrint').addEventListener('click', () => window.print());
    $('#sheetClose').addEventListener('click', () => this.closeSheet());
    this.refreshCounts();
  }

  // The count sits under the editor's Write and is read out with it.
  placeCount(win, editor) {
    const write = this.windows.control(win, 'btnWrite');
    const count = element('output');
    count.className = 'changeCount';
    count.id = `${win}-changeCount`;
    count.hidden = true;
    Object.assign(count.style, {
      left: write.style.left,
      top: `${parseFloat(write.style.top) + parseFloat(write.style.height) + 2}px`,
      width: write.style.width,
      zIndex: write.style.zIndex,
    });
    write.after(count);
    write.setAttribute('aria-describedby', count.id);
    this.counts.set(editor, count);
  }

  // Each editor's count, from the servo's block last read or written; a
  // link's set-up is compared once a block of its model is known.
  refreshCounts() {
    for (const [editor, output] of this.counts) {
      const { count, text } = JSON.parse(this.core.textWithValues('q_change_count', editor,
        this.windows.values(editor)));
      output.textContent = text;
      output.hidden = count < 0;
      output.dataset.count = String(count);
      if (this.linked && this.linked.editor === editor && count >= 0) this.compareLinked();
    }
  }

  // The poll's identification loads the servo's block onto the sliders, so
  // the link's set-up is loaded again over it before it is compared.
  compareLinked() {
    const { editor, code } = this.linked;
    this.linked = null;
    this.core.enqueue(async () => {
      if (!await this.core.module.ccall('q_paste_code', 'number', ['number', 'string'], [editor, code],
        { async: true })) return;
      await this.core.callWithSliders('q_compare_servo', editor, this.windows.values(editor));
    });
  }

  // The page was opened with a set-up code in its link: the editor of its
  // model, the set-up on its sliders as a paste puts it, and once the
  // servo's block is read, Compare against it. A bad code is refused with
  // its reason and opens nothing.
  openLinked(code) {
    return this.core.enqueue(async () => {
      const editor = await this.core.module.ccall('q_link_code', 'number', ['string'], [code], { async: true });
      if (!editor) return;
      const win = this.windowOf(editor);
      if (editor === this.constants.editors.pro) this.windows.control('TForm2', 'imgSTPic').hidden = false;
      this.windows.show(win, { focus: true });
      if (await this.core.module.ccall('q_paste_code', 'number', ['number', 'string'], [editor, code],
        { async: true })) this.linked = { editor, code };
    });
  }

  // --- Compare --------------------------------------------------------------

  openCompare() {
    const editor = this.shownEditor();
    if (editor === undefined) return;
    const table = this.tableOf(editor);
    const presets = $('#comparePresets');
    presets.replaceChildren(...table.presets.map((preset) => {
      const button = element('button', preset.name);
      button.type = 'button';
      button.dataset.modeId = String(preset.modeId);
      return button;
    }));
    const { rows } = JSON.parse(this.core.text('q_history'));
    this.entries = rows.filter((row) => row.model === table.model && (row.hasBefore || row.hasAfter));
    const select = $('#compareEntry');
    select.replaceChildren(...this.entries.map((row) => {
      const option = element('option', `${row.when} ${row.what} (${row.frontend})`);
      option.value = row.id;
      return option;
    }));
    $('#compareHistory').hidden = this.entries.length === 0;
    this.enableSides();
    $('#compareDialog').showModal();
  }

  enableSides() {
    const row = this.entries.find((entry) => entry.id === $('#compareEntry').value);
    for (const button of document.querySelectorAll('#compareHistory button[data-side]')) {
      button.disabled = !row || (button.dataset.side === 'before' ? !row.hasBefore : !row.hasAfter);
    }
  }

  // The box closes while the comparison runs, so its messages are seen.
  compareWith(name, more = [], moreTypes = []) {
    const editor = this.shownEditor();
    $('#compareDialog').close();
    return this.core.enqueue(() => this.core.callWithSliders(name, editor, this.windows.values(editor), more,
      moreTypes));
  }

  // A settings file as Open takes it: its first bytes (one more than a
  // block), its size and its name.
  async compareFile() {
    const editor = this.shownEditor();
    $('#compareDialog').close();
    const file = await pickFile('.qvm');
    if (!file) return;
    const bytes = new Uint8Array(await file.slice(0, this.constants.blockSize + 1).arrayBuffer());
    const { module } = this.core;
    await this.core.enqueue(() => {
      const pointer = module._malloc(Math.max(bytes.length, 1));
      module.HEAPU8.set(bytes, pointer);
      return this.core.callWithSliders('q_compare_file', editor, this.windows.values(editor),
        [pointer, bytes.length, file.size, file.name], ['number', 'number', 'number', 'string'])
        .finally(() => module._free(pointer));
    });
  }

  // The module's comparison: only the named values that differ.
  showComparison(command) {
    $('#comparisonCaption').textContent = `Compared with ${command.against}`;
    $('#comparisonOther').textContent = command.against;
    const body = $('#comparisonTable tbody');
    body.replaceChildren(...command.changes.map((change) => {
      const row = element('tr');
      row.append(element('th', change.caption), element('td', change.other), element('td', change.editor));
      return row;
    }));
    $('#comparisonTable').hidden = command.changes.length === 0;
    $('#comparisonNote').textContent = command.note;
    $('#comparisonDialog').showModal();
  }

  // --- the set-up code, its link and QR code --------------------------------

  codeShown(editor) {
    return this.core.textWithValues('q_setup_code', editor, this.windows.values(editor));
  }

  openShare() {
    const editor = this.shownEditor();
    if (editor === undefined) return;
    const code = this.codeShown(editor);
    $('#shareCode').value = code;
    $('#shareLink').value = setupLink(code);
    $('#pasteCode').value = '';
    $('#shareStatus').textContent = '';
    $('#qrCode').hidden = true;
    $('#shareDialog').showModal();
  }

  async copy(text, done) {
    $('#shareStatus').textContent = await copyText(text) ? done
      : 'The browser would not let the page copy: select the text and copy it yourself.';
  }

  async showQr() {
    const canvas = $('#qrCode');
    const { drawQr } = await import('./qr.js');
    drawQr(canvas, $('#shareLink').value);
    canvas.hidden = false;
  }

  // The code typed or pasted into the field, or else the clipboard's.
  async paste() {
    const editor = this.shownEditor();
    let text = $('#pasteCode').value.trim();
    if (!text) {
      try {
        text = (await navigator.clipboard.readText()).trim();
      } catch {
        text = '';
      }
    }
    $('#shareDialog').close();
    await this.core.enqueue(() => this.core.call('q_paste_code', ['number', 'string'], [editor, text]));
  }

  // --- the set-up sheet -----------------------------------------------------

  async openSheet() {
    const editor = this.shownEditor();
    if (editor === undefined) return;
    const values = this.windows.values(editor);
    $('#sheetText').textContent = this.core.textWithValues('q_setup_sheet', editor, values);
    const link = setupLink(this.core.textWithValues('q_setup_code', editor, values));
    $('#sheetLink').textContent = link;
    const { drawQr } = await import('./qr.js');
    drawQr($('#sheetQr'), link);
    document.body.classList.add('sheetShown');
    $('#sheet').hidden = false;
    $('#sheetPrint').focus();
  }

  closeSheet() {
    $('#sheet').hidden = true;
    document.body.classList.remove('sheetShown');
  }
}
