// The page on its simulated adapter in headless Chromium: the windows at the
// desktop's positions, both editors' flows leaving the simulated servo as
// the desktop's windows leave it (quorvel-web-export --reference), files,
// the upgrade and its faults, the guard against leaving during an upgrade,
// settings files refused as on the desktop, the keyboard, and no WebHID.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import {
  idle, labelTexts, layout, message, openEditor, openPage, reference, referenceDir, servoFirmware,
  servoIdentified, servoMemory, setSliders, shutdown, skipReason, sliderValues, upgrade,
} from './harness.mjs';

const skip = skipReason || (reference ? false : `no reference results in ${referenceDir}`);
after(shutdown);

const MODELS = [
  { name: 'standard', pro: false, presets: [['vgrctnglRectangle1', '1'], ['vgrctnglRectangle2', '2']] },
  { name: 'pro', pro: true, presets: [['btnTranBasic', '1'], ['btnTranFutaba', '2'], ['btnTranSanwa', '3']] },
];
const FAULT = { writeFails: 0, readFails: 1, noAnswer: 2, unplug: 6 };

describe('the windows', { skip }, () => {
  test('every control of the three windows sits where the desktop puts it', async () => {
    const page = await openPage('?simulate=standard');
    for (const shape of layout.windows) {
      // Hidden controls are shown for the measurement: their places count too.
      await page.evaluate((name) => {
        for (const win of document.querySelectorAll('.window')) win.hidden = win.id !== name;
        for (const element of document.querySelectorAll(`#${name} [data-name]`)) element.hidden = false;
      }, shape.class);
      // In the window's own pixels, however the window is scaled to fit.
      const placed = await page.evaluate((name) => {
        const win = document.getElementById(name).getBoundingClientRect();
        const scale = win.width / 995;
        const at = (value) => Math.round(value / scale * 100) / 100;
        return Object.fromEntries([...document.querySelectorAll(`#${name} [data-name]`)].map((e) => {
          const r = e.getBoundingClientRect();
          return [e.dataset.name, [at(r.left - win.left), at(r.top - win.top), at(r.width), at(r.height)]];
        }));
      }, shape.class);
      const size = await page.evaluate((name) => {
        const r = document.getElementById(name).getBoundingClientRect();
        return [Math.round(r.width / (r.width / 995)), Math.round(r.height / (r.width / 995))];
      }, shape.class);
      assert.deepEqual(size, [995, 720], shape.class);
      for (const c of shape.controls) {
        assert.deepEqual(placed[c.name], [c.x, c.y, c.width, c.height], `${shape.class} ${c.name}`);
      }
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('the start view answers the model buttons as the desktop', async () => {
    const page = await openPage('?simulate=pro');
    await servoIdentified(page, true);
    await page.click('#TForm3 [data-name=imgST]');
    assert.equal(await message(page), 'Please click QX-MD Pro.');
    await page.click('#simulation [data-sim=unplug]');
    await page.waitForFunction(() => document.querySelector('#TForm1 [data-name=cxlblHID]').textContent === 'USB: NONE');
    await page.click('#TForm3 [data-name=imgSTPro]');
    assert.equal(await message(page), 'Error! Please connect USB adapter!');
    // The message box stands 350 of the window's pixels right of and below it.
    await page.click('#TForm3 [data-name=imgSTPro]');
    await page.locator('#modal').waitFor({ state: 'visible' });
    const offset = await page.evaluate(() => {
      const win = document.getElementById('TForm3').getBoundingClientRect();
      const box = document.getElementById('messageBox').getBoundingClientRect();
      const scale = win.width / 995;
      return [Math.round((box.left - win.left) / scale), Math.round((box.top - win.top) / scale)];
    });
    assert.deepEqual(offset, [350, 350]);
    await page.click('#messageOk');
    await page.context().close();
  });

  test('Tab reaches the sliders and the arrow keys move them, the label following', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    await page.focus('#TForm1 [data-name=cxtrTorque]');
    const before = Number(await page.inputValue('#TForm1 [data-name=cxtrTorque]'));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(Number(await page.inputValue('#TForm1 [data-name=cxtrTorque]')), before + 2);
    assert.equal(await page.textContent('#TForm1 [data-name=cxlblToruqe]'), String(before + 2));
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.name), 'cxtrBoost');
    // The standard editor shows the trim without its sign.
    await page.focus('#TForm1 [data-name=cxtrNutral]');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowLeft');
    assert.equal(await page.textContent('#TForm1 [data-name=cxLabel3]'), '3');
    await page.context().close();
  });

  test('sliders are named by their captions; Save goes through the File System Access picker where there is one', async () => {
    const page = await openPage('?simulate=pro', { savePicker: true });
    await openEditor(page, true);
    assert.equal(await page.getAttribute('#TForm2 [data-name=cxtCounterAss]', 'aria-label'), 'COUNTER ASSIST');
    await setSliders(page, true, reference.proInput);
    await page.click('#TForm2 [data-name=btnSave]');
    await page.waitForFunction(() => window.savedBytes);
    const saved = Buffer.from(await page.evaluate(() => window.savedBytes));
    assert.equal(saved.toString('hex'), reference.pro.save);
    assert.deepEqual(await page.evaluate(() => window.saveOptions.types[0].accept), { 'application/octet-stream': ['.qvm'] });
    await page.context().close();
  });

  test('without WebHID the page says so, names the browsers that work and offers the simulation', async () => {
    const page = await openPage('', { noHid: true });
    const notice = await page.textContent('#notice');
    assert.match(notice, /no WebHID/);
    assert.match(notice, /Chrome, Edge, Opera and Brave on Windows, macOS, Linux and ChromeOS/);
    assert.equal(await page.getAttribute('#notice a[href="?simulate=standard"]', 'href'), '?simulate=standard');
    assert.equal(await page.isVisible('#connect'), false);
    await page.context().close();
  });
});

