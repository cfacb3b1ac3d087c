// The page's WebHID code against a double with WebHID's exact interface,
// backed by the simulated adapter: the adapter granted before is taken on
// load, "Connect adapter" asks for it with the adapter's filter, connect
// and disconnect are arrival and unplug, and faults of the transport end in
// the desktop's messages.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import {
  idle, message, openEditor, openPage, reference, referenceDir, servoMemory, setSliders, shutdown, skipReason,
  upgrade,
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
});
