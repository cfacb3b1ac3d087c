// The page: the three windows drawn from the layout the desktop program
// exported, and the module that runs everything the windows do. The module
// decides; this file draws what it is told, queues the handlers one at a
// time (as a desktop event loop does) and moves files and reports.

import QuorvelModule from './quorvel.js';
import { ADAPTER_FILTER, HidTransport, isAdapter } from './hid.js';

const STANDARD = 1;
const PRO = 2;
const POLL_MS = 700;
const KEY_STORAGE = 'quorvel.firmwareKeyByte';
const params = new URLSearchParams(location.search);
const simulated = { standard: 1, pro: 2 }[params.get('simulate')] || 0;

const $ = (selector, root = document) => root.querySelector(selector);
const windows = {};     // class name -> element
const controls = {};    // "TForm1.btnRead" -> element
const fieldControls = { [STANDARD]: [], [PRO]: [] };  // per editor, in the order of its fields
let modeLooks = {};
let shownWindow = null;

// --- the windows from the exported layout -------------------------------------

const KIND = {
  TrackBar: 'input', QLabel: 'span', SkinButton: 'button', HitArea: 'button', GroupBox: 'div',
  PictureBox: 'img', QProgressBar: 'div', VectorScene: 'div',
};
const PICTURES = {
  img1: 'standard-servo', imgSTPic: 'pro-servo', imgUSBC: 'usb-connected', imgUSBD: 'usb-disconnected',
};
// What a hit area over the artwork does, for screen readers.
const HIT_LABELS = {
  img2: 'Close', imgmin: 'Minimise', imgMin: 'Minimise', imgMini: 'Minimise', imgClose: 'Close',
  imgST: 'QX-MD (standard servo)', imgSTPro: 'QX-MD Pro (pro servo)', imgSetDefau: 'Factory reset',
  img3: 'Factory reset',
};

function place(element, control, parent) {
  element.dataset.name = control.name;
  element.style.left = `${control.x - (parent ? parent.x : 0)}px`;
  element.style.top = `${control.y - (parent ? parent.y : 0)}px`;
  element.style.width = `${control.width}px`;
  element.style.height = `${control.height}px`;
  if (control.font && control.font.px > 0) {
    element.style.fontSize = `${control.font.px}px`;
    element.style.fontWeight = control.font.bold ? '700' : '400';
    element.style.fontStyle = control.font.italic ? 'italic' : 'normal';
  }
  if (!control.visible) element.hidden = true;
}

function picture(name) {
  return { src: `assets/${name}.png`, srcset: `assets/${name}@2x.png 2x` };
}

function buildWindow(shape) {
  const win = document.createElement('section');
  win.id = shape.class;
  win.className = 'window';
  win.hidden = true;
  win.setAttribute('aria-label', shape.title || shape.class);
  const background = document.createElement('img');
  background.className = 'background';
  background.alt = '';
  Object.assign(background, picture(shape.class));
  background.decoding = 'async';
  win.append(background);
  const byName = {};
  for (const control of shape.controls) {
    const tag = KIND[control.class];
    if (!tag) continue;
    const element = document.createElement(tag);
    const parent = control.parent ? byName[control.parent] : null;
    place(element, control, parent && parent.control);
    element.classList.add(control.class);
    switch (control.class) {
      case 'TrackBar':
        element.type = 'range';
        element.min = control.min;
        element.max = control.max;
        element.value = control.position;
        element.step = 1;
        break;
      case 'QLabel':
        element.textContent = control.text;
        break;
      case 'SkinButton':
        element.type = 'button';
        element.textContent = control.text;
        if (control.colours) {
          for (const [key, colour] of Object.entries(control.colours)) element.style.setProperty(`--${key}`, colour);
        }
        if (control.focusable === false) element.tabIndex = -1;
        break;
      case 'HitArea':
        element.type = 'button';
        element.setAttribute('aria-label', HIT_LABELS[control.name] || control.name);
        break;
      case 'PictureBox':
        Object.assign(element, picture(PICTURES[control.name]));
        element.alt = '';
        break;
      case 'QProgressBar':
        element.setAttribute('role', 'progressbar');
        element.setAttribute('aria-valuemin', '0');
        element.setAttribute('aria-valuemax', '100');
        element.innerHTML = '<div class="chunk"></div><span class="percent"></span>';
        break;
      default:
        break;
    }
    (parent ? parent.element : win).append(element);
    byName[control.name] = { element, control };
    controls[`${shape.class}.${control.name}`] = element;
  }
  if (shape.modeStrip) buildModeStrip(byName.vgscn1.element, shape.modeStrip);
  if (shape.modeLooks) modeLooks = shape.modeLooks;
  const editor = shape.class === 'TForm1' ? STANDARD : shape.class === 'TForm2' ? PRO : 0;
  if (editor) {
    shape.fields.forEach((field, index) => {
      const slider = byName[field.slider].element;
      const label = byName[field.label].element;
      label.id = `${shape.class}-${field.label}`;
      slider.setAttribute('aria-describedby', label.id);
      fieldControls[editor].push({ slider, label, index });
    });
  }
  windows[shape.class] = win;
  return win;
}

