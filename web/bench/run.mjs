// The web page's benchmarks, on the built sites (scripts/build-web.sh --test)
// in headless Chromium (Debian's):
//   1. the shipped page's WebAssembly and JavaScript, compressed (gzip -9 and
//      brotli); and the first visit in all (every file the page and its
//      service worker fetch, gzip -9): what a browser transfers; goal at most
//      300 KB;
//   2. from navigation to the start view drawn (the tests' build, which
//      differs only by the tests' exports); goal under 1 s;
//   3. the upgrade of a 60 KiB image through the WebHID double answering each
//      report after 1 ms; goal at most 1.1 x (reports x 1 ms + the protocol's
//      5 ms pause), as bench/upload/upload_bench.cpp measures the desktop;
//      ratio_to_link divides by the double's actual answer times instead.
//   node web/bench/run.mjs [--runs N]
import { createCipheriv } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { firstVisit, openPage, openEditor, message, shippedSiteDir, shutdown, skipReason } from '../test/browser/harness.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 7;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// 1. Transfer size.
let gzipTotal = 0;
let brotliTotal = 0;
console.log('transfer size (bytes)        raw     gzip -9    brotli');
const pageModules = readdirSync(shippedSiteDir).filter((name) => name.endsWith('.js') && name !== 'quorvel.js').sort();
for (const name of ['quorvel.wasm', 'quorvel.js', ...pageModules]) {
  const bytes = readFileSync(join(shippedSiteDir, name));
  const gzip = gzipSync(bytes, { level: 9 }).length;
  const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  gzipTotal += gzip;
  brotliTotal += brotli;
  console.log(`  ${name.padEnd(22)} ${String(bytes.length).padStart(8)} ${String(gzip).padStart(10)} ${String(brotli).padStart(9)}`);
}
console.log(`  ${'wasm + JavaScript'.padEnd(22)} ${''.padStart(8)} ${String(gzipTotal).padStart(10)} ${String(brotliTotal).padStart(9)}  (goal <= 300 KB)`);

if (skipReason) {
  console.log(`browser benchmarks skipped: ${skipReason}`);
  process.exit(0);
}

const visit = await firstVisit();
console.log(`first visit, every file the page and its service worker fetch: ${visit.length} files, ` +
  `${visit.reduce((sum, f) => sum + f.sent, 0)} bytes gzip -9 (goal <= 300 KB)`);

// 2. Navigation to the start view drawn.
const startTimes = [];
for (let i = 0; i < runs; i++) {
  const page = await openPage('?simulate=standard');
  const t = await page.evaluate(async () => {
    while (performance.getEntriesByName('quorvel-start-view').length === 0) {
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return performance.getEntriesByName('quorvel-start-view')[0].startTime;
  });
  startTimes.push(t);
  await page.context().close();
}
console.log(`navigation to start view drawn: median ${median(startTimes).toFixed(0)} ms over ${runs} runs` +
  ` (min ${Math.min(...startTimes).toFixed(0)}, max ${Math.max(...startTimes).toFixed(0)}; goal < 1000 ms)`);

// 3. The upgrade of a 60 KiB image over the WebHID double.
function hex2(value) { return value.toString(16).toUpperCase().padStart(2, '0'); }
function imageText() {
  let text = '@0100QX-MDXXX firmware 1.0\n';
  for (let address = 0; address < 60 * 1024; address += 16) {
    const bytes = [16, address >> 8, address & 0xff, 0];
    for (let i = 0; i < 16; i++) bytes.push((address + i * 7) & 0xff);
    const sum = bytes.reduce((a, b) => a + b, 0);
    bytes.push((0x100 - (sum & 0xff)) & 0xff);
    text += `:${bytes.map(hex2).join('')}\n`;
  }
  return `${text}:00000001FF\n`;
}
// The firmware container: the length block alone, then the text in CBC
// with a zero vector, both under the built-in key.
function seal(text, keyByte = 0xa7) {
  const key = Buffer.alloc(16, keyByte);
  const header = Buffer.alloc(16, 0x78);
  header.writeInt32LE(text.length, 0);
  const ecb = createCipheriv('aes-128-ecb', key, null).setAutoPadding(false);
  const body = Buffer.alloc(Math.ceil(text.length / 16) * 16);
  Buffer.from(text, 'latin1').copy(body);
  const cbc = createCipheriv('aes-128-cbc', key, Buffer.alloc(16)).setAutoPadding(false);
  return Buffer.concat([ecb.update(header), ecb.final(), cbc.update(body), cbc.final()]);
}
const file = join(mkdtempSync(join(tmpdir(), 'quorvel-bench-')), 'sixty.sfw');
writeFileSync(file, seal(imageText()));

const ratios = [];
for (let i = 0; i < Math.min(runs, 3); i++) {
  const page = await openPage('', { double: { servo: 1, answerDelayMs: 1 } });
  await openEditor(page, false);
  await page.evaluate(() => { window.hidDouble.trace = []; });
  const chooser = page.waitForEvent('filechooser');
  await page.click('#TForm1 [data-name=btnUPF]');
  await (await chooser).setFiles(file);
  const text = await message(page, 120000);
  if (text !== 'Sucess Update！') throw new Error(`the upgrade ended with "${text}"`);
  const trace = await page.evaluate(() => window.hidDouble.trace);
  await page.context().close();
  // The file dialog is the user's time: measured are the hello's exchange and
  // everything from the mask request to the exit's answer.
  const hello = trace.findIndex((e) => e.kind === 'send' && e.command === 0x80);
  const mask = trace.findIndex((e) => e.kind === 'send' && e.command === 0x81);
  const last = trace.length - 1;
  const helloTime = trace[hello + 1].t - trace[hello].t;
  const wall = helloTime + 5 + (trace[last].t - trace[mask].t);
  const reports = trace.filter((e) => e.kind === 'send').length;
  const ideal = reports * 1 + 5;
  // On a busy machine the double itself answers late; ratio_to_link charges
  // the page only for the time between an answer and the next request.
  let link = 5;
  for (let j = 1; j < trace.length; j++) {
    if (trace[j - 1].kind === 'send' && trace[j].kind === 'answer') link += trace[j].t - trace[j - 1].t;
  }
  ratios.push(wall / ideal);
  console.log(`upgrade of 60 KiB: ${reports} reports in ${wall.toFixed(0)} ms; ideal ${ideal} ms; ` +
    `ratio ${(wall / ideal).toFixed(3)}; ratio_to_link ${(wall / link).toFixed(3)}`);
}
console.log(`upgrade ratio: median ${median(ratios).toFixed(3)} (goal <= 1.1)`);
await shutdown();
