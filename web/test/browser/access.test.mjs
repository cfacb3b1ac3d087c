// The page with the keyboard and a screen reader, and on any screen: Tab
// reaches every control of the windows in reading order, focus moves into an
// editor and a message box and back, sliders read out their labels' text,
// axe-core finds nothing serious in the three windows and the message box,
// the windows fit the screen and a message's OK is always on it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, describe, test } from 'node:test';
import {
  labelTexts, layout, message, openEditor, openPage, reference, referenceDir, servoIdentified, shutdown,
  skipReason, windowScale,
} from './harness.mjs';

const skip = skipReason || (reference ? false : `no reference results in ${referenceDir}`);
after(shutdown);
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The names of the controls Tab reaches in a window, in order, from the
// window itself until focus leaves it.
async function tabOrder(page, win) {
  await page.evaluate((id) => { document.getElementById(id).tabIndex = -1; document.getElementById(id).focus(); }, win);
  const names = [];
  for (;;) {
    await page.keyboard.press('Tab');
    const name = await page.evaluate((id) => {
      const active = document.activeElement;
      return document.getElementById(id).contains(active) ? active.dataset.name : null;
    }, win);
    if (name === null || names.includes(name)) return names;
    names.push(name);
  }
}

// Every control of a window the page offers: shown buttons and sliders.
async function offeredControls(page, win) {
  return page.evaluate((id) => [...document.querySelectorAll(`#${id} button, #${id} input`)]
    .filter((e) => !e.closest('[hidden]') && !e.disabled).map((e) => e.dataset.name).sort(), win);
}