function argbToCss(argb) {
  const a = parseInt(argb.slice(1, 3), 16) / 255;
  return `rgba(${parseInt(argb.slice(3, 5), 16)},${parseInt(argb.slice(5, 7), 16)},${parseInt(argb.slice(7, 9), 16)},${a})`;
}

function buildModeStrip(scene, elements) {
  for (const rect of elements) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'modeButton';
    button.dataset.name = rect.name;
    button.style.left = `${rect.x}px`;
    button.style.top = `${rect.y}px`;
    button.style.width = `${rect.width}px`;
    button.style.height = `${rect.height}px`;
    button.style.background = argbToCss(rect.fill);
    const text = document.createElement('span');
    text.dataset.name = rect.textName;
    text.textContent = rect.text;
    text.style.color = argbToCss(rect.textFill);
    text.style.fontSize = `${rect.font.px > 0 ? rect.font.px : 24}px`;
    text.style.fontWeight = rect.font.bold ? '700' : '400';
    // The text sits in the part of the rectangle the scene shows.
    text.style.top = `${-rect.y}px`;
    button.append(text);
    scene.append(button);
  }
}

function applyModeLook(look) {
  for (const [name, fill] of Object.entries(look)) {
    const element = $(`#TForm1 [data-name="${name}"]`);
    if (!element) continue;
    if (element.tagName === 'SPAN') element.style.color = argbToCss(fill);
    else element.style.background = argbToCss(fill);
  }
}

function show(className) {
  for (const [name, win] of Object.entries(windows)) win.hidden = name !== className;
  shownWindow = windows[className];
}

const control = (win, name) => controls[`${win}.${name}`];

// The filled part of a track bar's groove follows its position.
function paintSlider(slider) {
  const span = Number(slider.max) - Number(slider.min);
  const fill = span > 0 ? ((Number(slider.value) - Number(slider.min)) / span) * 100 : 0;
  slider.style.setProperty('--fill', `${fill}%`);
}

// --- the module and the one-at-a-time queue of handlers ------------------------

let core = null;
let queue = Promise.resolve();
let pending = 0;

// Runs fn after every handler queued before it; its failure is reported and
// the queue goes on.
function enqueue(fn) {
  pending++;
  const run = queue.then(fn).catch((error) => {
    console.error(error);
  }).finally(() => { pending--; });
  queue = run;
  return run;
}

// A call that never waits, also while a handler is waiting for the adapter:
// ccall would take it for part of that handler. Returns the C string result.
function text(name, ...args) {
  return core.UTF8ToString(core[`_${name}`](...args));
}

function withString(value, fn) {
  const size = value.length * 4 + 1;
  const pointer = core._malloc(size);
  core.stringToUTF8(value, pointer, size);
  try {
    return fn(pointer);
  } finally {
    core._free(pointer);
  }
}

function call(name, argTypes = [], args = []) {
  return core.ccall(name, null, argTypes, args, { async: true });
}

