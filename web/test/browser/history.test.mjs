// The page's journal and History in headless Chromium: every change leaves
// one entry whose blocks are the servo's memory before and after (as the
// desktop's journal keeps them), restore puts a kept block back, recovery
// is offered after a cut upgrade and brings the servo out of its
// bootloader, a refused browser storage is said once and loses nothing,
// entries outlive a reload, and the export goes to and comes from
// quorvel-cli's journal.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import {
  cliPath, idle, message, openEditor, openPage, reference, referenceDir, servoFirmware, servoIdentified,
  servoMemory, setSliders, shutdown, skipReason, upgrade,
} from './harness.mjs';

const skip = skipReason || (reference ? false : `no reference results in ${referenceDir}`);
after(shutdown);

const FAULT = { writeFails: 0, unplug: 6 };
const BOOT_DATA = 0x82;
const BOOT_EXIT = 0x83;
const JOURNAL_PROBLEM = /^The change could not be recorded in the journal of changes: /;

// The page's journal as its export holds it, oldest first.
async function journal(page) {
  const text = await page.evaluate(() => window.quorvel.text('q_history_export'));
  return JSON.parse(text).entries.reverse();
}
const summary = (entries) => entries.map((e) => ({ operation: e.operation, succeeded: e.succeeded, before: e.before, after: e.after }));

async function openHistory(page) {
  await page.click('#history');
  await page.locator('#historyDialog').waitFor({ state: 'visible' });
  return page.$$eval('#historyList > li', (items) => items.map((li) => ({
    id: li.dataset.id,
    what: li.querySelector('.what')?.textContent,
    outcome: li.querySelector('.outcome')?.textContent,
  })));
}

async function historyAction(page, id, text) {
  await page.click(`#historyList > li[data-id="${id}"] button:text-is("${text}")`);
}

const win = (pro) => (pro ? 'TForm2' : 'TForm1');

