// The firmware key byte: set by the user in the page's own storage, checked
// by the module, never shown again, and used by the upgrade.

import { $ } from './layout.js';

const KEY_STORAGE = 'quorvel.firmwareKeyByte';

// The key byte as the user set it, or '' for the built-in one.
export function keyByteText() {
  return localStorage.getItem(KEY_STORAGE) || '';
}

export function wireKeySetting(core) {
  const dialog = $('#keyDialog');
  const input = $('#keyInput');
  const problem = $('#keyProblem');
  $('#settings').addEventListener('click', () => {
    input.value = '';
    problem.textContent = localStorage.getItem(KEY_STORAGE)
      ? 'A key byte of your own is set.' : 'The built-in key byte is used.';
    dialog.showModal();
  });
  $('#keyCancel').addEventListener('click', () => dialog.close());
  $('#keyReset').addEventListener('click', () => {
    localStorage.removeItem(KEY_STORAGE);
    dialog.close();
  });
  $('#keySave').addEventListener('click', (event) => {
    event.preventDefault();
    const typed = input.value.trim();
    if (!core.withString(typed, (pointer) => core.module._q_key_byte_valid(pointer))) {
      problem.textContent = 'Give a key byte as hexadecimal (0x00 to 0xFF) or decimal (0 to 255).';
      return;
    }
    localStorage.setItem(KEY_STORAGE, typed);
    input.value = '';
    dialog.close();
  });
}
