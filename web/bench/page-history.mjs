// The page's History of 1,000 entries: from the click on "History…" to the
// list drawn (the next frame), in headless Chromium on the tests' build
// (scripts/build-web.sh --test). The entries are one Write's entry of the
// simulated servo, copied under 1,000 times and ids, given to the module as
// the browser's storage gives them back at start-up. Goal: under 200 ms.
//   node web/bench/page-history.mjs [--runs N] [--entries N]
import { message, openEditor, openPage, shutdown, skipReason } from '../test/browser/harness.mjs';

const option = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback;
const runs = option('--runs', 7);
const count = option('--entries', 1000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

if (skipReason) {
  console.log(`page history benchmark skipped: ${skipReason}`);
  process.exit(0);
}

const page = await openPage('?simulate=standard');
await openEditor(page, false);
await page.click('#TForm1 [data-name=btnWrite]');
await message(page);
const rows = await page.evaluate((n) => {
  const [entry] = JSON.parse(window.quorvel.text('q_history_export')).entries;
  const two = (v, width = 2) => String(v).padStart(width, '0');
  const start = Date.UTC(2026, 0, 1);
  for (let i = 0; i < n - 1; i++) {
    const t = new Date(start + i * 61001);
    const id = `${t.getUTCFullYear()}${two(t.getUTCMonth() + 1)}${two(t.getUTCDate())}-${two(t.getUTCHours())}`
      + `${two(t.getUTCMinutes())}${two(t.getUTCSeconds())}-${two(t.getUTCMilliseconds(), 3)}`;
    const copy = { ...entry, id, time: t.toISOString(), local_time: t.toISOString().replace('Z', '+00:00') };
    const core = window.quorvel.core;
    const text = JSON.stringify(copy);
    const size = core.lengthBytesUTF8(text) + 1;
    const [k, d] = [core._malloc(id.length + 1), core._malloc(size)];
    core.stringToUTF8(id, k, id.length + 1);
    core.stringToUTF8(text, d, size);
    core._q_journal_load(k, d);
    core._free(k);
    core._free(d);
  }
  return JSON.parse(window.quorvel.text('q_history')).rows.length;
}, count);
if (rows !== count) throw new Error(`the History lists ${rows} entries, not ${count}`);

const times = [];
for (let i = 0; i < runs; i++) {
  times.push(await page.evaluate(() => new Promise((resolve) => {
    const started = performance.now();
    document.getElementById('history').click();
    // Drawn once the frame after the click has been painted.
    requestAnimationFrame(() => setTimeout(() => {
      const took = performance.now() - started;
      document.getElementById('historyDialog').close();
      resolve(took);
    }));
  })));
}
// Every entry is there once the list is scrolled to its end.
const listed = await page.evaluate(async () => {
  document.getElementById('history').click();
  const list = document.getElementById('historyList');
  for (let shown = -1; shown !== list.querySelectorAll(':scope > li[data-id]').length;) {
    shown = list.querySelectorAll(':scope > li[data-id]').length;
    list.scrollTop = list.scrollHeight;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
  }
  document.getElementById('historyDialog').close();
  return list.querySelectorAll(':scope > li[data-id]').length;
});
if (listed !== count) throw new Error(`scrolling the History shows ${listed} entries, not ${count}`);
console.log(`History of ${count} entries opened: median ${median(times).toFixed(0)} ms over ${runs} runs`
  + ` (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}; goal < 200 ms)`);
await page.context().close();
await shutdown();
