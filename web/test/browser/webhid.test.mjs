// The page's WebHID code against a double with WebHID's exact interface,
// backed by the simulated adapter: the adapter granted before is taken on
// load, "Connect adapter" asks for it with the adapter's filter, connect
// and disconnect are arrival and unplug, faults of the transport end in
// the desktop's messages, one tab at a time holds the adapter, a refused
// open is explained, and a bad firmware file is refused before the servo
// hears anything.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import {
  idle, message, openEditor, openPage, reference, referenceDir, servoFirmware, servoMemory, setSliders, shutdown,
  skipReason, upgrade,
} from './harness.mjs';

const skip = skipReason || (reference ? false : `no reference results in ${referenceDir}`);
after(shutdown);

const usbLabel = (page) => page.textContent('#TForm1 [data-name=cxlblHID]');
const waitForUsb = (page, text) => page.waitForFunction(
  (t) => document.querySelector('#TForm1 [data-name=cxlblHID]').textContent === t, text, { timeout: 10000 });

describe('WebHID', { skip }, () => {
  test('an adapter granted before is taken on load and both editors\' servos are read', async () => {
    for (const [servo, pro] of [[1, false], [2, true]]) {
      const page = await openPage('', { double: { servo } });
      await waitForUsb(page, 'USB: Connect ');
      await openEditor(page, pro);
      await page.click(`#${pro ? 'TForm2' : 'TForm1'} [data-name=btnRead]`);
      assert.equal(await message(page), 'Success read parameter!');
      const values = await page.evaluate(() => window.quorvel.transport.links.size);
      assert.equal(values, 1);
      await page.context().close();
    }
  });

  test('"Connect adapter" asks for the adapter by its ids; a write reaches the servo as the desktop\'s', async () => {
    const page = await openPage('', { double: { servo: 1, granted: false } });
    assert.equal(await usbLabel(page), 'USB: NONE');
    await page.click('#connect');
    await waitForUsb(page, 'USB: Connect ');
    assert.deepEqual(await page.evaluate(() => window.hidDouble.requests),
      [{ filters: [{ vendorId: 0x0471, productId: 0x13aa }] }]);
    await openEditor(page, false);
    await setSliders(page, false, reference.standardInput);
    await page.click('#TForm1 [data-name=btnWrite]');
    assert.equal(await message(page), 'Success write parameter!');
    assert.equal(await servoMemory(page, 1), reference.standard.write.memory);
    await page.context().close();
  });

  test('disconnect is the unplug and connect the arrival', async () => {
    const page = await openPage('', { double: { servo: 2 } });
    await waitForUsb(page, 'USB: Connect ');
    await page.evaluate(() => window.hidDouble.unplug());
    await waitForUsb(page, 'USB: NONE');
    assert.equal(await page.isDisabled('#TForm2 [data-name=btnRead]'), true);
    assert.equal(await page.isVisible('#TForm2 [data-name=imgUSBD]'), false);  // the pro editor is not shown
    await page.evaluate(() => window.hidDouble.plug());
    await waitForUsb(page, 'USB: Connect ');
    await openEditor(page, true);
    await page.click('#TForm2 [data-name=btnTranFutaba]');
    assert.equal(await message(page), 'Success write parameter!');
    assert.equal(await servoMemory(page, 1), reference.pro.presets['2'].memory);
    await page.context().close();
  });

  test('another adapter arriving is left unopened and the one held is checked again', async () => {
    const page = await openPage('', { double: { servo: 1 } });
    await openEditor(page, false);
    await page.evaluate(() => { window.hidDouble.trace = []; });
    await page.evaluate(() => window.hidDouble.plugAnother());
    await page.waitForFunction(() => window.hidDouble.trace.some((e) => e.kind === 'send' && e.command === 0x91));
    await idle(page);
    assert.equal(await page.evaluate(() => window.hidDouble.other.opened), false);
    assert.equal(await page.evaluate(() => window.quorvel.transport.links.size), 1);
    assert.equal(await usbLabel(page), 'USB: Connect ');
    await page.click('#TForm1 [data-name=btnRead]');
    assert.equal(await message(page), 'Success read parameter!');
    await page.context().close();
  });

  const faults = [
    { name: 'a report the device refuses', steer: 'window.hidDouble.failSends = 1', button: 'btnWrite', text: 'Can\'t write parameter!' },
    { name: 'an answer that never comes', steer: 'window.hidDouble.dropAnswers = 1', button: 'btnRead', text: 'Can\'t read parameter!' },
    // Counted as long as the device sent it, as hidapi counts it on the desktop.
    { name: 'an answer shorter than the read asks for', steer: 'window.hidDouble.shortAnswers = 1', button: 'btnRead', text: 'Can\'t read parameter!' },
  ];
  for (const f of faults) {
    test(`${f.name} ends as on the desktop`, async () => {
      const page = await openPage('', { double: { servo: 1 } });
      await openEditor(page, false);
      await page.evaluate(f.steer);
      await page.click(`#TForm1 [data-name=${f.button}]`);
      assert.equal(await message(page), f.text);
      await page.context().close();
    });
  }

  test('unplugging during an upgrade ends it with the desktop\'s message and the adapter gone', async () => {
    const page = await openPage('', { double: { servo: 1 } });
    await openEditor(page, false);
    await page.evaluate(() => window.hidDouble.unplugAfter(12));
    await upgrade(page, false, join(referenceDir, reference.standard.upgrade.file));
    assert.equal(await message(page), 'Error Update！please check connect.');
    // The exit could not reach the servo either, and the user hears so.
    assert.match(await message(page), /the servo did not confirm that it left its bootloader/);
    await waitForUsb(page, 'USB: NONE');
    await page.context().close();
  });

  test('the page loads nothing from another origin', async () => {
    const page = await openPage('', { double: { servo: 1 } });
    await openEditor(page, false);
    const origin = new URL(page.url()).origin;
    assert.deepEqual(page.requests.filter((url) => !url.startsWith(origin) && !url.startsWith('blob:')), []);
    const csp = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.match(csp, /default-src 'self'/);
    assert.doesNotMatch(csp, /https?:/);
    await page.context().close();
  });

  test('a second tab is refused while the first holds the adapter, and takes it once that tab lets go', async () => {
    const first = await openPage('', { double: { servo: 1 } });
    await waitForUsb(first, 'USB: Connect ');
    const second = await openPage('', { double: { servo: 1 }, context: first.context() });
    const inUse = JSON.parse(await second.evaluate(() => window.quorvel.text('q_constants'))).adapterLabels.inUse;
    await waitForUsb(second, inUse);
    assert.equal(inUse, 'USB: in use');
    const said = 'The adapter is in use by another Quorvel tab. Quorvel takes it as soon as that program lets it go.';
    assert.equal(await second.textContent('#adapterState'), said);
    await second.click('#TForm3 [data-name=imgST]');
    assert.equal(await message(second), said);
    // Left alone: never opened, not a report sent.
    assert.deepEqual(await second.evaluate(() => [window.hidDouble.opens, window.hidDouble.sent]), [0, 0]);

    await first.close();
    await waitForUsb(second, 'USB: Connect ');
    await openEditor(second, false);
    await second.click('#TForm1 [data-name=btnRead]');
    assert.equal(await message(second), 'Success read parameter!');
    assert.equal(await second.textContent('#adapterState'), 'Adapter connected.');
    await second.context().close();
  });

  const platforms = [
    {
      name: 'on Linux names the udev rule, its commands and the device log',
      platform: 'Linux x86_64',
      text: [
        /^No permission to open the adapter\.\n\nInstall the udev rule that gives the logged-in user access to it:\n\n/,
        /\nsudo install -m 644 70-quorvel-adapter\.rules \/etc\/udev\/rules\.d\/\nsudo udevadm control --reload-rules\n/,
        /\nSave these lines as 70-quorvel-adapter\.rules in the folder where you run the commands:\n\nSUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="0471", ATTRS\{idProduct\}=="13aa", TAG\+="uaccess"\nSUBSYSTEM=="hidraw", KERNELS=="0003:0471:13AA\.\*", TAG\+="uaccess"\n/,
        /chrome:\/\/device-log/,
      ],
    },
    {
      name: 'elsewhere says what to check',
      platform: 'Win32',
      text: [/^The browser could not open the adapter\. Check that no other program \(such as the desktop Quorvel\)/, /chrome:\/\/device-log/],
    },
  ];
  for (const p of platforms) {
    test(`an adapter the browser will not open ${p.name}`, async () => {
      const page = await openPage('', { double: { servo: 1, openRefused: true }, platform: p.platform });
      const text = await message(page);
      for (const expected of p.text) {
        assert.match(text, expected);
      }
      assert.equal(await usbLabel(page), 'USB: NONE');
      assert.equal(await page.evaluate(() => window.hidDouble.sent), 0);
      await page.context().close();
    });
  }

  test('before an adapter is granted the page says to press "Connect adapter"; a closed chooser is no error', async () => {
    const page = await openPage('', { double: { servo: 1, granted: false } });
    const warnings = [];
    page.on('console', (m) => { if (m.type() === 'warning' || m.type() === 'error') warnings.push(m.text()); });
    const hint = 'No USB adapter has been chosen yet: press "Connect adapter" and choose it.';
    await page.waitForFunction((t) => document.querySelector('#adapterState').textContent === t, hint);
    await page.click('#TForm3 [data-name=imgST]');
    assert.equal(await message(page), hint);

    await page.evaluate(() => { window.hidDouble.chooserClosed = true; });
    await page.click('#connect');
    await idle(page);
    assert.equal(await page.isVisible('#modal'), false);
    assert.equal(await page.textContent('#adapterState'), hint);
    assert.deepEqual(warnings, []);

    // Granted once and gone: the start window's own answer.
    await page.evaluate(() => { window.hidDouble.chooserClosed = false; });
    await page.click('#connect');
    await waitForUsb(page, 'USB: Connect ');
    await page.evaluate(() => window.hidDouble.unplug());
    await waitForUsb(page, 'USB: NONE');
    assert.equal(await page.textContent('#adapterState'), 'No adapter.');
    await page.click('#TForm3 [data-name=imgST]');
    assert.equal(await message(page), 'Error! Please connect USB adapter!');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});

describe('a bad firmware file is refused before the servo hears anything', { skip }, () => {
  const sfw = (name) => readFileSync(join(referenceDir, name));
  const refusal = (name, why) => new RegExp(`^Error 104:Firmware is incorrect\\.\\n\\nCannot flash '${name.replace(/\./g, '\\.')}': ${why}\\. Nothing was sent to the servo\\.$`);
  const cases = [
    {
      name: 'a file made with another key',
      keyByte: '0x01',
      file: () => ({ name: 'standard.sfw', buffer: sfw(reference.standard.upgrade.file) }),
      text: () => refusal('standard.sfw', 'not a firmware file for this key \\(a file made with another key, or no firmware file at all; see "Firmware key…"\\)'),
    },
    {
      name: 'a damaged image',
      file: () => ({ name: 'damaged.sfw', buffer: sfw(reference.standard.upgrade.file).subarray(0, -5) }),
      text: () => refusal('damaged.sfw', 'a damaged firmware file \\(.+\\)'),
    },
    {
      name: 'the other model\'s firmware',
      file: () => ({ name: 'pro.sfw', buffer: sfw(reference.pro.upgrade.file) }),
      text: () => refusal('pro.sfw', 'a firmware file for QX-MD Pro, but a QX-MD is attached'),
    },
    {
      name: 'a header without an image',
      file: () => ({ name: 'header.sfw', buffer: sfw(reference.standard.upgrade.headerOnlyFile) }),
      text: () => refusal('header.sfw', 'its image would be refused \\(.+\\)'),
    },
    {
      name: 'no firmware file at all',
      file: () => ({ name: 'notes.sfw', buffer: Buffer.alloc(48, 7) }),
      text: () => refusal('notes.sfw', 'not a firmware file for this key \\(.+\\)'),
    },
    {
      name: 'a settings file',
      file: () => ({ name: 'settings.sfw', buffer: Buffer.from(reference.standard.save, 'hex') }),
      text: () => refusal('settings.sfw', 'it is a settings file \\(\\*\\.qvm\\), not a firmware file \\(\\*\\.sfw\\)'),
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await openPage('', { double: { servo: 1 } });
      if (c.keyByte) await page.evaluate((k) => localStorage.setItem('quorvel.firmwareKeyByte', k), c.keyByte);
      await openEditor(page, false);
      await page.evaluate(() => { window.hidDouble.trace = []; });
      await upgrade(page, false, { mimeType: 'application/octet-stream', ...c.file() });
      assert.match(await message(page), c.text());
      await idle(page);
      const bootloaderCommands = await page.evaluate(() => window.hidDouble.trace
        .filter((e) => e.kind === 'send' && e.command >= 0x80 && e.command <= 0x83).length);
      assert.equal(bootloaderCommands, 0);
      assert.deepEqual(await servoFirmware(page, 1), []);
      assert.equal(await page.isVisible('#modal'), false);
      await page.context().close();
    });
  }
});
