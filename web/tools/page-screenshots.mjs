// The README's pictures of the page's History and its recovery box, taken
// from the tests' build of the site (scripts/build-web.sh --test) on the
// simulated adapter in headless Chromium.
//   node web/tools/page-screenshots.mjs OUTPUT-DIR
import { join } from 'node:path';
import { message, openEditor, openPage, setSliders, shutdown, skipReason } from '../test/browser/harness.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node page-screenshots.mjs OUTPUT-DIR');
  process.exit(2);
}
if (skipReason) {
  console.error(`page screenshots: ${skipReason}`);
  process.exit(1);
}

const page = await openPage('?simulate=standard');
await openEditor(page, false);
await setSliders(page, false, [-7, 20, 321, 4, 99, 120, 7, 33, 88, 0]);
await page.click('#TForm1 [data-name=btnWrite]');
await message(page);
await page.click('#TForm1 [data-name=vgrctnglRectangle2]');
await message(page);
await page.click('#history');
await page.locator('#historyDialog').waitFor({ state: 'visible' });
await page.screenshot({ path: join(out, 'page-history.png') });
await page.click('#historyClose');

// The recovery box as "Recover a servo…" in the page's bar opens it.
await page.click('#recover');
await page.screenshot({ path: join(out, 'page-recovery.png') });
await page.context().close();
await shutdown();