for (const model of MODELS) {
  const ref = reference && reference[model.name];
  const input = reference && reference[model.pro ? 'proInput' : 'standardInput'];
  const query = `?simulate=${model.name}`;

  describe(`the ${model.name} editor on the simulated servo`, { skip }, () => {
    test('Read shows the servo\'s values', async () => {
      const page = await openPage(query);
      await openEditor(page, model.pro);
      await setSliders(page, model.pro, input);
      await page.click(`#${model.pro ? 'TForm2' : 'TForm1'} [data-name=btnRead]`);
      assert.deepEqual([await message(page)], ref.read.messages);
      assert.deepEqual(await sliderValues(page, model.pro), ref.read.values);
      await page.context().close();
    });

    test('Write, then the factory reset, leave the servo\'s memory as the desktop does', async () => {
      const page = await openPage(query);
      await openEditor(page, model.pro);
      await setSliders(page, model.pro, input);
      await page.click(`#${model.pro ? 'TForm2' : 'TForm1'} [data-name=btnWrite]`);
      assert.deepEqual([await message(page)], ref.write.messages);
      assert.equal(await servoMemory(page), ref.write.memory);
      // The pro editor has no reset area; the start window's serves both.
      await page.evaluate(() => {
        for (const win of document.querySelectorAll('.window')) win.hidden = win.id !== 'TForm3';
      });
      await page.click('#TForm3 [data-name=imgSetDefau]');
      assert.deepEqual([await message(page)], ref.reset.messages);
      assert.equal(await servoMemory(page), ref.reset.memory);
      await page.context().close();
    });

    for (const [button, key] of model.presets) {
      test(`the preset ${button} leaves the servo's memory and the sliders as the desktop does`, async () => {
        const page = await openPage(query);
        await openEditor(page, model.pro);
        await page.click(`#${model.pro ? 'TForm2' : 'TForm1'} [data-name=${button}]`);
        assert.deepEqual([await message(page)], ref.presets[key].messages);
        await idle(page);
        assert.equal(await servoMemory(page), ref.presets[key].memory);
        assert.deepEqual(await sliderValues(page, model.pro), ref.presets[key].values);
        await page.context().close();
      });
    }

    test('Save writes the desktop\'s settings file and Open reads it back', async () => {
      const page = await openPage(query);
      await openEditor(page, model.pro);
      const win = model.pro ? 'TForm2' : 'TForm1';
      await setSliders(page, model.pro, input);
      const download = page.waitForEvent('download');
      await page.click(`#${win} [data-name=${model.pro ? 'btnSave' : 'cxButton1'}]`);
      const saved = readFileSync(await (await download).path());
      assert.equal(saved.toString('hex'), ref.save);
      // A fresh page opens it onto its sliders.
      const other = await openPage(query);
      await openEditor(other, model.pro);
      const chooser = other.waitForEvent('filechooser');
      await other.click(`#${win} [data-name=${model.pro ? 'btnOpen' : 'cxButton2'}]`);
      await (await chooser).setFiles({ name: 'settings.qvm', mimeType: 'application/octet-stream', buffer: saved });
      await idle(other);
      assert.deepEqual(await sliderValues(other, model.pro), input);
      assert.equal((await labelTexts(other, model.pro)).at(-1), 'CW');
      await page.context().close();
      await other.context().close();
    });

    test('the firmware upgrade ends in "Sucess Update！" with the image flashed as by the desktop', async () => {
      const page = await openPage(query);
      await openEditor(page, model.pro);
      await upgrade(page, model.pro, join(referenceDir, ref.upgrade.file));
      assert.deepEqual([await message(page)], ref.upgrade.messages);
      assert.deepEqual(await servoFirmware(page), ref.upgrade.firmware);
      assert.equal(await page.isVisible(`#${model.pro ? 'TForm2' : 'TForm1'} [data-name=cxprgrsbr1]`), false);
      await page.context().close();
    });
  });
}

