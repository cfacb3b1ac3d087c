// The adapter over WebHID: the one granted before is taken on load,
// "Connect adapter" asks for it by its ids, and the browser's connect and
// disconnect events are the windows' arrival and unplug.

import { $ } from './layout.js';
import { isAdapter } from './hid.js';

export function startWebHid({ core, constants, transport }) {
  const hid = navigator.hid;
  const filter = { vendorId: constants.adapter.vendorId, productId: constants.adapter.productId };
  const arrival = (handle) => core.call('q_arrival', ['number'], [handle]);
  let heldHandle = 0;

  async function takeAdapter(device) {
    if (heldHandle) {
      // Another adapter: the one held is checked again, the new one left alone.
      await arrival(constants.arrival.notOpened);
      return;
    }
    try {
      heldHandle = await transport.open(device);
    } catch (error) {
      console.warn('The adapter could not be opened:', error);
      await arrival(constants.arrival.notOpened);
      return;
    }
    await arrival(heldHandle);
  }

  $('#connect').hidden = false;
  $('#connect').addEventListener('click', async () => {
    let devices = [];
    try {
      devices = await hid.requestDevice({ filters: [filter] });
    } catch (error) {
      console.warn(error);
    }
    const device = devices.find((d) => isAdapter(d, filter));
    if (device) core.enqueue(() => takeAdapter(device));
  });
  hid.addEventListener('connect', (event) => {
    if (isAdapter(event.device, filter)) core.enqueue(() => takeAdapter(event.device));
  });
  hid.addEventListener('disconnect', (event) => {
    if (!isAdapter(event.device, filter)) return;
    const handle = transport.handleOf(event.device);
    if (!handle) return;
    // A transfer waiting for this adapter fails at once; the unplug follows it.
    transport.lose(handle);
    if (handle === heldHandle) heldHandle = 0;
    core.enqueue(() => core.call('q_unplug'));
  });
  // An adapter granted before is taken again on load.
  core.enqueue(async () => {
    const devices = (await hid.getDevices()).filter((d) => isAdapter(d, filter));
    if (devices.length > 0) await takeAdapter(devices[0]);
  });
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
