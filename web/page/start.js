// The page: the three windows drawn from the layout the desktop program
// exported, and the module that runs everything the windows do. The module
// decides; the page draws what it is told, queues the handlers one at a
// time and moves files and reports. Every number the page and the module
// share, and every number of the protocol, comes from the module
// (q_constants).

import QuorvelModule from './quorvel.js';
import { startWebHid, explainMissingWebHid } from './adapter.js';
import { Files } from './files.js';
import { HidTransport } from './hid.js';
import { History } from './history.js';
import { startJournal } from './journal-store.js';
import { keyByteText, wireKeySetting } from './key.js';
import { $, fitToScreen, Windows } from './layout.js';
import { Core } from './queue.js';
import { Recovery } from './recovery.js';
import { Share, linkedCode } from './share.js';
import { Simulation, simulatedServoAsked } from './simulation.js';
import { Ui } from './ui.js';
import { wireButtons } from './buttons.js';

// Lets the page paint between two packets of an upgrade.
function yieldToPage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

// expose(page): handed the page's parts once they are wired, before any
// adapter is taken; the tests' build of the page passes one.
export async function startPage({ expose = null } = {}) {
  const query = new URLSearchParams(location.search);
  // The module calls back into these once it runs; they are set before.
  let ui = null;
  let journal = null;
  let recovery = null;
  let share = null;
  const [layout, module] = await Promise.all([
    fetch('assets/layout.json').then((response) => response.json()),
    QuorvelModule({
      ui: (command) => {
        if (command.ui === 'offerRecovery') recovery.offer(command);
        else if (command.ui === 'comparison') share.showComparison(command);
        else ui.run(command);
      },
      message: (text) => ui.showMessage(text),
      yieldToPage,
      keyByteText,
      journalKeep: (id, document) => journal.keep(id, document),
    }),
  ]);
  const core = new Core(module);
  const constants = JSON.parse(core.text('q_constants'));
  const transport = new HidTransport(constants.report);
  module.hid = transport;
  const windows = new Windows(layout, constants.editors, $('#stage'));
  const files = new Files(core, constants);
  const servo = simulatedServoAsked(query, constants.simulation.servos);
  const simulation = servo !== constants.simulation.servos.none ? new Simulation({ core, constants, servo }) : null;
  const tables = JSON.parse(core.text('q_tables'));
  let webHid = null;
  ui = new Ui({
    windows, core, constants, texts: tables.texts,
    onSimulatedPlug: (plugged) => simulation.plugged(plugged),
    onAdapterRetry: (run) => { if (webHid) webHid.waitForAdapter(run); },
  });
  // The journal is back in the module before any adapter is taken (its
  // last upgrade decides whether recovery is offered); the simulated
  // adapter's stays in memory.
  core.enqueue(() => startJournal({ core, persistent: !simulation }).then((store) => { journal = store; }));
  recovery = new Recovery({ core, files });

  // Each slider is named by its caption in the editor, as the core's table of
  // settings gives it.
  for (const [editor, fields] of [[constants.editors.standard, tables.standard], [constants.editors.pro, tables.pro]]) {
    windows.fields(editor).forEach((f, i) => f.slider.setAttribute('aria-label', fields[i].caption));
  }
  windows.show('TForm3');
  fitToScreen($('#stage'), $('#simulation'), $('#notice'));
  document.body.classList.add('ready');
  // When the start view is on screen (its artwork decoded and a frame drawn).
  windows.window('TForm3').querySelector('.background').decode().catch(() => {}).then(() => {
    requestAnimationFrame(() => setTimeout(() => performance.mark('quorvel-start-view')));
  });
  wireButtons({ windows, core, constants, files, ui });
  wireKeySetting(core);
  new History({ core }).wire();
  recovery.wire();
  share = new Share({ core, windows, constants });
  share.wire();
  if (expose) expose({ core, transport });
  if (simulation) {
    simulation.start();
  } else if ('hid' in navigator) {
    webHid = startWebHid({ core, constants, transport, ui });
  } else {
    // A small screen or a touch screen without WebHID: a phone or a tablet.
    explainMissingWebHid({ phone: matchMedia('(pointer: coarse), (max-width: 700px)').matches });
  }
  // A link with a set-up code: its editor opens with it, after the journal
  // is back and the adapter is sought.
  const code = linkedCode();
  if (code !== null) share.openLinked(code);
  if ('serviceWorker' in navigator && !query.has('nosw')) {
    navigator.serviceWorker.register('sw.js').catch(() => { /* the page works without */ });
  }
}