// Calls name with the editor and its slider positions, in the order of its fields.
async function callWithValues(name, editor) {
  const values = fieldControls[editor].map((f) => Number(f.slider.value));
  const pointer = core._malloc(values.length * 4);
  core.HEAP32.set(values, pointer >> 2);
  try {
    return await core.ccall(name, 'string', ['number', 'number'], [editor, pointer], { async: true });
  } finally {
    core._free(pointer);
  }
}

// --- what the module tells the page ---------------------------------------------

let pollTimer = 0;

function runPoll(run) {
  clearInterval(pollTimer);
  pollTimer = 0;
  if (run) {
    pollTimer = setInterval(() => {
      // A tick that comes due while a handler runs is dropped, as a timer
      // event would be while the desktop's event loop is blocked.
      if (pending === 0) enqueue(() => call('q_poll_tick'));
    }, POLL_MS);
  }
}

function setProgress(percent) {
  for (const win of ['TForm1', 'TForm2']) {
    const bar = control(win, 'cxprgrsbr1');
    bar.querySelector('.chunk').style.width = `${percent}%`;
    bar.querySelector('.percent').textContent = `${percent}%`;
    bar.setAttribute('aria-valuenow', String(percent));
  }
}

const deviceButtons = [['TForm1', 'btnRead'], ['TForm1', 'btnWrite'], ['TForm1', 'btnUPF'],
  ['TForm2', 'btnRead'], ['TForm2', 'btnWrite'], ['TForm2', 'btnFirmUpgrade']];

function onUi(command) {
  switch (command.ui) {
    case 'sliders':
      fieldControls[command.editor].forEach((f, i) => {
        f.slider.value = command.values[i];
        f.label.textContent = command.texts[i];
        paintSlider(f.slider);
      });
      break;
    case 'adapter':
      control('TForm1', 'cxlblHID').textContent = command.label;
      control('TForm2', 'imgUSBC').hidden = !command.connected;
      control('TForm2', 'imgUSBD').hidden = command.connected;
      $('#adapterState').textContent = command.connected ? 'Adapter connected.' : 'No adapter.';
      break;
    case 'deviceButtons':
      for (const [win, name] of deviceButtons) control(win, name).disabled = !command.enabled;
      break;
    case 'standardServo':
      control('TForm1', 'cxlbl2').textContent = command.label;
      control('TForm1', 'img1').hidden = !command.shown;
      break;
    case 'proServo':
      control('TForm2', 'imgSTPic').hidden = !command.shown;
      break;
    case 'mode':
      applyModeLook(command.zelta ? modeLooks.zelta : modeLooks.standard);
      break;
    case 'poll':
      runPoll(command.run);
      break;
    case 'bars':
      for (const win of ['TForm1', 'TForm2']) control(win, 'cxprgrsbr1').hidden = !command.visible;
      if (command.visible) setProgress(0);
      break;
    case 'progress':
      setProgress(command.percent);
      break;
    case 'simulatedPlug':
      setTimeout(() => enqueue(() => (command.plugged ? call('q_arrival', ['number'], [-1]) : call('q_unplug'))));
      refreshSimulation();
      break;
    default:
      break;
  }
}

// The modal message box, its top-left corner 350 pixels right of and below
// the shown window's.
function showMessage(text) {
  return new Promise((resolve) => {
    const modal = $('#modal');
    const box = $('#messageBox');
    $('#messageText').textContent = text;
    // A corner that would lie off the page to the left or top leaves the box
    // centred along that axis instead.
    const rect = (shownWindow || windows.TForm3).getBoundingClientRect();
    const left = rect.left + 350;
    const top = rect.top + 350;
    box.style.left = left >= 0 ? `${left}px` : '50%';
    box.style.top = top >= 0 ? `${top}px` : '50%';
    box.style.translate = `${left >= 0 ? '0' : '-50%'} ${top >= 0 ? '0' : '-50%'}`;
    const previous = document.activeElement;
    modal.hidden = false;
    const ok = $('#messageOk');
    ok.focus();
    ok.onclick = () => {
      modal.hidden = true;
      ok.onclick = null;
      if (previous && previous.focus) previous.focus();
      resolve();
    };
  });
}

// --- files -------------------------------------------------------------------------

