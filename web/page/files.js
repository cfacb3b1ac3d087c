// Files: the firmware file for an upgrade, copied into the module's own file
// system and nowhere else, and the editors' settings files opened and saved.

import { $ } from './layout.js';

// Opens the browser's file picker; the chosen File, or null when cancelled.
export function pickFile(accept) {
  return new Promise((resolve) => {
    const input = $('#fileInput');
    input.accept = accept;
    input.value = '';
    const done = (file) => {
      input.onchange = null;
      input.oncancel = null;
      resolve(file);
    };
    input.onchange = () => done(input.files[0] || null);
    input.oncancel = () => done(null);
    input.click();
  });
}

const SETTINGS_FILE = { description: 'Quorvel Servo Config(*.qvm)', accept: { 'application/octet-stream': ['.qvm'] } };

// Hands the bytes to the user as a file: through the File System Access
// picker where there is one, else as a download.
export async function saveBytes(bytes, name, type = SETTINGS_FILE) {
  const blob = new Blob([bytes], { type: Object.keys(type.accept)[0] });
  if (window.showSaveFilePicker) {
    let handle;
    try {
      handle = await window.showSaveFilePicker({ suggestedName: name, types: [type] });
    } catch {
      return;  // cancelled
    }
    const writable = await handle.createWritable();
    await writable.write(blob);
    await writable.close();
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

export class Files {
  constructor(core, constants) {
    this.core = core;
    this.constants = constants;
  }

  // The chosen firmware file's path in the module's file system, or null.
  // Called from the click itself, whose gesture the picker needs.
  async chooseFirmware() {
    const file = await pickFile('.sfw');
    return file ? this.keepFirmware(file) : null;
  }

  async keepFirmware(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const { FS } = this.core.module;
    try { FS.mkdir('/firmware'); } catch { /* there already */ }
    const path = `/firmware/${file.name.replace(/[/\\]/g, '_') || 'firmware.sfw'}`;
    FS.writeFile(path, bytes);
    return path;
  }

  // The upgrade has ended: the file leaves the module's file system.
  forgetFirmware(path) {
    try { this.core.module.FS.unlink(path); } catch { /* gone */ }
  }

  // Open: a settings file onto the editor's sliders. The core decides
  // whether it is one; its first bytes (one more than a parameter block, so
  // a longer file never has to be read whole), its size and its name are
  // all it needs.
  async openSettings(editor) {
    const file = await pickFile('.qvm');
    if (!file) return;
    const bytes = new Uint8Array(await file.slice(0, this.constants.blockSize + 1).arrayBuffer());
    await this.core.callWithBytes('q_open', editor, bytes, [file.size, file.name], ['number', 'string']);
  }

  // Save: the editor's sliders as the desktop's settings file.
  async saveSettings(editor, values) {
    const hex = await this.core.callWithValues('q_save', editor, values);
    await saveBytes(new Uint8Array(hex.match(/../g).map((pair) => parseInt(pair, 16))), 'settings.qvm');
  }
}
