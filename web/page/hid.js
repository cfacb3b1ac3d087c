// The adapter over WebHID: opens the device, moves reports (the report id
// and its data bytes) between the module and the device, and queues the
// input reports until the module asks for the next one. Nothing of the
// protocol is here: the report's id and size come from the module.

// Whether a device is the adapter the filter names.
export function isAdapter(device, filter) {
  return device.vendorId === filter.vendorId && device.productId === filter.productId;
}

// The name of the Web Lock tabs of the page take before they open an
// adapter. WebHID shows a page neither the device's path nor its serial
// number; its ids and product name are what every tab sees alike, so two
// such adapters share one lock (the page uses only one adapter anyway).
export function adapterLockName(device) {
  const hex = (n) => n.toString(16).padStart(4, '0');
  return `quorvel-adapter:${hex(device.vendorId)}:${hex(device.productId)}:${device.productName || ''}`;
}

// Takes the Web Lock `name`, or waits for it unless ifAvailable; resolves
// to a lock with release(), or null when another tab holds it (with
// ifAvailable) or the wait was given up (signal).
export function takeLock(name, { ifAvailable = false, signal } = {}) {
  return new Promise((resolve) => {
    navigator.locks.request(name, ifAvailable ? { ifAvailable } : { signal }, (lock) => {
      if (!lock) {
        resolve(null);
        return undefined;
      }
      // Held until released, or until the tab goes.
      return new Promise((release) => resolve({ release }));
    }).catch(() => resolve(null));
  });
}

export class HidTransport {
  // report: the module's report id and size (id included).
  constructor(report) {
    this.report = report;
    this.links = new Map();  // handle -> { device, queue, waiter, gone, lock }
    this.nextHandle = 1;
  }

  // Opens the device under `lock` (this tab's Web Lock of it).
  async open(device, lock) {
    if (!device.opened) await device.open();
    const handle = this.register(device);
    this.links.get(handle).lock = lock;
    return handle;
  }

  // A handle for a device left unopened (another tab holds it): the module
  // hears of it and gives it back untouched.
  register(device) {
    const handle = this.nextHandle++;
    const link = { device, queue: [], waiter: null, gone: false, lock: null };
    const { id, size } = this.report;
    link.onInput = (event) => {
      if (event.reportId !== id) return;
      // As long as the device sent it: a short answer is a short answer.
      const data = new Uint8Array(event.data.buffer, event.data.byteOffset, Math.min(size - 1, event.data.byteLength));
      const report = new Uint8Array(1 + data.length);
      report[0] = id;
      report.set(data, 1);
      if (link.waiter) link.waiter(report);
      else link.queue.push(report);
    };
    device.addEventListener('inputreport', link.onInput);
    this.links.set(handle, link);
    return handle;
  }

  // Whether this tab holds the Web Lock of the device behind handle.
  lockHeld(handle) {
    const link = this.links.get(handle);
    return Boolean(link && link.lock);
  }

  // The module gave the device back: its lock goes, so another tab can take it.
  releaseLock(handle) {
    const link = this.links.get(handle);
    if (!link || !link.lock) return;
    link.lock.release();
    link.lock = null;
  }

  handleOf(device) {
    for (const [handle, link] of this.links) if (link.device === device && !link.gone) return handle;
    return 0;
  }

  // The device went away: a read waiting for it fails now.
  lose(handle) {
    const link = this.links.get(handle);
    if (!link) return;
    if (link.lock) link.lock.release();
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
