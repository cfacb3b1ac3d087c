// The windows' buttons, each queued as the handler the desktop runs for it,
// and the sliders' labels that follow a slider as the user moves it.

import { $, paintSlider } from './layout.js';

export function wireButtons({ windows, core, constants, files, ui }) {
  const showMessage = (text) => ui.showMessage(text);
  const { editors, modes, presetTags } = constants;
  const on = (win, name, handler) => {
    windows.control(win, name).addEventListener('click', () => core.enqueue(handler));
  };
  const numbered = (name, value) => () => core.call(name, ['number'], [value]);

  // The start window: its model buttons open the editor of that model.
  for (const [editor, name, win] of [[editors.standard, 'imgST', 'TForm1'], [editors.pro, 'imgSTPro', 'TForm2']]) {
    on('TForm3', name, async () => {
      const refusal = ui.startRefusal(core.text('q_start_refusal', editor));
      if (refusal) {
        await showMessage(refusal);
        return;
      }
      if (editor === editors.pro) windows.control('TForm2', 'imgSTPic').hidden = false;
      windows.show(win, { focus: true });
    });
  }
  on('TForm3', 'imgSetDefau', () => core.call('q_reset'));
  // Closing ends the program; the page starts afresh.
  for (const [win, name] of [['TForm3', 'img2'], ['TForm1', 'imgClose'], ['TForm2', 'imgClose']]) {
    windows.control(win, name).addEventListener('click', () => location.reload());
  }

  // The editors' own buttons.
  const editorButtons = [
    { win: 'TForm1', editor: editors.standard, upgrade: 'btnUPF', open: 'cxButton2', save: 'cxButton1' },
    { win: 'TForm2', editor: editors.pro, upgrade: 'btnFirmUpgrade', open: 'btnOpen', save: 'btnSave' },
  ];
  for (const { win, editor, upgrade, open, save } of editorButtons) {
    on(win, 'btnRead', numbered('q_read', editor));
    on(win, 'btnWrite', () => core.callWithValues('q_write', editor, windows.values(editor)));
    windows.control(win, upgrade).addEventListener('click', () => upgradeClick(editor));
    on(win, open, () => files.openSettings(editor));
    on(win, save, () => files.saveSettings(editor, windows.values(editor)));
  }
  on('TForm1', 'img3', () => core.call('q_reset'));

  // Upgrade: the file first, chosen with the click's own gesture, then
  // checked whole by the module before the servo hears anything. An upgrade
  // that would be refused anyway asks for no file.
  function upgradeClick(editor) {
    if (!core.module._q_upgrade_would_start(editor)) {
      core.enqueue(numbered('q_upgrade', editor));
      return;
    }
    files.chooseFirmware().then((path) => {
      if (!path) return;
      core.enqueue(() => core.call('q_upgrade_file', ['number', 'string'], [editor, path])
        .finally(() => files.forgetFirmware(path)));
    });
  }
  for (const [name, modeId] of [['vgrctnglRectangle1', modes.standard], ['vgrctnglRectangle2', modes.zelta]]) {
    $(`#TForm1 [data-name="${name}"]`).addEventListener('click', () => core.enqueue(numbered('q_mode_button', modeId)));
  }
  for (const [name, tag] of [['btnTranBasic', presetTags.basic], ['btnTranFutaba', presetTags.futaba],
    ['btnTranSanwa', presetTags.sanwa]]) {
    on('TForm2', name, numbered('q_pro_preset', tag));
  }

  // A slider's label follows it as the user moves it.
  for (const editor of [editors.standard, editors.pro]) {
    for (const f of windows.fields(editor)) {
      paintSlider(f.slider);
      f.slider.addEventListener('input', () => {
        paintSlider(f.slider);
        f.label.textContent = core.text('q_shown_text', editor, f.index, Number(f.slider.value));
        f.slider.setAttribute('aria-valuetext', f.label.textContent);
      });
    }
  }
}
