// Installable and offline: the manifest and its icons, the service worker
// that keeps the site so a reload works without a network, and the firmware
// key byte kept in the page's storage, used for the upgrade, never shown.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { message, openEditor, openPage, reference, referenceDir, shutdown, skipReason, upgrade } from './harness.mjs';

const skip = skipReason || (reference ? false : `no reference results in ${referenceDir}`);
after(shutdown);

describe('installable and offline', { skip }, () => {
  test('the manifest names the app and its icons, which the site serves', async () => {
    const page = await openPage('');
    const manifest = await page.evaluate(async () => (await fetch('manifest.webmanifest')).json());
    assert.equal(manifest.name, 'Quorvel');
    assert.equal(manifest.display, 'standalone');
    for (const icon of manifest.icons) {
      const type = await page.evaluate(async (src) => (await fetch(src)).headers.get('content-type'), icon.src);
      assert.equal(type, 'image/png', icon.src);
    }
    await page.context().close();
  });

  test('once the service worker has the site, the page starts without a network', async () => {
    const page = await openPage('?simulate=standard', { nosw: false });
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) {
        await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
      }
    });
    await page.context().setOffline(true);
    await page.reload();
    await page.waitForFunction(() => document.body.classList.contains('ready'));
    await openEditor(page, false);
    await page.click('#TForm1 [data-name=btnRead]');
    assert.equal(await message(page), 'Success read parameter!');
    await page.context().close();
  });

  test('the firmware key byte is checked, kept in the page\'s storage, never shown and used', async () => {
    const page = await openPage('?simulate=standard');
    const setKey = async (typed) => {
      await page.click('#settings');
      assert.equal(await page.inputValue('#keyInput'), '');
      await page.fill('#keyInput', typed);
      await page.click('#keySave');
    };
    for (const wrong of ['0x1FF', '256', '-1', 'A7', '']) {
      await setKey(wrong);
      assert.match(await page.textContent('#keyProblem'), /hexadecimal .* or decimal/, wrong);
      await page.click('#keyCancel');
    }
    await setKey('0x5C');
    assert.equal(await page.evaluate(() => localStorage.getItem('quorvel.firmwareKeyByte')), '0x5C');
    await page.click('#settings');
    assert.equal(await page.inputValue('#keyInput'), '');
    assert.doesNotMatch(await page.textContent('#keyDialog'), /5C|92/i);
    await page.click('#keyCancel');
    // A file sealed with the built-in key no longer decrypts.
    await openEditor(page, false);
    await upgrade(page, false, join(referenceDir, reference.standard.upgrade.file));
    assert.match(await message(page), /^Error 104:Firmware is incorrect\.\n\nCannot flash 'standard\.sfw': not a firmware file for this key/);
    await page.context().close();
  });
});