// Opens the browser's file picker; the chosen File, or null when cancelled.
function pickFile(accept) {
  return new Promise((resolve) => {
    const input = $('#fileInput');
    input.accept = accept;
    input.value = '';
    const done = (file) => {
      input.onchange = null;
      input.oncancel = null;
      resolve(file);
    };
    input.onchange = () => done(input.files[0] || null);
    input.oncancel = () => done(null);
    input.click();
  });
}

// The picker needs a user's gesture; when it has gone (a slow adapter), the
// page asks for one.
async function pickFileWithGesture(accept, what) {
  if (!navigator.userActivation || navigator.userActivation.isActive) return pickFile(accept);
  return new Promise((resolve) => {
    const modal = $('#modal');
    $('#messageText').textContent = `Choose the ${what}.`;
    const ok = $('#messageOk');
    modal.hidden = false;
    ok.focus();
    ok.onclick = async () => {
      ok.onclick = null;
      const file = pickFile(accept);
      modal.hidden = true;
      resolve(await file);
    };
  });
}

let firmwarePath = null;

// The firmware file goes into the module's own file system, never anywhere else.
async function chooseFirmware() {
  const file = await pickFileWithGesture('.sfw', 'firmware file');
  if (!file) return null;
  const bytes = new Uint8Array(await file.arrayBuffer());
  try { core.FS.mkdir('/firmware'); } catch { /* there already */ }
  firmwarePath = `/firmware/${file.name.replace(/[/\\]/g, '_') || 'firmware.sfw'}`;
  core.FS.writeFile(firmwarePath, bytes);
  return firmwarePath;
}

function forgetFirmware() {
  if (!firmwarePath) return;
  try { core.FS.unlink(firmwarePath); } catch { /* gone */ }
  firmwarePath = null;
}

async function openSettingsFile(editor) {
  const file = await pickFile('.qvm');
  if (!file) return;
  const bytes = new Uint8Array(await file.slice(0, 95).arrayBuffer());
  const pointer = core._malloc(95);
  core.HEAPU8.set(bytes, pointer);
  try {
    await core.ccall('q_open', null, ['number', 'number', 'number'], [editor, pointer, bytes.length], { async: true });
  } finally {
    core._free(pointer);
  }
}