describe('faults end in the desktop\'s messages', { skip }, () => {
  const cases = [
    { name: 'a failed write', fault: [FAULT.writeFails, 0xcb], button: 'btnWrite', text: 'Can\'t write parameter!' },
    { name: 'a missing answer', fault: [FAULT.noAnswer, 0xcd], button: 'btnRead', text: 'Can\'t read parameter!' },
    { name: 'a failed answer read', fault: [FAULT.readFails, 0xcd], button: 'btnRead', text: 'Can\'t read parameter!' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await openPage('?simulate=standard');
      await openEditor(page, false);
      await page.evaluate(([kind, command]) => window.quorvel.core._q_sim_fault(0, kind, command, 1), c.fault);
      await page.click(`#TForm1 [data-name=${c.button}]`);
      assert.equal(await message(page), c.text);
      await page.context().close();
    });
  }

  test('unplugging the adapter mid-transfer ends the upgrade and the page sees the adapter gone', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    await page.evaluate((kind) => window.quorvel.core._q_sim_fault(0, kind, 0x82, 1), FAULT.unplug);
    await upgrade(page, false, join(referenceDir, reference.standard.upgrade.file));
    assert.equal(await message(page), 'Error Update！please check connect.');
    // The exit could not reach the servo either, and the user hears so.
    assert.match(await message(page), /the servo did not confirm that it left its bootloader/);
    await idle(page);
    await page.waitForFunction(() => document.querySelector('#TForm1 [data-name=cxlblHID]').textContent === 'USB: NONE');
    assert.equal(await page.isDisabled('#TForm1 [data-name=btnRead]'), true);
    await page.context().close();
  });

  test('an image for the other model is refused before any packet', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    await upgrade(page, false, join(referenceDir, reference.pro.upgrade.file));
    assert.match(await message(page), /^Error 104:Firmware is incorrect\.\n\nCannot flash 'pro\.sfw': a firmware file for QX-MD Pro/);
    assert.deepEqual(await servoFirmware(page), []);
    await page.context().close();
  });

  test('a file that is no firmware file is refused', async () => {
    const page = await openPage('?simulate=pro');
    await openEditor(page, true);
    const chooser = page.waitForEvent('filechooser');
    await page.click('#TForm2 [data-name=btnFirmUpgrade]');
    await (await chooser).setFiles({ name: 'notes.sfw', mimeType: 'application/octet-stream', buffer: Buffer.alloc(48, 7) });
    assert.match(await message(page), /^Error 104:Firmware is incorrect\.\n\nCannot flash 'notes\.sfw': not a firmware file/);
    await page.context().close();
  });
});

