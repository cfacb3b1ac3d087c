// The adapter over WebHID: the one granted before is taken on load,
// "Connect adapter" asks for it by its ids, and the browser's connect and
// disconnect events are the windows' arrival and unplug. A tab takes the
// adapter's Web Lock before it opens it, so two tabs of the page never
// share one adapter; a tab that finds it held waits for it.

import { $ } from './layout.js';
import { adapterLockName, isAdapter, takeLock } from './hid.js';

// Whether the browser runs on Linux (not Android), where a refused open is
// the hidraw node's access rights.
function onLinux() {
  const platform = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || '';
  return /linux/i.test(platform) && !/android/i.test(navigator.userAgent);
}

// ui: the page's view, told whether any adapter was granted yet.
export function startWebHid({ core, constants, transport, ui }) {
  const hid = navigator.hid;
  const filter = { vendorId: constants.adapter.vendorId, productId: constants.adapter.productId };
  const arrival = (handle) => core.call('q_arrival', ['number'], [handle]);
  let heldHandle = 0;
  // The adapter another tab holds, and the wait for its lock.
  let waiting = null;

  async function openUnderLock(device, lock) {
    try {
      return await transport.open(device, lock);
    } catch (error) {
      lock.release();
      console.warn('The adapter could not be opened:', error);
      return 0;
    }
  }

  async function takeAdapter(device) {
    if (heldHandle) {
      // Another adapter: the one held is checked again, the new one left alone.
      await arrival(constants.arrival.notOpened);
      return;
    }
    const lock = await takeLock(adapterLockName(device), { ifAvailable: true });
    if (!lock) {
      // Another tab holds it: the module hears of it unopened, says so and
      // asks for the wait (adapterRetry).
      if (waiting && waiting.device === device) return;
      stopWaiting();
      waiting = { device, handle: transport.register(device), controller: null };
      await arrival(waiting.handle);
      return;
    }
    const handle = await openUnderLock(device, lock);
    if (!handle) {
      await arrival(onLinux() ? constants.arrival.noPermission : constants.arrival.openRefused);
      return;
    }
    heldHandle = handle;
    await arrival(heldHandle);
  }

  function stopWaiting() {
    if (!waiting) return;
    if (waiting.controller) waiting.controller.abort();
    if (transport.links.has(waiting.handle)) transport.lose(waiting.handle);
    waiting = null;
  }

  // The module's retry of an adapter in use: here a wait for its lock, then
  // the adapter opened and handed in.
  async function waitForAdapter(run) {
    if (!run) {
      stopWaiting();
      return;
    }
    if (!waiting || waiting.controller) return;
    const current = waiting;
    current.controller = new AbortController();
    const lock = await takeLock(adapterLockName(current.device), { signal: current.controller.signal });
    if (!lock) return;
    if (waiting !== current) {
      lock.release();
      return;
    }
    transport.lose(current.handle);
    waiting = null;
    core.enqueue(async () => {
      const handle = await openUnderLock(current.device, lock);
      if (!handle) {
        await arrival(onLinux() ? constants.arrival.noPermission : constants.arrival.openRefused);
        return;
      }
      heldHandle = handle;
      await core.call('q_retry_adapter', ['number'], [handle]);
    });
  }

  $('#connect').hidden = false;
  $('#connect').addEventListener('click', async () => {
    let devices = [];
    try {
      devices = await hid.requestDevice({ filters: [filter] });
    } catch (error) {
      // A chooser closed without a choice is no error.
      if (error.name !== 'NotFoundError' && error.name !== 'AbortError') console.warn(error);
    }
    const device = devices.find((d) => isAdapter(d, filter));
    if (!device) return;
    ui.adapterGranted();
    core.enqueue(() => takeAdapter(device));
  });
  hid.addEventListener('connect', (event) => {
    if (isAdapter(event.device, filter)) core.enqueue(() => takeAdapter(event.device));
  });
  hid.addEventListener('disconnect', (event) => {
    if (!isAdapter(event.device, filter)) return;
    const handle = transport.handleOf(event.device);
    if (!handle) return;
    // A transfer waiting for this adapter fails at once; the unplug follows it.
    if (waiting && waiting.handle === handle) stopWaiting();
    else transport.lose(handle);
    if (handle === heldHandle) heldHandle = 0;
    core.enqueue(() => core.call('q_unplug'));
  });
  // An adapter granted before is taken again on load; with none granted
  // yet, the page says how to grant one.
  core.enqueue(async () => {
    const devices = (await hid.getDevices()).filter((d) => isAdapter(d, filter));
    if (devices.length === 0) {
      ui.noAdapterGranted();
      return;
    }
    ui.adapterGranted();
    await takeAdapter(devices[0]);
  });
  return { waitForAdapter };
}

// A browser without WebHID, or a page not opened over https: why, which
// browsers work, and the simulation to try instead. phone: the screen is a
// phone's or a tablet's, whose browsers have no WebHID at all.
export function explainMissingWebHid({ phone = false } = {}) {
  const notice = $('#notice');
  const secure = window.isSecureContext;
  notice.hidden = false;
  notice.innerHTML = '';
  const text = document.createElement('p');
  if (phone) {
    text.textContent = 'Phones and tablets have no WebHID, so this page cannot talk to the USB adapter here. Quorvel works in Chrome, Edge, Opera and Brave on Windows, macOS, Linux and ChromeOS computers. The simulated adapter works here too.';
  } else {
    text.textContent = secure
      ? 'This browser cannot talk to the USB adapter: it has no WebHID. Quorvel works in Chrome, Edge, Opera and Brave on Windows, macOS, Linux and ChromeOS.'
      : 'This page can talk to the USB adapter only when it is opened over https (or from localhost). Quorvel works in Chrome, Edge, Opera and Brave on Windows, macOS, Linux and ChromeOS.';
  }
  const link = document.createElement('p');
  link.innerHTML = 'You can still try everything on a simulated adapter: <a href="?simulate=standard">QX-MD</a> or <a href="?simulate=pro">QX-MD Pro</a>.';
  notice.append(text, link);
}
