// The adapter over WebHID: opens the device, moves reports (the report id
// and its data bytes) between the module and the device, and queues the
// input reports until the module asks for the next one. Nothing of the
// protocol is here: the report's id and size come from the module.

// Whether a device is the adapter the filter names.
export function isAdapter(device, filter) {
  return device.vendorId === filter.vendorId && device.productId === filter.productId;
}

export class HidTransport {
  // report: the module's report id and size (id included).
  constructor(report) {
    this.report = report;
    this.links = new Map();  // handle -> { device, queue, waiter, gone }
    this.nextHandle = 1;
  }

  async open(device) {
    if (!device.opened) await device.open();
    const handle = this.nextHandle++;
    const link = { device, queue: [], waiter: null, gone: false };
    const { id, size } = this.report;
    link.onInput = (event) => {
      if (event.reportId !== id) return;
      const report = new Uint8Array(size);
      report[0] = id;
      report.set(new Uint8Array(event.data.buffer, event.data.byteOffset, Math.min(size - 1, event.data.byteLength)), 1);
      if (link.waiter) link.waiter(report);
      else link.queue.push(report);
    };
    device.addEventListener('inputreport', link.onInput);
    this.links.set(handle, link);
    return handle;
  }

  handleOf(device) {
    for (const [handle, link] of this.links) if (link.device === device && !link.gone) return handle;
    return 0;
  }

  // The device went away: a read waiting for it fails now.
  lose(handle) {
    const link = this.links.get(handle);
    if (!link) return;
    link.gone = true;
    link.device.removeEventListener('inputreport', link.onInput);
    if (link.waiter) link.waiter(false);
    this.links.delete(handle);
  }

  async close(handle) {
    const link = this.links.get(handle);
    this.lose(handle);
    if (link && link.device.opened) {
      try { await link.device.close(); } catch { /* already gone */ }
    }
  }

  // 1 when the device took the report (its id first).
  async send(handle, report) {
    const link = this.links.get(handle);
    if (!link || link.gone) return 0;
    try {
      await link.device.sendReport(report[0], report.slice(1));
      return 1;
    } catch {
      return 0;
    }
  }

  // The next input report; null on time-out, false when the device is gone.
  read(handle, timeoutMs) {
    const link = this.links.get(handle);
    if (!link || link.gone) return Promise.resolve(false);
    if (link.queue.length > 0) return Promise.resolve(link.queue.shift());
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        link.waiter = null;
        resolve(null);
      }, timeoutMs);
      link.waiter = (report) => {
        clearTimeout(timer);
        link.waiter = null;
        resolve(report);
      };
    });
  }

  discard(handle) {
    const link = this.links.get(handle);
    if (link) link.queue.length = 0;
  }
}
