// Inside the VM (webhid-guest.sh has granted the emulated adapter to the
// served site by Chromium's policy): the tests' build of the page (it reads
// the identified model through window.quorvel) in headless Chromium,
// over WebHID and the kernel's hidraw path to the emulated adapter.
//   node guest.mjs PORT REFERENCE_JSON
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const [port, referencePath] = process.argv.slice(2);
const reference = JSON.parse(readFileSync(referencePath, 'utf8'));
const harness = join(dirname(fileURLToPath(import.meta.url)), '../../../../shared/uhidvm');
const url = `http://127.0.0.1:${port}/?nosw`;
const LONG = 240000;  // everything is slow under TCG, more so on a busy host
let failed = 0;

function check(name, ok, detail = '') {
  console.log(`${ok ? 'ok' : 'not ok'} - ${name}${ok ? '' : `: ${detail}`}`);
  if (!ok) failed++;
}

const usb = (page) => page.textContent('#TForm1 [data-name=cxlblHID]');
const waitForUsb = (page, text) => page.waitForFunction(
  (t) => document.querySelector('#TForm1 [data-name=cxlblHID]').textContent === t, text, { timeout: LONG });

async function message(page) {
  await page.locator('#modal').waitFor({ state: 'visible', timeout: LONG });
  const text = await page.locator('#messageText').textContent();
  await page.click('#messageOk');
  return text;
}

async function slider(page, win, name) {
  return Number(await page.inputValue(`#${win} [data-name=${name}]`));
}

async function openEditor(page, model) {
  await page.waitForFunction((m) => window.quorvel.core._q_servo_model() === m, model, { timeout: LONG });
  await page.click(model === 2 ? '#TForm3 [data-name=imgSTPro]' : '#TForm3 [data-name=imgST]');
}

const started = Date.now();
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'], timeout: 240000,
});
console.log(`# Chromium up after ${((Date.now() - started) / 1000).toFixed(0)} s`);
const page = await browser.newPage({ viewport: { width: 1300, height: 820 } });
page.setDefaultTimeout(LONG);
await page.goto(url, { timeout: LONG });

// The adapter granted before is taken on load; the standard servo is read.
await waitForUsb(page, 'USB: Connect ');
check('the granted adapter is taken on load', (await usb(page)) === 'USB: Connect ');
await openEditor(page, 1);
await page.click('#TForm1 [data-name=btnRead]');
check('the standard editor reads the emulated servo', (await message(page)) === 'Success read parameter!');
check('it shows the servo\'s torque', (await slider(page, 'TForm1', 'cxtrTorque')) === reference.standard.read.values[1]);

// A write reaches the servo: read back, the sliders show what was written.
await page.evaluate(() => {
  const s = document.querySelector('#TForm1 [data-name=cxtrTorque]');
  s.value = 29;
  s.dispatchEvent(new Event('input', { bubbles: true }));
});
await page.click('#TForm1 [data-name=btnWrite]');
check('a write is answered', (await message(page)) === 'Success write parameter!');
await page.evaluate(() => {
  const s = document.querySelector('#TForm1 [data-name=cxtrTorque]');
  s.value = 1;
  s.dispatchEvent(new Event('input', { bubbles: true }));
});
await page.click('#TForm1 [data-name=btnRead]');
await message(page);
check('the write reached the servo', (await slider(page, 'TForm1', 'cxtrTorque')) === 29);

// A preset reaches it too: its read-back shows the ZELTA values.
await page.click('#TForm1 [data-name=vgrctnglRectangle2]');
check('the ZELTA preset is written', (await message(page)) === 'Success write parameter!');
await page.evaluate(() => window.quorvel.idle());
check('the preset reached the servo',
  (await slider(page, 'TForm1', 'cxtrTorque')) === reference.standard.presets['2'].values[1]);

// Unplugging the adapter (the emulator's control FIFO) is seen by the page.
writeFileSync(process.env.UHIDVM_ADAPTER_CTL, 'unplug\n');
await waitForUsb(page, 'USB: NONE');
check('the unplug is seen', (await usb(page)) === 'USB: NONE');
check('the device buttons are disabled', await page.isDisabled('#TForm1 [data-name=btnRead]'));

// A pro servo: the emulator again, its memory the Basic preset. Its arrival
// is taken as the adapter; the pro editor (which the hidden start window
// would open) reads it.
writeFileSync(process.env.UHIDVM_ADAPTER_CTL, 'quit\n');
writeFileSync('/tmp/pro-memory.bin', Buffer.from(reference.pro.presets['1'].memory, 'hex'));
const emulator = spawn('python3', ['-I', '-S', join(harness, 'uhid_adapter.py'), '--memory', '/tmp/pro-memory.bin',
  '--control', '/run/uhid-adapter-pro.ctl', '--log', join(process.env.UHIDVM_OUT, 'adapter-pro.log')],
{ stdio: 'ignore' });
await waitForUsb(page, 'USB: Connect ');
check('the arriving adapter is taken', (await usb(page)) === 'USB: Connect ');
await page.waitForFunction(() => window.quorvel.core._q_servo_model() === 2, null, { timeout: LONG });
await page.evaluate(() => {
  for (const win of document.querySelectorAll('.window')) win.hidden = win.id !== 'TForm2';
});
await page.click('#TForm2 [data-name=btnRead]');
check('the pro editor reads the emulated servo', (await message(page)) === 'Success read parameter!');
check('it shows the servo\'s damper', (await slider(page, 'TForm2', 'cxtDamper_fbkamp')) === reference.pro.presets['1'].values[6]);

await browser.close();
emulator.kill();
console.log(`# ${failed === 0 ? 'all passed' : `${failed} failed`} in ${((Date.now() - started) / 1000).toFixed(0)} s`);
process.exit(failed === 0 ? 0 : 1);
