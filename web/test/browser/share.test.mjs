// Compare and share in headless Chromium, in both editors on the simulated
// adapter: the count beside Write after Read, slider moves, Write and Open;
// Compare against the servo, a settings file, a factory preset and a
// history entry; set-up codes equal to quorvel-cli's and read from it, bad
// codes refused with their reason and nothing changed; a link that opens
// the page with a set-up; its QR code read back by a decoder (jsQR), and
// the set-up sheet printed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import jsQR from 'jsqr';
import {
  cliPath, idle, labelTexts, message, openEditor, openPage, servoMemory, setSliders, shutdown, skipReason,
  sliderValues,
} from './harness.mjs';

after(shutdown);

const MODELS = [
  { name: 'standard', pro: false, win: 'TForm1', save: 'cxButton1', open: 'cxButton2', preset: 'ZELTA',
    presetButton: '#TForm1 [data-name=vgrctnglRectangle2]', otherName: 'pro' },
  { name: 'pro', pro: true, win: 'TForm2', save: 'btnSave', open: 'btnOpen', preset: 'Futaba',
    presetButton: '#TForm2 [data-name=btnTranFutaba]', otherName: 'standard' },
];
const REFUSED = /^This set-up code cannot be used: /;

async function tables(page, pro) {
  const all = JSON.parse(await page.evaluate(() => window.quorvel.text('q_tables')));
  return pro ? all.pro : all.standard;
}

// The sliders with the first `count` of them moved one step within range.
async function nudged(page, pro, count) {
  const fields = await tables(page, pro);
  return (await sliderValues(page, pro)).map((v, i) => {
    if (i >= count) return v;
    return v < fields[i].max ? v + 1 : v - 1;
  });
}

async function countShown(page, model, text) {
  await page.waitForFunction(({ win, text }) => {
    const count = document.querySelector(`#${win} .changeCount`);
    return text === null ? count.hidden : !count.hidden && count.textContent === text;
  }, { win: model.win, text }, { timeout: 10000 });
}

async function click(page, model, name) {
  await page.click(`#${model.win} [data-name=${name}]`);
}

// The editor's sliders saved as a settings file: its bytes.
async function saveFile(page, model) {
  await page.evaluate(() => { delete window.savedBytes; });
  await click(page, model, model.save);
  await page.waitForFunction(() => window.savedBytes);
  return Buffer.from(await page.evaluate(() => window.savedBytes));
}

async function chooseFile(page, action, buffer, name = 'setup.qvm') {
  const chooser = page.waitForEvent('filechooser');
  await action();
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer });
}

// Compare… against a source (a click in the box); the rows listed, sorted.
async function compare(page, source, action = () => page.click(source)) {
  await page.click('#compare');
  await page.locator('#compareDialog').waitFor({ state: 'visible' });
  await action();
  await page.locator('#comparisonDialog').waitFor({ state: 'visible' });
  const result = await page.evaluate(() => ({
    against: document.querySelector('#comparisonOther').textContent,
    rows: [...document.querySelectorAll('#comparisonTable tbody tr')]
      .map((tr) => [...tr.children].map((cell) => cell.textContent)),
    note: document.querySelector('#comparisonNote').textContent,
  }));
  await page.click('#comparisonClose');
  result.rows.sort();
  return result;
}

// The rows a comparison should list: each value whose labels differ.
async function expectedRows(page, pro, other, editor) {
  const fields = await tables(page, pro);
  return fields.flatMap((f, i) => (other[i] === editor[i] ? [] : [[f.caption, other[i], editor[i]]])).sort();
}

async function shownCode(page) {
  await page.click('#setupCode');
  await page.locator('#shareDialog').waitFor({ state: 'visible' });
  const shown = { code: await page.inputValue('#shareCode'), link: await page.inputValue('#shareLink') };
  await page.click('#shareClose');
  return shown;
}

async function pasteCode(page, text) {
  await page.click('#setupCode');
  await page.locator('#shareDialog').waitFor({ state: 'visible' });
  await page.fill('#pasteCode', text);
  await page.click('#pasteButton');
  await idle(page);
}

// A canvas's QR code read back by jsQR (scaled up, as a camera would see it).
async function decodeQr(page, selector) {
  const image = await page.evaluate((s) => {
    const canvas = document.querySelector(s);
    const scale = 8;
    const big = document.createElement('canvas');
    big.width = canvas.width * scale;
    big.height = canvas.height * scale;
    const context = big.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.drawImage(canvas, 0, 0, big.width, big.height);
    const data = context.getImageData(0, 0, big.width, big.height);
    return { width: data.width, height: data.height, data: Array.from(data.data) };
  }, selector);
  const read = jsQR(Uint8ClampedArray.from(image.data), image.width, image.height);
  return read ? read.data : null;
}

