// Puts the site together: the page's files, the module and the exported
// artwork, and a service worker that keeps every one of them for offline use.
//   node build-site.mjs SITE_DIR MODULE_DIR
// The artwork is already in SITE_DIR/assets (quorvel-web-export).
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const [site, moduleDir] = process.argv.slice(2);
if (!site || !moduleDir) {
  console.error('usage: node build-site.mjs SITE_DIR MODULE_DIR');
  process.exit(2);
}
const page = join(dirname(fileURLToPath(import.meta.url)), '..', 'page');
mkdirSync(site, { recursive: true });
for (const name of ['index.html', 'style.css', 'app.js', 'hid.js', 'manifest.webmanifest']) {
  copyFileSync(join(page, name), join(site, name));
}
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
const worker = readFileSync(join(page, 'sw.js'), 'utf8')
  .replace('__VERSION__', hash.digest('hex').slice(0, 16))
  .replace('__FILES__', JSON.stringify(['./', ...listed.filter((name) => name !== 'index.html')]));
writeFileSync(join(site, 'sw.js'), worker);
console.log(`site: ${site} (${listed.length + 1} files)`);
