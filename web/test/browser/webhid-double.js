// A WebHID double with WebHID's own interface (navigator.hid with
// getDevices, requestDevice and connect/disconnect events; devices with
// open, close, sendReport and inputreport events), backed by the simulated
// adapter inside the page's module (its second rig), so the page's WebHID
// code runs unchanged. Installed by the tests before the page's scripts;
// window.hidDouble steers it. config.openRefused: open() rejects as
// Chromium's does for a device node without access rights.
(() => {
  const config = Object.assign({ servo: 1, answerDelayMs: 1, granted: true, openRefused: false },
    window.hidDoubleConfig || {});
  const RIG = 1;
  let started = false;

  function core() {
    const module = window.quorvel && window.quorvel.core;
    if (!module) throw new DOMException('The device is not ready.', 'InvalidStateError');
    if (!started) {
      module._q_sim_start(RIG, config.servo);
      started = true;
    }
    return module;
  }

  // Fires fn once `ms` have passed since the call, as a device that takes
  // that long would: a task of its own that waits out what is left of the
  // time (timers are too coarse and clamp when nested).
  const due = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const next = due.shift();
    while (performance.now() < next.at) { /* the device is busy */ }
    next.fn();
  };
  function after(ms, fn) {
    due.push({ at: performance.now() + ms, fn });
    channel.port2.postMessage(0);
  }

  class HIDDeviceDouble extends EventTarget {
    constructor() {
      super();
      this.vendorId = 0x0471;
      this.productId = 0x13aa;
      this.productName = 'Simulated programming adapter';
      this.collections = [{ usagePage: 0xff00, usage: 1, inputReports: [{ reportId: 4 }], outputReports: [{ reportId: 4 }] }];
      this.opened = false;
      this.gone = false;
      this.oninputreport = null;
    }
    async open() {
      if (this.gone || config.openRefused) throw new DOMException('Failed to open the device.', 'NotAllowedError');
      this.opened = true;
      hidDouble.opens++;
    }
    async close() { this.opened = false; }
    async sendReport(reportId, data) {
      if (!this.opened || this.gone) throw new DOMException('The device must be opened first.', 'InvalidStateError');
      if (hidDouble.failSends > 0) {
        hidDouble.failSends--;
        throw new DOMException('Failed to write the report.', 'NotAllowedError');
      }
      const bytes = new Uint8Array(data.buffer ? data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) : data);
      const module = core();
      const pointer = module._malloc(64);
      module.HEAPU8.fill(0, pointer, pointer + 64);
      module.HEAPU8[pointer] = reportId;
      module.HEAPU8.set(bytes.subarray(0, 63), pointer + 1);
      hidDouble.sent++;
      if (hidDouble.trace) hidDouble.trace.push({ kind: 'send', command: bytes[0], t: performance.now() });
      const taken = module._q_sim_write(RIG, pointer);
      const count = taken ? module._q_sim_read(RIG, pointer) : 0;
      const answer = module.HEAPU8.slice(pointer, pointer + 64);
      module._free(pointer);
      if (!taken) throw new DOMException('Failed to write the report.', 'NotAllowedError');
      if (count <= 0) return;
      if (hidDouble.dropAnswers > 0) {
        hidDouble.dropAnswers--;
        return;
      }
      let length = 63;
      if (hidDouble.shortAnswers > 0) {
        hidDouble.shortAnswers--;
        length = 7;
      }
      after(config.answerDelayMs, () => {
        if (this.gone || !this.opened) return;
        const event = new Event('inputreport');
        event.device = this;
        event.reportId = answer[0];
        event.data = new DataView(answer.buffer, 1, length);
        if (hidDouble.trace) hidDouble.trace.push({ kind: 'answer', command: answer[1], t: performance.now() });
        this.dispatchEvent(event);
        if (this.oninputreport) this.oninputreport(event);
      });
    }
    async sendFeatureReport() { throw new DOMException('Not supported.', 'NotSupportedError'); }
    async receiveFeatureReport() { throw new DOMException('Not supported.', 'NotSupportedError'); }
  }

  class HIDDouble extends EventTarget {
    constructor() {
      super();
      this.onconnect = null;
      this.ondisconnect = null;
    }
    async getDevices() {
      return hidDouble.device && hidDouble.granted && !hidDouble.device.gone ? [hidDouble.device] : [];
    }
    async requestDevice(options) {
      hidDouble.requests.push(options);
      if (hidDouble.chooserClosed) throw new DOMException('No device selected.', 'NotFoundError');
      if (!hidDouble.device || hidDouble.device.gone) return [];
      hidDouble.granted = true;
      return [hidDouble.device];
    }
  }

  function fire(type, device) {
    const event = new Event(type);
    event.device = device;
    hid.dispatchEvent(event);
    const handler = hid[`on${type}`];
    if (handler) handler(event);
  }

  const hid = new HIDDouble();
  const hidDouble = {
    device: new HIDDeviceDouble(),
    granted: config.granted,
    requests: [],
    sent: 0,
    failSends: 0,      // the next n sendReport calls reject
    dropAnswers: 0,    // the next n answers never arrive
    shortAnswers: 0,   // the next n answers arrive with 8 bytes, id included
    opens: 0,          // how often the device was opened
    chooserClosed: false,  // the chooser is closed without a choice
    trace: null,       // an array to note every send and answer in, with its time
    unplug() {
      const device = this.device;
      device.gone = true;
      device.opened = false;
      core()._q_sim_plug(RIG, 0);
      fire('disconnect', device);
    },
    plug() {
      this.device = new HIDDeviceDouble();
      core()._q_sim_plug(RIG, 1);
      fire('connect', this.device);
    },
    // A second adapter arrives beside the one plugged in (kept as `other`).
    plugAnother() {
      this.other = new HIDDeviceDouble();
      fire('connect', this.other);
    },
    // Unplugs the adapter once `count` more reports have been sent.
    unplugAfter(count) {
      const target = this.sent + count;
      const poll = () => (this.sent >= target ? this.unplug() : setTimeout(poll, 0));
      poll();
    },
  };
  window.hidDouble = hidDouble;
  Object.defineProperty(Navigator.prototype, 'hid', { configurable: true, get: () => hid });
})();