describe('settings files the desktop would refuse are refused', { skip }, () => {
  const sfw = () => join(referenceDir, reference.standard.upgrade.file);
  const sizeText = (name, size) => `Cannot open file ${name}: it holds ${size} bytes, a settings file holds exactly 95 bytes.`;
  const cases = [
    { name: 'a file of 10 bytes', pro: false, file: () => ({ name: 'short.qvm', buffer: Buffer.alloc(10, 1) }), text: () => sizeText('short.qvm', 10) },
    { name: 'a file of 200 bytes', pro: true, file: () => ({ name: 'long.qvm', buffer: Buffer.alloc(200, 1) }), text: () => sizeText('long.qvm', 200) },
    {
      name: 'a firmware file opened as settings', pro: false,
      file: () => ({ name: reference.standard.upgrade.file, buffer: readFileSync(sfw()) }),
      text: () => sizeText(reference.standard.upgrade.file, statSync(sfw()).size),
    },
    {
      name: 'a file of the pro editor in the standard editor', pro: false,
      file: () => ({ name: 'pro.qvm', buffer: Buffer.from(reference.pro.save, 'hex') }),
      text: () => /^Cannot open file pro\.qvm: it holds settings of a pro servo \(saved by the pro editor: no model tag, bytes 53, 55, 57 and 58 \([0-9A-F ]+\) hold its .*\), not of a standard servo\.$/,
    },
    {
      name: 'a file of the standard editor in the pro editor', pro: true,
      file: () => ({ name: 'standard.qvm', buffer: Buffer.from(reference.standard.save, 'hex') }),
      text: () => 'Cannot open file standard.qvm: it holds settings of a standard servo (saved by the standard editor: no model tag, bytes 53, 55, 57 and 58 zero), not of a pro servo.',
    },
  ];
  for (const c of cases) {
    test(`${c.name}: the desktop's text, the sliders unchanged, and Write sends them as they were`, async () => {
      const model = c.pro ? 'pro' : 'standard';
      const win = c.pro ? 'TForm2' : 'TForm1';
      const input = reference[c.pro ? 'proInput' : 'standardInput'];
      const page = await openPage(`?simulate=${model}`);
      await openEditor(page, c.pro);
      await setSliders(page, c.pro, input);
      const labels = await labelTexts(page, c.pro);
      const chooser = page.waitForEvent('filechooser');
      await page.click(`#${win} [data-name=${c.pro ? 'btnOpen' : 'cxButton2'}]`);
      await (await chooser).setFiles({ mimeType: 'application/octet-stream', ...c.file() });
      const expected = c.text();
      if (expected instanceof RegExp) {
        assert.match(await message(page), expected);
      } else {
        assert.equal(await message(page), expected);
      }
      await idle(page);
      assert.deepEqual(await sliderValues(page, c.pro), input);
      assert.deepEqual(await labelTexts(page, c.pro), labels);
      await page.click(`#${win} [data-name=btnWrite]`);
      assert.deepEqual([await message(page)], reference[model].write.messages);
      assert.equal(await servoMemory(page), reference[model].write.memory);
      await page.context().close();
    });
  }
});

describe('an upgrade cannot be ended by accident', { skip }, () => {
  // Whether leaving the page now would make the browser ask first.
  const armed = (page) => page.evaluate(() => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });

  test('the browser asks before leaving only while an upgrade runs, and the glyphs do nothing meanwhile', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    // A reload would lose this.
    await page.evaluate(() => { window.stillTheSamePage = true; });
    assert.equal(await armed(page), false, 'before the upgrade');

    // The file is chosen before the servo is held: nothing to guard yet.
    const chooser = page.waitForEvent('filechooser');
    await page.click('#TForm1 [data-name=btnUPF]');
    const picker = await chooser;
    assert.equal(await armed(page), false, 'while the file is chosen');
    await picker.setFiles(join(referenceDir, reference.standard.upgrade.file));

    // Mid-transfer, in one go so the upgrade cannot end in between: still
    // armed, and a close click leaves the page as it is.
    const during = await page.waitForFunction(() => {
      const percent = Number(document.querySelector('#TForm1 [data-name=cxprgrsbr1]').getAttribute('aria-valuenow'));
      if (!(percent > 0 && percent < 100)) return null;
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      document.querySelector('#TForm1 [data-name=imgClose]').click();
      return { armed: event.defaultPrevented };
    }, null, { polling: 'raf', timeout: 30000 });
    assert.deepEqual(await during.jsonValue(), { armed: true });

    assert.deepEqual([await message(page)], reference.standard.upgrade.messages);
    await idle(page);
    assert.deepEqual(await servoFirmware(page), reference.standard.upgrade.firmware);
    assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
    assert.equal(await armed(page), false, 'after the upgrade');
    assert.equal(await page.isEnabled('#TForm1 [data-name=imgClose]'), true);
    await page.context().close();
  });

  test('a refused upgrade arms nothing, and the close glyph starts the page afresh', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    await page.evaluate(() => { window.stillTheSamePage = true; });
    await page.click('#simulation [data-sim=remove]');
    await page.waitForFunction(() => window.quorvel.core._q_servo_model() === 0, null, { timeout: 10000 });
    await page.click('#TForm1 [data-name=btnUPF]');
    await message(page);
    await idle(page);
    assert.equal(await armed(page), false);
    await Promise.all([page.waitForEvent('load'), page.click('#TForm1 [data-name=imgClose]')]);
    assert.equal(await page.evaluate(() => window.stillTheSamePage), undefined);
    await page.context().close();
  });
});
