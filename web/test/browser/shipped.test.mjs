// The shipped site against the tests' build: the module's exports that
// only the tests use, and window.quorvel, are in the tests' build alone;
// the shipped page still runs its simulated adapter.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { firstVisit, openPage, shippedSiteDir, shutdown, siteDir, skipReason } from './harness.mjs';

after(shutdown);

const TEST_ONLY_EXPORTS = [
  'q_servo_model', 'q_sim_memory', 'q_sim_set_memory', 'q_sim_firmware', 'q_sim_fault', 'q_sim_boot_version',
  'q_sim_write', 'q_sim_read', 'q_sim_requests', 'q_sim_servo_attached', 'q_setup_code_fields',
];
// The module's exports by name, in its JavaScript or its WebAssembly.
const moduleOf = (dir) => Buffer.concat(['quorvel.js', 'quorvel.wasm'].map((name) => readFileSync(join(dir, name))));
const scriptsOf = (dir) => readdirSync(dir).filter((name) => name.endsWith('.js') && name !== 'quorvel.js');

describe('the shipped site', () => {
  test('its module has none of the exports only the tests use; the tests\' build has each', () => {
    const shipped = moduleOf(shippedSiteDir);
    const tests = moduleOf(siteDir);
    for (const name of TEST_ONLY_EXPORTS) {
      assert.equal(shipped.includes(name), false, `${name} is shipped`);
      assert.equal(tests.includes(name), true, `${name} is missing from the tests' build`);
    }
  });

  test('its page neither starts from the tests\' entry nor sets window.quorvel', () => {
    const html = readFileSync(join(shippedSiteDir, 'index.html'), 'utf8');
    assert.match(html, /<script type="module" src="app.js"><\/script>/);
    assert.doesNotMatch(html, /app-test\.js/);
    for (const name of scriptsOf(shippedSiteDir)) {
      assert.doesNotMatch(readFileSync(join(shippedSiteDir, name), 'utf8'), /window\.quorvel/, name);
    }
    assert.match(readFileSync(join(siteDir, 'index.html'), 'utf8'), /<script type="module" src="app-test.js"><\/script>/);
  });

  // What a compressing host sends on the first visit, the worker's copy for
  // offline use included, on a plain and a 2x screen alike.
  test('a first visit transfers at most 300 KB, the service worker\'s copy included',
    { skip: skipReason || false }, async () => {
      for (const deviceScaleFactor of [1, 2]) {
        const files = await firstVisit({ deviceScaleFactor });
        const names = files.map((f) => f.name);
        for (const needed of ['index.html', 'quorvel.wasm', 'quorvel.js', 'style.css', 'manifest.webmanifest',
          'assets/layout.json', 'assets/TForm3.svg', 'assets/TForm1.svg', 'assets/TForm2.svg']) {
          assert.ok(names.includes(needed), `${needed} was not fetched (${deviceScaleFactor}x)`);
        }
        // The install icons are the browser's to fetch when the app is installed.
        assert.deepEqual(names.filter((name) => name.startsWith('assets/icon-')), []);
        const total = files.reduce((sum, f) => sum + f.sent, 0);
        assert.ok(total <= 300 * 1000, `${total} bytes on a ${deviceScaleFactor}x screen: ${JSON.stringify(files)}`);
      }
    });

  test('in the browser it runs its simulated adapter without window.quorvel', { skip: skipReason || false }, async () => {
    const page = await openPage('?simulate=standard', { shipped: true });
    await page.locator('#TForm1 [data-name=img1]').waitFor({ state: 'attached' });
    await page.waitForFunction(() => document.querySelector('#TForm1 [data-name=cxlbl2]').textContent === 'QX-MD',
      null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => typeof window.quorvel), 'undefined');
    await page.click('#simulation [data-sim=unplug]');
    await page.waitForFunction(() => document.querySelector('#TForm1 [data-name=cxlblHID]').textContent === 'USB: NONE');
    assert.match(await page.textContent('#simStatus'), /^Adapter unplugged, standard servo/);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