for (const model of MODELS) {
  describe(`the ${model.name} editor`, { skip: skipReason || false }, () => {
    test('the count beside Write follows slider moves, Read, Write and Open, and sends nothing', async () => {
      const page = await openPage(`?simulate=${model.name}`, { savePicker: true });
      await openEditor(page, model.pro);
      await countShown(page, model, 'No changes');
      const servo = await sliderValues(page, model.pro);
      const requests = await page.evaluate(() => window.quorvel.core._q_sim_requests(0));
      await setSliders(page, model.pro, await nudged(page, model.pro, 2));
      await countShown(page, model, '2 changes');
      await setSliders(page, model.pro, servo);
      await countShown(page, model, 'No changes');
      await setSliders(page, model.pro, await nudged(page, model.pro, 1));
      await countShown(page, model, '1 change');
      // Counting asked the servo nothing; only the poll's ticks may have.
      const moved = await page.evaluate(() => window.quorvel.core._q_sim_requests(0));
      assert.ok(moved - requests <= 4, `${moved - requests} requests while the sliders moved`);
      const file = await saveFile(page, model);
      await click(page, model, 'btnRead');
      await message(page);
      await countShown(page, model, 'No changes');
      assert.deepEqual(await sliderValues(page, model.pro), servo);
      await setSliders(page, model.pro, await nudged(page, model.pro, 3));
      await countShown(page, model, '3 changes');
      await click(page, model, 'btnWrite');
      await message(page);
      await countShown(page, model, 'No changes');
      await chooseFile(page, () => click(page, model, model.open), file);
      await idle(page);
      // The file has the first value moved as the servo now has it; the next
      // two are the servo's before the Write.
      await countShown(page, model, '2 changes');
      // With the adapter unplugged no block is known: no count.
      await page.click('#simulation [data-sim=unplug]');
      await countShown(page, model, null);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });

    test('Compare lists only the values that differ from the servo, a file, a preset and a history entry', async () => {
      const page = await openPage(`?simulate=${model.name}`, { savePicker: true });
      await openEditor(page, model.pro);
      const servoLabels = await labelTexts(page, model.pro);
      // The same values as the servo: nothing differs.
      const same = await compare(page, '#compareServo');
      assert.deepEqual(same.rows, []);
      assert.equal(same.against, 'the servo');
      assert.ok(same.note.length > 0);

      // The servo: what a Write would change, read afresh.
      await setSliders(page, model.pro, await nudged(page, model.pro, 3));
      const edited = await labelTexts(page, model.pro);
      const servo = await compare(page, '#compareServo');
      assert.equal(servo.rows.length, 3);
      assert.deepEqual(servo.rows, await expectedRows(page, model.pro, servoLabels, edited));

      // A settings file, taken by Open's rules.
      const file = await saveFile(page, model);
      await setSliders(page, model.pro, await nudged(page, model.pro, 1));
      const moved = await labelTexts(page, model.pro);
      const fromFile = await compare(page, null, () => chooseFile(page, () => page.click('#compareFile'), file, 'mine.qvm'));
      assert.equal(fromFile.against, 'mine.qvm');
      assert.deepEqual(fromFile.rows, await expectedRows(page, model.pro, edited, moved));
      assert.equal(fromFile.rows.length, 1);
      // A file Open refuses is refused here too, and nothing is compared.
      await page.click('#compare');
      await chooseFile(page, () => page.click('#compareFile'), Buffer.alloc(12), 'short.qvm');
      assert.match(await message(page), /\.$/);
      await idle(page);
      assert.equal(await page.locator('#comparisonDialog').isVisible(), false);

      // A factory preset: as the preset's own button then shows it.
      const preset = await compare(page, `#comparePresets button:text-is("${model.preset}")`);
      assert.match(preset.against, new RegExp(model.preset, 'i'));
      await page.click(model.presetButton);
      await message(page);
      await idle(page);
      await click(page, model, 'btnRead');
      await message(page);
      const presetLabels = await labelTexts(page, model.pro);
      assert.deepEqual(preset.rows, await expectedRows(page, model.pro, presetLabels, moved));
      assert.ok(preset.rows.length > 0);

      // A history entry: the block before the preset's write.
      const entry = await compare(page, '#compareHistory button[data-side=before]');
      assert.match(entry.against, /before/);
      const memoryLabels = await labelTexts(page, model.pro);
      assert.deepEqual(entry.rows.length > 0, JSON.stringify(servoLabels) !== JSON.stringify(memoryLabels));
      assert.deepEqual(entry.rows, await expectedRows(page, model.pro, servoLabels, memoryLabels));
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });

    test('a pasted code fills the sliders; a bad one, or one of the other model, is refused with its reason and changes nothing', async () => {
      const page = await openPage(`?simulate=${model.name}`);
      await openEditor(page, model.pro);
      const fields = await tables(page, model.pro);
      const memory = await servoMemory(page);
      const before = await sliderValues(page, model.pro);
      const { code } = await shownCode(page);
      const fieldsCode = (version, modelNumber, positions) => page.evaluate(({ version, modelNumber, positions }) => {
        const { core } = window.quorvel;
        const pointer = core._malloc(positions.length * 4);
        core.HEAP32.set(positions, pointer / 4);
        try {
          return core.UTF8ToString(core._q_setup_code_fields(version, modelNumber, pointer, positions.length));
        } finally {
          core._free(pointer);
        }
      }, { version, modelNumber, positions });
      const modelNumber = model.pro ? 2 : 1;
      const otherFields = await tables(page, !model.pro);
      const lastBody = code.length - 1;
      const changed = code.slice(0, lastBody - 2) + (code[lastBody - 2] === 'A' ? 'B' : 'A') + code.slice(lastBody - 1);
      const outOfRange = before.slice();
      outOfRange[2] = fields[2].max + 1;
      const cases = [
        { name: 'cut', text: code.slice(0, -4), reason: /cut/ },
        { name: 'one character changed', text: changed, reason: /check does not match/ },
        { name: 'other model', text: await fieldsCode(1, model.pro ? 1 : 2, otherFields.map((f) => f.min)), reason: /is for the .* servo, not the /, other: true },
        { name: 'a value out of range', text: await fieldsCode(1, modelNumber, outOfRange), reason: new RegExp(`${fields[2].name} is ${fields[2].max + 1}, outside its range`) },
        { name: 'an unknown version', text: await fieldsCode(9, modelNumber, before), reason: /format version 9/ },
        { name: 'empty', text: '', reason: /empty/ },
        { name: 'very long', text: `${code}${'-ABCDE'.repeat(20)}`, reason: /too long/ },
        { name: 'non-ASCII', text: `${code.slice(0, 6)}é${code.slice(7)}`, reason: /character that no code has/ },
      ];
      for (const c of cases) {
        const said = message(page);
        await pasteCode(page, c.text);
        const text = await said;
        assert.match(text, c.other ? /./ : REFUSED, c.name);
        assert.match(text, c.reason, `${c.name}: ${text}`);
        assert.deepEqual(await sliderValues(page, model.pro), before, c.name);
      }
      assert.equal(await servoMemory(page), memory);

      // A good code of this editor's model fills the sliders and sends nothing.
      const target = await nudged(page, model.pro, 4);
      const good = await fieldsCode(1, modelNumber, target);
      await pasteCode(page, good);
      assert.deepEqual(await sliderValues(page, model.pro), target);
      assert.equal((await shownCode(page)).code, good);
      await countShown(page, model, '4 changes');
      assert.equal(await servoMemory(page), memory);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });

    test('the link opens the editor with its set-up and compares it with the servo once one is read', async () => {
      const setup = await openPage(`?simulate=${model.name}`);
      await openEditor(setup, model.pro);
      const servoLabels = await labelTexts(setup, model.pro);
      await setSliders(setup, model.pro, await nudged(setup, model.pro, 2));
      const values = await sliderValues(setup, model.pro);
      const labels = await labelTexts(setup, model.pro);
      const { code, link } = await shownCode(setup);
      assert.equal(new URL(link).hash, `#setup=${code}`);
      await setup.context().close();

      const page = await openPage(`?simulate=${model.name}&nosw#setup=${code}`, { nosw: false });
      await page.locator(`#${model.win}`).waitFor({ state: 'visible' });
      await page.locator('#comparisonDialog').waitFor({ state: 'visible', timeout: 15000 });
      const rows = await page.$$eval('#comparisonTable tbody tr', (trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent)));
      assert.equal(await page.textContent('#comparisonOther'), 'the servo');
      assert.deepEqual(rows.sort(), await expectedRows(page, model.pro, servoLabels, labels));
      await page.click('#comparisonClose');
      assert.deepEqual(await sliderValues(page, model.pro), values);
      // The code never went to the server.
      assert.deepEqual(page.requests.filter((url) => url.includes(code)), []);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  });
}

describe('set-up codes, links, QR codes and the sheet', { skip: skipReason || false }, () => {
  test('a bad code in a link is refused with its reason and opens no editor', async () => {
    const page = await openPage('?simulate=standard&nosw#setup=QV-040N1-XFC0J', { nosw: false });
    assert.match(await message(page), /^This set-up code cannot be used: the set-up code is cut/);
    await idle(page);
    assert.equal(await page.locator('#TForm3').isVisible(), true);
    await page.context().close();
  });

  test('the page\'s codes and links equal quorvel-cli\'s, and each reads the other\'s',
    { skip: existsSync(cliPath) ? false : `no ${cliPath}` }, async () => {
      const dir = mkdtempSync(join(tmpdir(), 'quorvel-codes-'));
      try {
        for (const model of MODELS) {
          const page = await openPage(`?simulate=${model.name}`, { savePicker: true });
          await openEditor(page, model.pro);
          await setSliders(page, model.pro, await nudged(page, model.pro, 5));
          const file = join(dir, `${model.name}.qvm`);
          writeFileSync(file, await saveFile(page, model));
          const { code, link } = await shownCode(page);
          const base = link.slice(0, link.indexOf('#'));
          const [cliCode, cliLink] = execFileSync(cliPath, ['code', file, '--link', base], { encoding: 'utf8' })
            .trim().split('\n');
          assert.equal(code, cliCode, model.name);
          assert.equal(link, cliLink, model.name);
          // The CLI's code of the servo's own block, pasted into the page.
          const servoFile = join(dir, `${model.name}-servo.qvm`);
          writeFileSync(servoFile, Buffer.from(await servoMemory(page), 'hex'));
          const servoCode = execFileSync(cliPath, ['code', servoFile], { encoding: 'utf8' }).trim();
          await pasteCode(page, servoCode);
          await countShown(page, model, 'No changes');
          assert.equal((await shownCode(page)).code, servoCode);
          // And quorvel-cli takes the page's code where it takes a file.
          const shown = execFileSync(cliPath, ['show', code], { encoding: 'utf8' });
          const fromFile = execFileSync(cliPath, ['show', file], { encoding: 'utf8' });
          assert.equal(shown, fromFile);
          await page.context().close();
        }
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    });

  test('the QR code, fetched only when asked, reads back as the link', async () => {
    const page = await openPage('?simulate=pro');
    await openEditor(page, true);
    assert.deepEqual(page.requests.filter((url) => /qr/i.test(url)), []);
    await page.click('#setupCode');
    await page.click('#showQr');
    await page.locator('#qrCode').waitFor({ state: 'visible' });
    const link = await page.inputValue('#shareLink');
    assert.equal(await decodeQr(page, '#qrCode'), link);
    await page.context().close();
  });

  test('the copy buttons put the code and the link on the clipboard, and Paste takes the clipboard\'s', async () => {
    const page = await openPage('?simulate=standard');
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await openEditor(page, false);
    // The servo's values are on the sliders once the count is known.
    await page.waitForFunction(() => document.querySelector('#TForm1-changeCount')?.textContent === 'No changes');
    await page.click('#setupCode');
    const code = await page.inputValue('#shareCode');
    await page.click('#copyCode');
    await page.waitForFunction(() => document.querySelector('#shareStatus').textContent !== '');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), code);
    await page.click('#copyLink');
    await page.waitForFunction(async (link) => await navigator.clipboard.readText() === link,
      await page.inputValue('#shareLink'));
    await page.click('#shareClose');
    const before = await sliderValues(page, false);
    await setSliders(page, false, await nudged(page, false, 3));
    // What the clipboard holds when Paste is pressed. Headless Chromium lets
    // only a focused page read it, which pages of tests run side by side
    // take from each other, so the read is answered here.
    await page.evaluate((text) => { navigator.clipboard.readText = async () => text; }, code);
    await pasteCode(page, '');
    assert.deepEqual(await sliderValues(page, false), before);
    await page.context().close();
  });

  test('the set-up sheet holds the model, every value, the code and a QR code of the link, and alone is printed', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    const fields = await tables(page, false);
    const labels = await labelTexts(page, false);
    const { code, link } = await shownCode(page);
    await page.click('#setupSheet');
    await page.locator('#sheet').waitFor({ state: 'visible' });
    const text = await page.textContent('#sheetText');
    assert.match(text, /QX-MD/);
    assert.ok(text.includes(code), text);
    fields.forEach((f, i) => assert.ok(text.includes(labels[i]), `${f.caption}: ${labels[i]} in ${text}`));
    assert.equal(await decodeQr(page, '#sheetQr'), link);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.locator('#stage').isVisible(), false);
    assert.equal(await page.locator('#toolbar').isVisible(), false);
    assert.equal(await page.locator('#sheetText').isVisible(), true);
    assert.equal(await page.locator('#sheetPrint').isVisible(), false);
    const pdf = await page.pdf();
    assert.ok(pdf.subarray(0, 5).toString() === '%PDF-');
    await page.emulateMedia({ media: 'screen' });
    await page.click('#sheetClose');
    assert.equal(await page.locator('#stage').isVisible(), true);
    await page.context().close();
  });
});