async function saveSettingsFile(editor) {
  const hex = await callWithValues('q_save', editor);
  const bytes = new Uint8Array(hex.match(/../g).map((pair) => parseInt(pair, 16)));
  const blob = new Blob([bytes], { type: 'application/octet-stream' });
  if (window.showSaveFilePicker) {
    let handle;
    try {
      handle = await window.showSaveFilePicker({
        suggestedName: 'settings.qvm',
        types: [{ description: 'Quorvel Servo Config(*.qvm)', accept: { 'application/octet-stream': ['.qvm'] } }],
      });
    } catch {
      return;  // cancelled
    }
    const writable = await handle.createWritable();
    await writable.write(blob);
    await writable.close();
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'settings.qvm';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// --- wiring ------------------------------------------------------------------------

function on(win, name, handler) {
  control(win, name).addEventListener('click', () => enqueue(handler));
}

function wireWindows() {
  for (const [model, name] of [[STANDARD, 'imgST'], [PRO, 'imgSTPro']]) {
    on('TForm3', name, async () => {
      const refusal = text('q_start_refusal', model);
      if (refusal) {
        await showMessage(refusal);
        return;
      }
      if (model === PRO) control('TForm2', 'imgSTPic').hidden = false;
      show(model === STANDARD ? 'TForm1' : 'TForm2');
    });
  }
  on('TForm3', 'imgSetDefau', () => call('q_reset'));
  // Closing ends the program; the page starts afresh.
  for (const [win, name] of [['TForm3', 'img2'], ['TForm1', 'imgClose'], ['TForm2', 'imgClose']]) {
    control(win, name).addEventListener('click', () => location.reload());
  }

  on('TForm1', 'btnRead', () => call('q_read', ['number'], [STANDARD]));
  on('TForm1', 'btnWrite', () => callWithValues('q_write', STANDARD));
  on('TForm1', 'btnUPF', () => call('q_upgrade', ['number'], [STANDARD]).finally(forgetFirmware));
  on('TForm1', 'cxButton2', () => openSettingsFile(STANDARD));
  on('TForm1', 'cxButton1', () => saveSettingsFile(STANDARD));
  on('TForm1', 'img3', () => call('q_reset'));
  for (const [name, modeId] of [['vgrctnglRectangle1', 2], ['vgrctnglRectangle2', 3]]) {
    $(`#TForm1 [data-name="${name}"]`).addEventListener('click', () =>
      enqueue(() => call('q_mode_button', ['number'], [modeId])));
  }

  on('TForm2', 'btnRead', () => call('q_read', ['number'], [PRO]));
  on('TForm2', 'btnWrite', () => callWithValues('q_write', PRO));
  on('TForm2', 'btnFirmUpgrade', () => call('q_upgrade', ['number'], [PRO]).finally(forgetFirmware));
  on('TForm2', 'btnOpen', () => openSettingsFile(PRO));
  on('TForm2', 'btnSave', () => saveSettingsFile(PRO));
  [['btnTranBasic', 1], ['btnTranFutaba', 2], ['btnTranSanwa', 3]].forEach(([name, tag]) =>
    on('TForm2', name, () => call('q_pro_preset', ['number'], [tag])));

  // A slider's label follows it as the user moves it.
  for (const editor of [STANDARD, PRO]) {
    for (const f of fieldControls[editor]) {
      paintSlider(f.slider);
      f.slider.addEventListener('input', () => {
        paintSlider(f.slider);
        f.label.textContent = text('q_shown_text', editor, f.index, Number(f.slider.value));
      });
    }
  }
}

// --- the adapter: WebHID, or the simulated one ----------------------------------------

const transport = new HidTransport();
let heldHandle = 0;

async function takeAdapter(device) {
  if (heldHandle) {
    // Another adapter: the one held is checked again, the new one left alone.
    await call('q_arrival', ['number'], [-2]);
    return;
  }
  try {
    heldHandle = await transport.open(device);
  } catch (error) {
    console.warn('The adapter could not be opened:', error);
    await call('q_arrival', ['number'], [-2]);
    return;
  }
  await call('q_arrival', ['number'], [heldHandle]);
}

function startWebHid() {
  const hid = navigator.hid;
  $('#connect').hidden = false;
  $('#connect').addEventListener('click', async () => {
    let devices = [];
    try {
      devices = await hid.requestDevice({ filters: [ADAPTER_FILTER] });
    } catch (error) {
      console.warn(error);
    }
    const device = devices.find(isAdapter);
    if (device) enqueue(() => takeAdapter(device));
  });
  hid.addEventListener('connect', (event) => {
    if (isAdapter(event.device)) enqueue(() => takeAdapter(event.device));
  });
  hid.addEventListener('disconnect', (event) => {
    if (!isAdapter(event.device)) return;
    const handle = transport.handleOf(event.device);
    if (!handle) return;
    // A transfer waiting for this adapter fails at once; the unplug follows it.
    transport.lose(handle);
    if (handle === heldHandle) heldHandle = 0;
    enqueue(() => call('q_unplug'));
  });
  // An adapter granted before is taken again on load.
  enqueue(async () => {
    const devices = (await hid.getDevices()).filter(isAdapter);
    if (devices.length > 0) await takeAdapter(devices[0]);
  });
}

const SIM_KINDS = { standard: 1, pro: 2, unknown: 3, remove: 0 };
let simulatedServo = 0;

function refreshSimulation() {
  const names = ['no servo', 'standard servo (QX-MDXXX)', 'pro servo (QX-MDPRO)', 'servo with an unknown tag'];
  const plugged = core._q_sim_plugged(0) === 1;
  $('#simStatus').textContent = `Adapter ${plugged ? 'plugged in' : 'unplugged'}, ${names[simulatedServo]}.`;
}

function startSimulation() {
  core._q_sim_start(0, simulated);
  simulatedServo = simulated;
  $('#simulation').hidden = false;
  $('#simulation').addEventListener('click', (event) => {
    const action = event.target.dataset && event.target.dataset.sim;
    if (!action) return;
    if (action === 'plug' || action === 'unplug') {
      core._q_sim_plug(0, action === 'plug' ? 1 : 0);
    } else {
      simulatedServo = action === 'exchange' ? (simulatedServo === 2 ? 1 : 2) : SIM_KINDS[action];
      core._q_sim_servo(0, simulatedServo);
    }
    refreshSimulation();
  });
  refreshSimulation();
  enqueue(() => call('q_arrival', ['number'], [-1]));
}

// --- the firmware key ---------------------------------------------------------------

function wireKeySetting() {
  const dialog = $('#keyDialog');
  const input = $('#keyInput');
  const problem = $('#keyProblem');
  $('#settings').addEventListener('click', () => {
    input.value = '';
    problem.textContent = localStorage.getItem(KEY_STORAGE)
      ? 'A key byte of your own is set.' : 'The built-in key byte is used.';
    dialog.showModal();
  });
  $('#keyCancel').addEventListener('click', () => dialog.close());
  $('#keyReset').addEventListener('click', () => {
    localStorage.removeItem(KEY_STORAGE);
    dialog.close();
  });
  $('#keySave').addEventListener('click', (event) => {
    event.preventDefault();
    const typed = input.value.trim();
    if (!withString(typed, (pointer) => core._q_key_byte_valid(pointer))) {
      problem.textContent = 'Give a key byte as hexadecimal (0x00 to 0xFF) or decimal (0 to 255).';
      return;
    }
    localStorage.setItem(KEY_STORAGE, typed);
    input.value = '';
    dialog.close();
  });
}

// --- start-up -------------------------------------------------------------------------

function yieldToPage() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

function explainMissingWebHid() {
  const notice = $('#notice');
  const secure = window.isSecureContext;
  notice.hidden = false;
  notice.innerHTML = '';
  const text = document.createElement('p');
  text.textContent = secure
    ? 'This browser cannot talk to the USB adapter: it has no WebHID. Quorvel works in Chrome, Edge, Opera and Brave on Windows, macOS, Linux and ChromeOS.'
    : 'This page can talk to the USB adapter only when it is opened over https (or from localhost). Quorvel works in Chrome, Edge, Opera and Brave on Windows, macOS, Linux and ChromeOS.';
  const link = document.createElement('p');
  link.innerHTML = 'You can still try everything on a simulated adapter: <a href="?simulate=standard">QX-MD</a> or <a href="?simulate=pro">QX-MD Pro</a>.';
  notice.append(text, link);
}

async function main() {
  const [layout, module] = await Promise.all([
    fetch('assets/layout.json').then((response) => response.json()),
    QuorvelModule({
      ui: onUi, message: showMessage, chooseFirmware, yieldToPage,
      keyByteText: () => localStorage.getItem(KEY_STORAGE) || '', hid: transport,
    }),
  ]);
  core = module;
  const stage = $('#stage');
  for (const shape of layout.windows) stage.append(buildWindow(shape));
  // Each slider is named by its caption in the editor, as the core's table of
  // settings gives it.
  const tables = JSON.parse(text('q_tables'));
  for (const [editor, fields] of [[STANDARD, tables.standard], [PRO, tables.pro]]) {
    fieldControls[editor].forEach((f, i) => f.slider.setAttribute('aria-label', fields[i].caption));
  }
  show('TForm3');
  document.body.classList.add('ready');
  // When the start view is on screen (its artwork decoded and a frame drawn).
  windows.TForm3.querySelector('.background').decode().catch(() => {}).then(() => {
    requestAnimationFrame(() => setTimeout(() => performance.mark('quorvel-start-view')));
  });
  wireWindows();
  wireKeySetting();
  window.quorvel = { core, enqueue, call, text, idle: () => queue, transport };
  if (simulated) {
    startSimulation();
  } else if ('hid' in navigator) {
    startWebHid();
  } else {
    explainMissingWebHid();
  }
  if ('serviceWorker' in navigator && !params.has('nosw')) {
    navigator.serviceWorker.register('sw.js').catch(() => { /* the page works without */ });
  }
}

main();
