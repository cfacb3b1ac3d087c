// "Recover a servo…": a servo left in its bootloader (an upgrade cut off, a
// servo that came that way) cannot say its model, so the user picks it; then
// the module leaves the bootloader, or flashes a firmware file from the
// handshake on, checked whole before anything is sent. The module offers
// the same box when an adapter is taken whose last upgrade never saw the
// servo leave its bootloader, with that upgrade's model chosen.

import { $ } from './layout.js';

const INTRO = 'A servo left in its bootloader answers nothing but the bootloader. Choose its model, then '
  + 'leave the bootloader, or flash a firmware file again if leaving does not bring it back.';

export class Recovery {
  constructor({ core, files }) {
    this.core = core;
    this.files = files;
    this.dialog = $('#recoveryDialog');
    this.models = JSON.parse(core.text('q_history_constants')).models;
  }

  wire() {
    const choices = $('#recoveryModels');
    choices.replaceChildren(...this.models.map(({ model, name }, i) => {
      const label = document.createElement('label');
      const input = document.createElement('input');
      Object.assign(input, { type: 'radio', name: 'recoveryModel', value: String(model), checked: i === 0 });
      label.append(input, ` ${name}`);
      return label;
    }));
    $('#recover').addEventListener('click', () => this.open(INTRO));
    $('#recoveryCancel').addEventListener('click', () => this.dialog.close());
    $('#recoveryLeave').addEventListener('click', () => {
      const model = this.chosenModel();
      this.dialog.close();
      this.core.enqueue(() => this.core.call('q_recover', ['number', 'string'], [model, '']));
    });
    $('#recoveryFlash').addEventListener('click', async () => {
      const model = this.chosenModel();
      // The file is picked now, while the click still counts as the user's.
      const path = await this.files.chooseFirmware();
      if (!path) return;
      this.dialog.close();
      this.core.enqueue(() => this.core.call('q_recover', ['number', 'string'], [model, path])
        .finally(() => this.files.forgetFirmware(path)));
    });
  }

  chosenModel() {
    return Number($('#recoveryModels input:checked').value);
  }

  open(text, model = null) {
    $('#recoveryText').textContent = text;
    if (model !== null) {
      const input = $(`#recoveryModels input[value="${model}"]`);
      if (input) input.checked = true;
    }
    if (!this.dialog.open) this.dialog.showModal();
  }

  // The module's offer: { model, text }.
  offer(command) {
    this.open(command.text, command.model);
  }
}
