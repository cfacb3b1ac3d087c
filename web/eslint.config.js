// ESLint over web/: the page's modules and service worker, the tests, the
// build tools and the benchmarks. The recommended rules, no-undef among
// them, with the globals of where each file runs.
//   npm ci && npx eslint .        (scripts/test-web.sh runs it)
import js from '@eslint/js';
import globals from 'globals';

// Numbers of the protocol the page must take from the module (q_constants),
// as decimal or hexadecimal literals.
const protocolNumbers = [
  [0x0471, 'the adapter\'s vendor id'], [0x13aa, 'the adapter\'s product id'],
  [700, 'the poll interval'], [95, 'the parameter block\'s size'],
].map(([value, what]) => ({
  selector: `Literal[raw=/^(${value}|0x0*${value.toString(16)})$/i]`,
  message: `${what} comes from the module (q_constants), not from the page`,
}));

export default [
  js.configs.recommended,
  {
    files: ['page/**/*.js', 'test/page/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
  },
  {
    files: ['page/**/*.js'],
    rules: { 'no-restricted-syntax': ['error', ...protocolNumbers] },
  },
  {
    // build-site.mjs puts the site's files in place of __FILES__ and __LATER__.
    files: ['page/sw.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.serviceworker, __FILES__: 'readonly', __LATER__: 'readonly' } },
  },
  {
    // Installed into the page before its scripts run.
    files: ['test/browser/webhid-double.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    // Node programs that also hand functions to the browser to run there.
    files: ['test/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['tools/**/*.mjs', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
  {
    // Hands functions to the browser to run there, as the tests do.
    files: ['tools/page-screenshots.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
