// What the browser tests share: the built sites served on localhost (the
// tests' build, which hands the tests the page's parts as window.quorvel,
// and the shipped one), one headless Chromium (Debian's), a fresh page per
// test, and the desktop's reference results (quorvel-web-export --reference).
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { serve } from '../../tools/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../..');
export const siteDir = process.env.QUORVEL_WEB_TEST_SITE || join(root, 'build-web/test-site');
export const shippedSiteDir = process.env.QUORVEL_WEB_SITE || join(root, 'build-web/site');
export const referenceDir = process.env.QUORVEL_WEB_REFERENCE || join(root, 'build-web/reference');
// quorvel-cli of the desktop build the site was built with.
export const cliPath = join(process.env.QUORVEL_WEB_DESKTOP_BUILD || join(root, 'build-web/desktop'), 'src/cli/quorvel-cli');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const doubleScript = readFileSync(join(here, 'webhid-double.js'), 'utf8');

export const reference = existsSync(join(referenceDir, 'reference.json'))
  ? JSON.parse(readFileSync(join(referenceDir, 'reference.json'), 'utf8')) : null;
export const layout = JSON.parse(readFileSync(join(siteDir, 'assets/layout.json'), 'utf8'));

let browser = null;
let server = null;
let shippedServer = null;
// Why the browser tests cannot run here, or null.
export let skipReason = null;
try {
  browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
  server = await serve(siteDir, 0);
  shippedServer = await serve(shippedSiteDir, 0);
} catch (error) {
  skipReason = `Chromium cannot start here (${String(error.message).split('\n')[0]})`;
  console.log(`# browser tests skipped: ${skipReason}`);
}
export const origin = server ? `http://127.0.0.1:${server.address().port}` : '';
const shippedOrigin = shippedServer ? `http://127.0.0.1:${shippedServer.address().port}` : '';

export async function shutdown() {
  if (browser) await browser.close();
  if (server) server.close();
  if (shippedServer) shippedServer.close();
}

// A new page (own context, so no service worker or storage carries over).
// double: install the WebHID double with this configuration before the page
// loads. noHid: a browser without WebHID.
// savePicker: a File System Access save picker that keeps what is written
// in window.savedBytes. shipped: the shipped site instead of the tests' build.
// context: open the page as another tab of that page's browser context
// (shared Web Locks and storage). platform: the system the browser says it
// runs on. viewport: the screen's size; phone: a touch screen as phones have.
// init: a function run in the page before its scripts.
export async function openPage(query = '', {
  double = null, noHid = false, nosw = true, savePicker = false, shipped = false, context: shared = null,
  platform = null, viewport = { width: 1300, height: 820 }, phone = false, init = null,
} = {}) {
  const context = shared
    || await browser.newContext({ viewport, acceptDownloads: true, isMobile: phone, hasTouch: phone });
  const page = await context.newPage();
  page.errors = [];
  page.requests = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('request', (request) => page.requests.push(request.url()));
  // The File System Access picker would open a native dialog; downloads are tested.
  if (savePicker) {
    await page.addInitScript(() => {
      window.showSaveFilePicker = async (options) => {
        window.saveOptions = options;
        return {
          createWritable: async () => ({
            write: async (blob) => { window.savedBytes = Array.from(new Uint8Array(await blob.arrayBuffer())); },
            close: async () => {},
          }),
        };
      };
    });
  } else {
    await page.addInitScript(() => { delete window.showSaveFilePicker; });
  }
  if (double) {
    await page.addInitScript((config) => { window.hidDoubleConfig = config; }, double);
    await page.addInitScript(doubleScript);
  }
  if (noHid) await page.addInitScript(() => { delete Navigator.prototype.hid; });
  if (platform) {
    await page.addInitScript((name) => {
      Object.defineProperty(Navigator.prototype, 'platform', { configurable: true, get: () => name });
      Object.defineProperty(Navigator.prototype, 'userAgentData', { configurable: true, get: () => undefined });
    }, platform);
  }
  if (init) await page.addInitScript(init);
  const separator = query ? '&' : '?';
  await page.goto(`${shipped ? shippedOrigin : origin}/${query}${nosw ? `${separator}nosw` : ''}`);
  await page.waitForFunction(() => document.body.classList.contains('ready'));
  return page;
}

