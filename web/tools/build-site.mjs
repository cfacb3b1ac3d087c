// Puts the site together: the page's files, the module and the exported
// artwork, and a service worker that keeps what the page needs for offline
// use (all but the install icons, which the browser fetches itself when the
// app is installed).
//   node build-site.mjs [--test] SITE_DIR MODULE_DIR
// The artwork is already in SITE_DIR/assets (quorvel-web-export). --test
// builds the tests' site: MODULE_DIR holds the tests' build of the module,
// and the page starts from web/test/page/app-test.js, which hands the
// browser tests the page's parts, instead of app.js.
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
const test = args[0] === '--test';
const [site, moduleDir] = test ? args.slice(1) : args;
if (!site || !moduleDir) {
  console.error('usage: node build-site.mjs [--test] SITE_DIR MODULE_DIR');
  process.exit(2);
}
const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const page = join(web, 'page');
mkdirSync(site, { recursive: true });
// The page's modules (the service worker is written below) and the rest.
const entry = test ? 'app-test.js' : 'app.js';
const modules = readdirSync(page).filter((name) => name.endsWith('.js') && name !== 'sw.js' && name !== 'app.js');
for (const name of [...modules, 'style.css', 'manifest.webmanifest']) {
  copyFileSync(join(page, name), join(site, name));
}
// The modules the page imports only when asked (the QR code), which the
// first visit does not fetch ahead: neither the page nor the service worker
// (which keeps them once they are first fetched).
const onDemand = new Set(['qr.js', 'lean-qr.js']);
// The page's one runtime library, shipped as its package has it, with its
// licence (npm ci in web/ installs it).
const leanQr = join(web, 'node_modules/lean-qr');
copyFileSync(join(leanQr, 'index.mjs'), join(site, 'lean-qr.js'));
copyFileSync(join(leanQr, 'LICENSE'), join(site, 'lean-qr.LICENSE.txt'));
copyFileSync(test ? join(web, 'test/page/app-test.js') : join(page, 'app.js'), join(site, entry));
// The entry, and every module it imports fetched at once rather than one
// import after another.
let html = readFileSync(join(page, 'index.html'), 'utf8');
const script = '<script type="module" src="app.js"></script>';
const preload = '<link rel="modulepreload" href="quorvel.js">';
if (!html.includes(script) || !html.includes(preload)) throw new Error(`index.html lacks ${script} or ${preload}`);
html = html.replace(script, `<script type="module" src="${entry}"></script>`)
  .replace(preload, ['quorvel.js', ...modules.filter((name) => !onDemand.has(name))].map((name) => `<link rel="modulepreload" href="${name}">`).join('\n'));
writeFileSync(join(site, 'index.html'), html);
for (const name of ['quorvel.js', 'quorvel.wasm']) copyFileSync(join(moduleDir, name), join(site, name));

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}
const listed = files(site).map((path) => relative(site, path)).filter((name) => name !== 'sw.js').sort();
const hash = createHash('sha256');
for (const name of listed) hash.update(name).update(readFileSync(join(site, name)));
const kept = listed.filter((name) => !/^assets\/icon-/.test(name) && !onDemand.has(name) && !name.endsWith('.LICENSE.txt'));
const worker = readFileSync(join(page, 'sw.js'), 'utf8')
  .replace('__VERSION__', hash.digest('hex').slice(0, 16))
  .replace('__FILES__', JSON.stringify(['./', ...kept.filter((name) => name !== 'index.html')]))
  .replace('__LATER__', JSON.stringify([...onDemand]));
writeFileSync(join(site, 'sw.js'), worker);
console.log(`site: ${site} (${listed.length + 1} files)`);
