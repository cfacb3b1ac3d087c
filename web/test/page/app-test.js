// The page as the tests' build of the site starts it (build-site.mjs --test
// puts it in place of app.js): the same page, and window.quorvel for the
// browser tests, the WebHID double and the benchmarks to reach the module,
// the queue and the transport through.
import { startPage } from './start.js';

startPage({
  expose: ({ core, transport }) => {
    window.quorvel = {
      core: core.module,
      enqueue: (fn) => core.enqueue(fn),
      call: (...args) => core.call(...args),
      text: (...args) => core.text(...args),
      idle: () => core.idle(),
      transport,
    };
  },
});