// A first visit of the shipped site in a new browser, until its service
// worker keeps the site for offline use: every file the page and the worker
// fetched, once each, with what a host sends for it (gzip -9, or the file as
// it is when that is smaller). viewport and deviceScaleFactor: the screen's.
export async function firstVisit({ viewport = { width: 1300, height: 820 }, deviceScaleFactor = 1 } = {}) {
  const names = new Set();
  const visitServer = await serve(shippedSiteDir, 0, '127.0.0.1', (name) => names.add(name));
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  try {
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${visitServer.address().port}/`);
    await page.waitForFunction(() => document.body.classList.contains('ready'));
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      await Promise.all([...document.images].map((image) => image.decode().catch(() => {})));
    });
  } finally {
    await context.close();
    visitServer.close();
  }
  return [...names].sort().map((name) => {
    const bytes = readFileSync(join(shippedSiteDir, name));
    return { name, sent: Math.min(bytes.length, gzipSync(bytes, { level: 9 }).length) };
  });
}

// How much the windows are scaled to fit the screen.
export async function windowScale(page) {
  return page.evaluate(() => {
    const win = document.querySelector('.window:not([hidden])');
    return win.getBoundingClientRect().width / win.offsetWidth;
  });
}

// Waits for the message box and closes it with OK; returns its text.
export async function message(page, timeout = 15000) {
  await page.locator('#modal').waitFor({ state: 'visible', timeout });
  const text = await page.locator('#messageText').textContent();
  await page.click('#messageOk');
  return text;
}

// Waits until every queued handler has run.
export async function idle(page) {
  await page.evaluate(() => window.quorvel.idle());
}

// Until the poll has identified the servo (its picture is shown).
export async function servoIdentified(page, pro) {
  await page.waitForFunction((model) => window.quorvel && window.quorvel.core._q_servo_model() === model,
    pro ? 2 : 1, { timeout: 10000 });
}

// Opens the editor of the model from the start window.
export async function openEditor(page, pro) {
  await servoIdentified(page, pro);
  await page.click(pro ? '#TForm3 [data-name=imgSTPro]' : '#TForm3 [data-name=imgST]');
  await page.locator(pro ? '#TForm2' : '#TForm1').waitFor({ state: 'visible' });
}

const fieldsOf = (pro) => layout.windows.find((w) => w.class === (pro ? 'TForm2' : 'TForm1')).fields;

export async function sliderValues(page, pro) {
  const win = pro ? 'TForm2' : 'TForm1';
  return page.evaluate(({ win, names }) => names.map((name) =>
    Number(document.querySelector(`#${win} [data-name="${name}"]`).value)), { win, names: fieldsOf(pro).map((f) => f.slider) });
}

export async function labelTexts(page, pro) {
  const win = pro ? 'TForm2' : 'TForm1';
  return page.evaluate(({ win, names }) => names.map((name) =>
    document.querySelector(`#${win} [data-name="${name}"]`).textContent), { win, names: fieldsOf(pro).map((f) => f.label) });
}

// Moves the sliders as a user would (each fires its input event).
export async function setSliders(page, pro, values) {
  const win = pro ? 'TForm2' : 'TForm1';
  await page.evaluate(({ win, names, values }) => {
    names.forEach((name, i) => {
      const slider = document.querySelector(`#${win} [data-name="${name}"]`);
      slider.value = values[i];
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }, { win, names: fieldsOf(pro).map((f) => f.slider), values });
}

// The simulated servo's memory (rig 0: the page's own, 1: the double's).
export async function servoMemory(page, rig = 0) {
  return page.evaluate((r) => window.quorvel.text('q_sim_memory', r), rig);
}

export async function servoFirmware(page, rig = 0) {
  return JSON.parse(await page.evaluate((r) => window.quorvel.text('q_sim_firmware', r), rig));
}

// Starts an upgrade and answers the file picker with `file`.
export async function upgrade(page, pro, file) {
  const chooser = page.waitForEvent('filechooser');
  await page.click(pro ? '#TForm2 [data-name=btnFirmUpgrade]' : '#TForm1 [data-name=btnUPF]');
  await (await chooser).setFiles(file);
}