async function seriousFindings(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

const fieldSliders = (win) => layout.windows.find((w) => w.class === win).fields.map((f) => f.slider);

describe('keyboard and screen readers', { skip }, () => {
  test('Tab reaches every control of each window, in reading order, and nothing that does nothing', async () => {
    const page = await openPage('?simulate=pro');
    await servoIdentified(page, true);
    const start = await tabOrder(page, 'TForm3');
    assert.deepEqual(start, ['img2', 'imgST', 'imgSTPro', 'imgSetDefau']);
    await page.click('#TForm3 [data-name=imgSTPro]');
    const pro = await tabOrder(page, 'TForm2');
    assert.deepEqual(pro, ['imgClose', 'btnTranBasic', 'btnTranFutaba', 'btnTranSanwa', 'btnOpen', 'btnSave',
      ...fieldSliders('TForm2'), 'btnRead', 'btnWrite', 'btnFirmUpgrade']);
    assert.deepEqual([...pro].sort(), await offeredControls(page, 'TForm2'));
    await page.evaluate(() => { for (const w of document.querySelectorAll('.window')) w.hidden = w.id !== 'TForm1'; });
    const standard = await tabOrder(page, 'TForm1');
    assert.deepEqual(standard, ['vgrctnglRectangle1', 'vgrctnglRectangle2', 'imgClose', 'img3', 'cxButton2',
      'cxButton1', ...fieldSliders('TForm1'), 'btnRead', 'btnWrite', 'btnUPF']);
    assert.deepEqual([...standard].sort(), await offeredControls(page, 'TForm1'));
    // The minimise glyphs and the pro editor's drag strip are not offered.
    for (const name of ['TForm3 [data-name=imgmin]', 'TForm1 [data-name=imgMin]', 'TForm2 [data-name=imgMini]',
      'TForm2 [data-name=img2]']) {
      assert.equal(await page.isHidden(`#${name}`), true, name);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('focus moves into an opened editor and into a message box, and back to its button after', async () => {
    const page = await openPage('?simulate=standard');
    await servoIdentified(page, false);
    await page.focus('#TForm3 [data-name=imgST]');
    await page.keyboard.press('Enter');
    await page.locator('#TForm1').waitFor({ state: 'visible' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'TForm1');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.name), 'vgrctnglRectangle1');
    await page.focus('#TForm1 [data-name=btnRead]');
    await page.keyboard.press('Enter');
    await page.locator('#modal').waitFor({ state: 'visible' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'messageOk');
    // Nothing behind the box takes focus meanwhile.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('#stage')), null);
    await page.focus('#messageOk');
    assert.equal(await page.textContent('#messageText'), 'Success read parameter!');
    await page.keyboard.press('Enter');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.name), 'btnRead');
    await page.context().close();
  });

  test('each slider reads out its label\'s text, as the core gives it', async () => {
    const page = await openPage('?simulate=pro');
    await openEditor(page, true);
    await page.click('#TForm2 [data-name=btnRead]');
    await message(page);
    const valueTexts = () => page.evaluate((names) => names.map((name) =>
      document.querySelector(`#TForm2 [data-name="${name}"]`).getAttribute('aria-valuetext')), fieldSliders('TForm2'));
    assert.deepEqual(await valueTexts(), await labelTexts(page, true));
    // Direction reads its direction, not its position.
    const direction = '#TForm2 [data-name=cxtDir]';
    const before = await page.getAttribute(direction, 'aria-valuetext');
    assert.match(before, /^CC?W$/);
    await page.focus(direction);
    await page.keyboard.press(before === 'CCW' ? 'ArrowLeft' : 'ArrowRight');
    assert.equal(await page.getAttribute(direction, 'aria-valuetext'), before === 'CCW' ? 'CW' : 'CCW');
    assert.deepEqual(await valueTexts(), await labelTexts(page, true));
    await page.context().close();
  });

  test('axe-core finds nothing serious in the three windows and the message box', async () => {
    const page = await openPage('?simulate=pro');
    await servoIdentified(page, true);
    const findings = {};
    findings.start = await seriousFindings(page);
    await page.click('#TForm3 [data-name=imgST]');
    await page.locator('#modal').waitFor({ state: 'visible' });
    findings.message = await seriousFindings(page);
    await page.click('#messageOk');
    await page.click('#TForm3 [data-name=imgSTPro]');
    await page.locator('#TForm2').waitFor({ state: 'visible' });
    findings.pro = await seriousFindings(page);
    await page.evaluate(() => { for (const w of document.querySelectorAll('.window')) w.hidden = w.id !== 'TForm1'; });
    findings.standard = await seriousFindings(page);
    assert.deepEqual(findings, { start: [], message: [], pro: [], standard: [] });
    await page.context().close();
  });
});

describe('any screen', { skip }, () => {
  const screens = [
    { name: 'phone', viewport: { width: 360, height: 640 }, phone: true },
    { name: 'laptop', viewport: { width: 1366, height: 657 }, phone: false },
    { name: 'large', viewport: { width: 2560, height: 1600 }, phone: false },
  ];
  for (const screen of screens) {
    test(`on a ${screen.name} screen the windows fit, keeping their proportions, and a message's OK is on it`, async () => {
      const page = await openPage('?simulate=pro', { viewport: screen.viewport, phone: screen.phone });
      const { width, height } = screen.viewport;
      await servoIdentified(page, true);
      await page.click('#TForm3 [data-name=imgSTPro]');
      await page.locator('#TForm2').waitFor({ state: 'visible' });
      const scale = await windowScale(page);
      assert.ok(scale > 0.3 && scale <= 2, `scale ${scale}`);
      const win = await page.locator('#TForm2').boundingBox();
      assert.ok(Math.abs(win.height / win.width - 720 / 995) < 0.001, 'proportions');
      assert.ok(win.x >= 0 && win.x + win.width <= width, `the window across ${JSON.stringify(win)}`);
      if (!screen.phone) {
        // Read and Write above the fold.
        const write = await page.locator('#TForm2 [data-name=btnWrite]').boundingBox();
        assert.ok(write.y + write.height <= height, `Write at ${JSON.stringify(write)}`);
      }
      // A message longer than the screen is high, as the module shows one.
      const lines = Array.from({ length: 60 }, (_, i) => `Line ${i + 1} of a long explanation`).join('\n');
      await page.evaluate((text) => { window.quorvel.core.message(text); }, lines);
      await page.locator('#modal').waitFor({ state: 'visible' });
      const ok = await page.locator('#messageOk').boundingBox();
      assert.ok(ok.x >= 0 && ok.y >= 0 && ok.x + ok.width <= width && ok.y + ok.height <= height,
        `OK at ${JSON.stringify(ok)}`);
      // Nothing covers it: a click at its middle lands on it.
      assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id,
        { x: ok.x + ok.width / 2, y: ok.y + ok.height / 2 }), 'messageOk');
      await page.mouse.click(ok.x + ok.width / 2, ok.y + ok.height / 2);
      await page.locator('#modal').waitFor({ state: 'hidden' });
      // A short one from the editor's own button.
      await page.click('#TForm2 [data-name=btnRead]');
      await page.locator('#modal').waitFor({ state: 'visible' });
      const box = await page.locator('#messageBox').boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
        `the box at ${JSON.stringify(box)}`);
      await page.click('#messageOk');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }

  test('a phone is told it has no WebHID and that the simulated adapter works there', async () => {
    const page = await openPage('', { viewport: { width: 360, height: 640 }, phone: true, noHid: true });
    const notice = await page.textContent('#notice');
    assert.match(notice, /Phones and tablets have no WebHID/);
    assert.match(notice, /simulated adapter works here/);
    assert.equal(await page.getAttribute('#notice a[href="?simulate=standard"]', 'href'), '?simulate=standard');
    await page.context().close();
  });
});
