// What the module tells the page to show: each UI command is one JSON
// object from the windows' handlers; and the modal message box.

import { $, paintSlider } from './layout.js';

const DEVICE_BUTTONS = [['TForm1', 'btnRead'], ['TForm1', 'btnWrite'], ['TForm1', 'btnUPF'],
  ['TForm2', 'btnRead'], ['TForm2', 'btnWrite'], ['TForm2', 'btnFirmUpgrade']];
const PROGRESS_BARS = ['TForm1', 'TForm2'];
// The windows' close and minimise glyphs.
const GLYPHS = [['TForm3', 'img2'], ['TForm3', 'imgmin'], ['TForm1', 'imgMin'], ['TForm1', 'imgClose'],
  ['TForm2', 'imgMini'], ['TForm2', 'imgClose']];

// The browser asks before the page is left or reloaded.
function warnBeforeLeaving(event) {
  event.preventDefault();
  event.returnValue = '';
}

export class Ui {
  // onSimulatedPlug(plugged): the simulated adapter was plugged in or out.
  // onAdapterRetry(run): wait for an adapter another tab holds, or stop.
  // texts: the module's texts (q_tables).
  constructor({ windows, core, constants, texts, onSimulatedPlug, onAdapterRetry }) {
    this.windows = windows;
    this.core = core;
    this.constants = constants;
    this.texts = texts;
    this.onSimulatedPlug = onSimulatedPlug;
    this.onAdapterRetry = onAdapterRetry;
    this.pollTimer = 0;
    // Until an adapter is granted the page says how to grant one.
    this.nothingGranted = false;
  }

  // No adapter has been granted to the page yet.
  noAdapterGranted() {
    this.nothingGranted = true;
    $('#adapterState').textContent = this.texts.pressConnect;
  }

  adapterGranted() {
    this.nothingGranted = false;
  }

  // What a model button of the start window says: before any adapter is
  // granted, how to grant one rather than that none is connected.
  startRefusal(refusal) {
    return refusal === this.texts.connectAdapter && this.nothingGranted ? this.texts.pressConnect : refusal;
  }

  run(command) {
    const { windows } = this;
    switch (command.ui) {
      case 'sliders':
        windows.fields(command.editor).forEach((f, i) => {
          f.slider.value = command.values[i];
          f.label.textContent = command.texts[i];
          f.slider.setAttribute('aria-valuetext', command.texts[i]);
          paintSlider(f.slider);
        });
        break;
      case 'adapter':
        windows.control('TForm1', 'cxlblHID').textContent = command.label;
        windows.control('TForm2', 'imgUSBC').hidden = !command.connected;
        windows.control('TForm2', 'imgUSBD').hidden = command.connected;
        windows.control('TForm1', 'cxlblHID').title = command.toolTip;
        // An adapter another tab holds: who, and that this tab waits for it.
        if (command.connected) $('#adapterState').textContent = 'Adapter connected.';
        else if (command.label === this.constants.adapterLabels.inUse) $('#adapterState').textContent = command.toolTip;
        else $('#adapterState').textContent = this.nothingGranted ? this.texts.pressConnect : 'No adapter.';
        break;
      case 'adapterRetry':
        this.onAdapterRetry(command.run);
        break;
      case 'deviceButtons':
        for (const [win, name] of DEVICE_BUTTONS) windows.control(win, name).disabled = !command.enabled;
        break;
      case 'standardServo':
        windows.control('TForm1', 'cxlbl2').textContent = command.label;
        windows.control('TForm1', 'img1').hidden = !command.shown;
        break;
      case 'proServo':
        windows.control('TForm2', 'imgSTPic').hidden = !command.shown;
        break;
      case 'mode':
        windows.showModeLook(command.zelta);
        break;
      case 'poll':
        this.runPoll(command.run);
        break;
      case 'bars':
        for (const win of PROGRESS_BARS) windows.control(win, 'cxprgrsbr1').hidden = !command.visible;
        if (command.visible) this.setProgress(0);
        break;
      case 'progress':
        this.setProgress(command.percent);
        break;
      case 'upgrade':
        this.guardUpgrade(command.running);
        break;
      case 'simulatedPlug':
        this.onSimulatedPlug(command.plugged);
        break;
      default:
        break;
    }
  }

  // Leaving the page while an upgrade holds the servo would leave it in its
  // bootloader: meanwhile the browser asks before the page goes, and the
  // glyphs do nothing.
  guardUpgrade(running) {
    if (running) {
      window.addEventListener('beforeunload', warnBeforeLeaving);
    } else {
      window.removeEventListener('beforeunload', warnBeforeLeaving);
    }
    for (const [win, name] of GLYPHS) this.windows.control(win, name).disabled = running;
  }

  runPoll(run) {
    clearInterval(this.pollTimer);
    this.pollTimer = 0;
    if (!run) return;
    this.pollTimer = setInterval(() => {
      // A tick that comes due while a handler runs is dropped, as a timer
      // event would be while the desktop's event loop is blocked.
      if (!this.core.busy()) this.core.enqueue(() => this.core.call('q_poll_tick'));
    }, this.constants.pollIntervalMs);
  }

  setProgress(percent) {
    for (const win of PROGRESS_BARS) {
      const bar = this.windows.control(win, 'cxprgrsbr1');
      bar.querySelector('.chunk').style.width = `${percent}%`;
      bar.querySelector('.percent').textContent = `${percent}%`;
      bar.setAttribute('aria-valuenow', String(percent));
    }
  }

  // The modal message box, its top-left corner 350 pixels right of and below
  // the shown window's (in the window's own pixels, however it is scaled);
  // resolves when OK is pressed. Wherever that would put any of the box off
  // the screen, it is moved in, so OK can always be reached.
  showMessage(text) {
    return new Promise((resolve) => {
      const modal = $('#modal');
      const box = $('#messageBox');
      $('#messageText').textContent = text;
      const win = this.windows.shown || this.windows.window('TForm3');
      const rect = win.getBoundingClientRect();
      const scale = rect.width / win.offsetWidth;
      // Measured where nothing narrows it.
      box.style.left = '0';
      box.style.top = '0';
      modal.hidden = false;
      const margin = 8;
      const place = (corner, size, room) => Math.max(margin, Math.min(corner, room - size - margin));
      box.style.left = `${place(rect.left + 350 * scale, box.offsetWidth, document.documentElement.clientWidth)}px`;
      box.style.top = `${place(rect.top + 350 * scale, box.offsetHeight, document.documentElement.clientHeight)}px`;
      const previous = document.activeElement;
      // Modal: nothing else of the page takes focus or clicks meanwhile.
      const behind = [...document.body.children].filter((element) => element !== modal);
      for (const element of behind) element.inert = true;
      const ok = $('#messageOk');
      ok.focus();
      ok.onclick = () => {
        modal.hidden = true;
        ok.onclick = null;
        for (const element of behind) element.inert = false;
        if (previous && previous.focus) previous.focus();
        resolve();
      };
    });
  }
}