for (const model of [{ name: 'standard', pro: false, preset: 'vgrctnglRectangle2' }, { name: 'pro', pro: true, preset: 'btnTranFutaba' }]) {
  describe(`the ${model.name} editor's changes in the History`, { skip }, () => {
    test('each change leaves one entry of the servo\'s memory before and after, as the desktop\'s, and the History lists them', async () => {
      const ref = reference[model.name];
      const page = await openPage(`?simulate=${model.name}`);
      await openEditor(page, model.pro);
      const memory = [await servoMemory(page)];
      await setSliders(page, model.pro, reference[model.pro ? 'proInput' : 'standardInput']);
      await page.click(`#${win(model.pro)} [data-name=btnWrite]`);
      assert.deepEqual([await message(page)], ref.write.messages);
      memory.push(await servoMemory(page));
      await page.evaluate(() => {
        for (const w of document.querySelectorAll('.window')) w.hidden = w.id !== 'TForm3';
      });
      await page.click('#TForm3 [data-name=imgSetDefau]');
      await message(page);
      memory.push(await servoMemory(page));
      await page.evaluate((name) => { for (const w of document.querySelectorAll('.window')) w.hidden = w.id !== name; }, win(model.pro));
      await page.click(`#${win(model.pro)} [data-name=${model.preset}]`);
      await message(page);
      await idle(page);
      memory.push(await servoMemory(page));
      await upgrade(page, model.pro, join(referenceDir, ref.upgrade.file));
      assert.deepEqual([await message(page)], ref.upgrade.messages);
      await idle(page);
      memory.push(await servoMemory(page));

      const entries = await journal(page);
      assert.deepEqual(entries.map((e) => e.operation), ['write', 'reset', 'preset', 'flash']);
      entries.forEach((entry, i) => {
        assert.equal(entry.succeeded, true, entry.operation);
        assert.equal(entry.before, memory[i], `${entry.operation} before`);
        assert.equal(entry.after, memory[i + 1], `${entry.operation} after`);
        assert.equal(entry.frontend, 'page');
      });
      // The same entries the desktop's windows leave for the same clicks.
      assert.deepEqual(summary(entries.slice(0, 2)), ref.reset.journal);
      assert.equal(entries[3].firmware.file, ref.upgrade.file);

      const rows = await openHistory(page);
      assert.deepEqual(rows.map((r) => r.id), entries.map((e) => e.id).reverse());
      assert.deepEqual(rows.map((r) => r.outcome), ['Done', 'Done', 'Done', 'Done']);
      assert.equal(rows[0].what, `Firmware upgrade ${ref.upgrade.file}`);
      assert.equal(rows[3].what, 'Write');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  });
}

describe('restoring a kept block', { skip }, () => {
  test('"Restore before" puts the block back byte for byte and is journaled; "Save after as…" saves the block after', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    const original = await servoMemory(page);
    await setSliders(page, false, reference.standardInput);
    await page.click('#TForm1 [data-name=btnWrite]');
    await message(page);
    const written = await servoMemory(page);
    const [write] = await journal(page);
    await openHistory(page);
    await historyAction(page, write.id, 'Restore before');
    assert.equal(await message(page), `Restored the block before entry ${write.id} to the servo and read it back.`);
    assert.equal(await servoMemory(page), original);
    await page.locator('#historyDialog').waitFor({ state: 'visible' });
    const entries = await journal(page);
    assert.deepEqual(entries.map((e) => e.operation), ['write', 'restore']);
    assert.equal(entries[1].after, original);
    assert.equal(entries[1].succeeded, true);

    const download = page.waitForEvent('download');
    await historyAction(page, write.id, 'Save after as…');
    const saved = readFileSync(await (await download).path());
    assert.equal(saved.toString('hex'), written);
    await page.context().close();
  });

  test('a block is not restored to a servo of the other model', async () => {
    const page = await openPage('?simulate=standard');
    await openEditor(page, false);
    await page.click('#TForm1 [data-name=btnWrite]');
    await message(page);
    const [write] = await journal(page);
    // Taken off and another put on, as a racer would.
    await page.click('#simulation [data-sim=remove]');
    await page.waitForFunction(() => window.quorvel.core._q_servo_model() === 0, null, { timeout: 10000 });
    await page.click('#simulation [data-sim=pro]');
    await servoIdentified(page, true);
    const memory = await servoMemory(page);
    await openHistory(page);
    await historyAction(page, write.id, 'Restore before');
    assert.match(await message(page), /^Cannot restore: /);
    assert.equal(await servoMemory(page), memory);
    assert.equal((await journal(page)).length, 1);
    await page.context().close();
  });
});

describe('recovery of a servo left in its bootloader', { skip }, () => {
  // Ways an upgrade is cut off: [name, fault (kind, command, times)].
  const cuts = [
    ['the adapter unplugged at the first packet', [FAULT.unplug, BOOT_DATA, 1]],
    ['the exit never reaching the servo', [FAULT.writeFails, BOOT_EXIT, 3]],
  ];
  const paths = ['Leave the bootloader', 'Flash a firmware file…'];
  for (const [cut, fault] of cuts) {
    for (const path of paths) {
      test(`after ${cut}, taking the adapter again offers recovery; "${path}" brings the servo back`, async () => {
        const ref = reference.pro;
        const page = await openPage('?simulate=pro');
        await openEditor(page, true);
        await page.evaluate((f) => window.quorvel.core._q_sim_fault(0, ...f), fault);
        await upgrade(page, true, join(referenceDir, ref.upgrade.file));
        // The unconfirmed exit names the page's own way back.
        const messages = [await message(page)];
        if (!/Recover a servo…/.test(messages[0])) messages.push(await message(page));
        assert.match(messages.at(-1), /"Recover a servo…" in the page's bar/);
        assert.doesNotMatch(messages.join('\n'), /quorvel-cli/);
        await idle(page);
        // The servo stays in its bootloader; the adapter is taken again.
        await page.evaluate(() => {
          window.quorvel.core._q_sim_stuck(0, 1);
          window.quorvel.core._q_sim_plug(0, 0);
        });
        await page.click('#simulation [data-sim=plug]');
        await page.locator('#recoveryDialog').waitFor({ state: 'visible', timeout: 10000 });
        assert.match(await page.textContent('#recoveryText'), /did not see the servo leave its bootloader/);
        assert.equal(await page.isChecked(`#recoveryModels input[value="2"]`), true);

        if (path === 'Leave the bootloader') {
          await page.click('#recoveryLeave');
          assert.match(await message(page), /^The servo left its bootloader\./);
        } else {
          const chooser = page.waitForEvent('filechooser');
          await page.click('#recoveryFlash');
          await (await chooser).setFiles(join(referenceDir, ref.upgrade.file));
          assert.deepEqual([await message(page)], ref.upgrade.messages);
          assert.deepEqual(await servoFirmware(page), ref.upgrade.firmware);
        }
        await idle(page);
        assert.equal(await page.evaluate(() => window.quorvel.core._q_sim_in_bootloader(0)), 0);
        await servoIdentified(page, true);
        const last = (await journal(page)).at(-1);
        assert.equal(last.operation, path === 'Leave the bootloader' ? 'leave-bootloader' : 'recover');
        assert.equal(last.succeeded, true);
        await page.context().close();
      });
    }
  }

  test('the recovery flash is guarded as an upgrade is, and "Recover a servo…" needs no offer', async () => {
    const page = await openPage('?simulate=standard');
    await servoIdentified(page, false);
    await page.evaluate(() => { window.quorvel.core._q_sim_stuck(0, 1); window.stillTheSamePage = true; });
    await page.waitForFunction(() => window.quorvel.core._q_servo_model() === 0, null, { timeout: 10000 });
    await page.click('#recover');
    await page.check('#recoveryModels input[value="1"]');
    const chooser = page.waitForEvent('filechooser');
    await page.click('#recoveryFlash');
    await (await chooser).setFiles(join(referenceDir, reference.standard.upgrade.file));
    const during = await page.waitForFunction(() => {
      const percent = Number(document.querySelector('#TForm1 [data-name=cxprgrsbr1]').getAttribute('aria-valuenow'));
      if (!(percent > 0 && percent < 100)) return null;
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      document.querySelector('#TForm3 [data-name=img2]').click();
      return { armed: event.defaultPrevented };
    }, null, { polling: 'raf', timeout: 30000 });
    assert.deepEqual(await during.jsonValue(), { armed: true });
    assert.deepEqual([await message(page)], reference.standard.upgrade.messages);
    await idle(page);
    assert.deepEqual(await servoFirmware(page), reference.standard.upgrade.firmware);
    assert.equal(await page.evaluate(() => window.stillTheSamePage), true);
    await page.context().close();
  });
});

describe('the journal in the browser\'s storage', { skip }, () => {
  const refusals = [
    ['the storage refusing to open', () => {
      IDBFactory.prototype.open = () => { throw new DOMException('Storage is disabled in this window.', 'SecurityError'); };
    }, /refused its storage for this site \(SecurityError/],
    ['a full storage', () => {
      IDBObjectStore.prototype.put = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
    }, /did not keep it \(QuotaExceededError/],
  ];
  for (const [name, init, reason] of refusals) {
    test(`${name} is said once; every change completes and stays in the History`, async () => {
      const page = await openPage('', { double: { servo: 1 }, init });
      await openEditor(page, false);
      await setSliders(page, false, reference.standardInput);
      await page.click('#TForm1 [data-name=btnWrite]');
      assert.equal(await message(page), 'Success write parameter!');
      const problem = await message(page);
      assert.match(problem, JOURNAL_PROBLEM);
      assert.match(problem, reason);
      assert.equal(await servoMemory(page, 1), reference.standard.write.memory);
      await page.click('#TForm1 [data-name=vgrctnglRectangle2]');
      await message(page);
      await idle(page);
      assert.equal(await page.isVisible('#modal'), false, 'said once');
      const entries = await journal(page);
      assert.deepEqual(entries.map((e) => [e.operation, e.state, e.succeeded]),
        [['write', 'finished', true], ['preset', 'finished', true]]);
      assert.equal(entries[1].after, await servoMemory(page, 1));
      assert.deepEqual((await openHistory(page)).map((r) => r.outcome), ['Done', 'Done']);
      await page.context().close();
    });
  }

  test('entries outlive a reload; the simulated adapter\'s do not', async () => {
    for (const [query, options, kept] of [['', { double: { servo: 1 } }, true], ['?simulate=standard', {}, false]]) {
      const page = await openPage(query, options);
      await openEditor(page, false);
      await page.click('#TForm1 [data-name=btnWrite]');
      await message(page);
      const before = await journal(page);
      await page.reload();
      await page.waitForFunction(() => document.body.classList.contains('ready'));
      await idle(page);
      assert.deepEqual(await journal(page), kept ? before : [], query || 'WebHID');
      await page.context().close();
    }
  });
});

describe('export and import with quorvel-cli\'s journal', { skip: skip || (existsSync(cliPath) ? false : `no ${cliPath}`) }, () => {
  test('quorvel-cli takes in the page\'s export with the same entries, and the page takes in quorvel-cli\'s', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'quorvel-history-'));
    const env = { ...process.env, XDG_DATA_HOME: dir, ASAN_OPTIONS: 'detect_leaks=0' };
    const cli = (...args) => execFileSync(cliPath, args, { env, encoding: 'utf8' });
    try {
      const page = await openPage('', { double: { servo: 2 } });
      await openEditor(page, true);
      await page.click('#TForm2 [data-name=btnTranSanwa]');
      await message(page);
      await page.click('#TForm2 [data-name=btnWrite]');
      await message(page);
      await openHistory(page);
      const download = page.waitForEvent('download');
      await page.click('#historyExport');
      const exported = join(dir, 'page-history.json');
      writeFileSync(exported, readFileSync(await (await download).path()));
      const pageEntries = JSON.parse(readFileSync(exported, 'utf8')).entries;
      assert.equal(pageEntries.length, 2);

      cli('journal', 'import', exported);
      const desktopExport = join(dir, 'desktop-history.json');
      cli('journal', 'export', desktopExport);
      assert.deepEqual(JSON.parse(readFileSync(desktopExport, 'utf8')).entries, pageEntries);

      // A fresh page takes in the desktop's export whole; the page it came
      // from finds every entry there already.
      const other = await openPage('', { double: { servo: 2 } });
      for (const [target, expected] of [[other, 'Took 2 entries into this browser\'s journal.'],
        [page, 'Took 0 entries into this browser\'s journal (2 already there).']]) {
        if (!(await target.isVisible('#historyDialog'))) await target.click('#history');
        const chooser = target.waitForEvent('filechooser');
        await target.click('#historyImport');
        await (await chooser).setFiles(desktopExport);
        assert.equal(await message(target), expected);
        await idle(target);
        assert.deepEqual((await journal(target)).reverse(), pageEntries);
      }
      await page.context().close();
      await other.context().close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
