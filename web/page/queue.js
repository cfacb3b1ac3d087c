// The module as the page calls it, and the queue that runs the windows'
// handlers one at a time, as a desktop event loop does.

export class Core {
  constructor(module) {
    this.module = module;
    this.queue = Promise.resolve();
    this.pending = 0;
    this.settledListeners = [];
  }

  // listener() runs after each handler has run, whatever it changed.
  onSettled(listener) {
    this.settledListeners.push(listener);
  }

  // Runs fn after every handler queued before it; its failure is reported
  // and the queue goes on.
  enqueue(fn) {
    this.pending++;
    const run = this.queue.then(fn).catch((error) => {
      console.error(error);
    }).finally(() => {
      this.pending--;
      for (const listener of this.settledListeners) listener();
    });
    this.queue = run;
    return run;
  }

  // Whether a handler runs or waits its turn.
  busy() {
    return this.pending > 0;
  }

  // Settles once every handler queued so far has run.
  idle() {
    return this.queue;
  }

  // A call that never waits, also while a handler is waiting for the
  // adapter: ccall would take it for part of that handler. Returns the C
  // string result.
  text(name, ...args) {
    return this.module.UTF8ToString(this.module[`_${name}`](...args));
  }

  // A handler: a call that may wait for the adapter, the user or a file.
  call(name, argTypes = [], args = []) {
    return this.module.ccall(name, null, argTypes, args, { async: true });
  }

  // fn with a pointer to value as a C string, freed after.
  withString(value, fn) {
    const size = this.module.lengthBytesUTF8(value) + 1;
    const pointer = this.module._malloc(size);
    this.module.stringToUTF8(value, pointer, size);
    try {
      return fn(pointer);
    } finally {
      this.module._free(pointer);
    }
  }

  // Calls the handler name with the editor, a pointer to the bytes and
  // their count, then `more` arguments of the types `moreTypes`.
  async callWithBytes(name, editor, bytes, more = [], moreTypes = []) {
    const pointer = this.module._malloc(Math.max(bytes.length, 1));
    this.module.HEAPU8.set(bytes, pointer);
    try {
      await this.module.ccall(name, null, ['number', 'number', 'number', ...moreTypes],
        [editor, pointer, bytes.length, ...more], { async: true });
    } finally {
      this.module._free(pointer);
    }
  }

  // fn with a pointer to the slider positions (32-bit integers), freed once
  // fn's result (or the promise it returns) has settled.
  withValues(values, fn) {
    const step = Int32Array.BYTES_PER_ELEMENT;
    const pointer = this.module._malloc(Math.max(values.length, 1) * step);
    this.module.HEAP32.set(values, pointer / step);
    let result;
    try {
      result = fn(pointer);
    } catch (error) {
      this.module._free(pointer);
      throw error;
    }
    if (!(result instanceof Promise)) {
      this.module._free(pointer);
      return result;
    }
    return result.finally(() => this.module._free(pointer));
  }

  // A call that never waits, with the editor and its slider positions; its C
  // string result.
  textWithValues(name, editor, values) {
    return this.withValues(values, (pointer) => this.text(name, editor, pointer));
  }

  // The handler name with the editor, its slider positions, then `more`
  // arguments of the types `moreTypes`; its result of returnType.
  callWithSliders(name, editor, values, more = [], moreTypes = [], returnType = null) {
    return this.withValues(values, (pointer) => this.module.ccall(name, returnType,
      ['number', 'number', ...moreTypes], [editor, pointer, ...more], { async: true }));
  }

  // Calls the handler name with the editor and its slider positions, in the
  // order of its fields; its C string result.
  async callWithValues(name, editor, values) {
    const step = Int32Array.BYTES_PER_ELEMENT;
    const pointer = this.module._malloc(values.length * step);
    this.module.HEAP32.set(values, pointer / step);
    try {
      return await this.module.ccall(name, 'string', ['number', 'number'], [editor, pointer], { async: true });
    } finally {
      this.module._free(pointer);
    }
  }
}
