// The three windows, drawn from the layout the desktop program exported:
// every control at the desktop's place, the mode strip and its looks, and
// each editor's sliders and labels in the order of its settings fields.

export const $ = (selector, root = document) => root.querySelector(selector);

const KIND = {
  TrackBar: 'input', QLabel: 'span', SkinButton: 'button', HitArea: 'button', GroupBox: 'div',
  PictureBox: 'img', QProgressBar: 'div', VectorScene: 'div',
};
const PICTURES = {
  img1: 'standard-servo', imgSTPic: 'pro-servo', imgUSBC: 'usb-connected', imgUSBD: 'usb-disconnected',
};
// What a hit area over the artwork does, for screen readers.
const HIT_LABELS = {
  'TForm3.img2': 'Close', 'TForm1.imgClose': 'Close', 'TForm2.imgClose': 'Close',
  'TForm3.imgST': 'QX-MD (standard servo)', 'TForm3.imgSTPro': 'QX-MD Pro (pro servo)',
  'TForm3.imgSetDefau': 'Factory reset', 'TForm1.img3': 'Factory reset',
};
// The minimise glyphs and the pro editor's drag strip hide or move a window
// of the desktop, which a page cannot: they are not offered.
const NOT_IN_BROWSER = new Set(['TForm3.imgmin', 'TForm1.imgMin', 'TForm2.imgMini', 'TForm2.img2']);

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

// The artwork is vector, sharp at any scale.
function picture(name) {
  return { src: `assets/${name}.svg` };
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

// The windows keep their proportions on any screen: as large as the viewport
// leaves room for, from a phone's width up to twice the desktop's size (the
// artwork is vector, sharp at any scale). The simulated adapter's panel
// stands beside them while they keep three quarters of their size there,
// below them otherwise. notice: the note above the windows, which moves them
// down as it grows.
const WINDOW = { width: 995, height: 720 };
const SMALLEST = 0.3;
const LARGEST = 2;
export function fitToScreen(stage, side, notice) {
  const margin = 8;
  const fit = () => {
    const room = document.documentElement.clientWidth - 2 * margin;
    const sideWidth = side.hidden ? 0 : side.offsetWidth + 2 * margin;
    const beside = sideWidth > 0 && room - sideWidth >= WINDOW.width * 0.75;
    document.body.classList.toggle('sideBelow', !side.hidden && !beside);
    const width = beside ? room - sideWidth : room;
    const height = window.innerHeight - (stage.getBoundingClientRect().top + window.scrollY) - margin;
    const scale = Math.min(LARGEST, Math.max(SMALLEST, Math.min(width / WINDOW.width, height / WINDOW.height)));
    document.documentElement.style.setProperty('--scale', String(scale));
    // The windows and the panel beside them, centred together.
    const left = Math.max(margin, (room + 2 * margin - WINDOW.width * scale - sideWidth) / 2);
    stage.style.marginLeft = beside ? `${left}px` : '';
    side.style.left = beside ? `${left + WINDOW.width * scale + margin}px` : '';
  };
  fit();
  window.addEventListener('resize', fit);
  const observer = new ResizeObserver(fit);
  observer.observe(side);
  observer.observe(notice);
}

// The filled part of a track bar's groove follows its position.
export function paintSlider(slider) {
  const span = Number(slider.max) - Number(slider.min);
  const fill = span > 0 ? ((Number(slider.value) - Number(slider.min)) / span) * 100 : 0;
  slider.style.setProperty('--fill', `${fill}%`);
}

export class Windows {
  // editors: the module's editor numbers, which name each editor's fields.
  constructor(layout, editors, stage) {
    this.windows = {};      // class name -> element
    this.controls = {};     // "TForm1.btnRead" -> element
    this.fieldControls = { [editors.standard]: [], [editors.pro]: [] };  // per editor, in the order of its fields
    this.editorOf = { TForm1: editors.standard, TForm2: editors.pro };
    this.modeLooks = {};
    this.shown = null;
    this.places = new Map();  // a window's own child -> its control, for the keyboard's order
    for (const shape of layout.windows) stage.append(this.build(shape));
  }

  build(shape) {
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
          break;
        case 'HitArea':
          element.type = 'button';
          element.setAttribute('aria-label', HIT_LABELS[`${shape.class}.${control.name}`] || control.name);
          if (NOT_IN_BROWSER.has(`${shape.class}.${control.name}`)) element.hidden = true;
          break;
        case 'PictureBox':
          Object.assign(element, picture(PICTURES[control.name]));
          element.alt = '';
          break;
        case 'QProgressBar':
          element.setAttribute('role', 'progressbar');
          element.setAttribute('aria-valuemin', '0');
          element.setAttribute('aria-valuemax', '100');
          element.setAttribute('aria-label', 'Progress');
          element.innerHTML = '<div class="chunk"></div><span class="percent"></span>';
          break;
        default:
          break;
      }
      (parent ? parent.element : win).append(element);
      byName[control.name] = { element, control };
      if (!parent) this.places.set(element, control);
      this.controls[`${shape.class}.${control.name}`] = element;
    }
    if (shape.modeStrip) buildModeStrip(byName.vgscn1.element, shape.modeStrip);
    if (shape.modeLooks) this.modeLooks = shape.modeLooks;
    const editor = this.editorOf[shape.class];
    if (editor !== undefined) {
      shape.fields.forEach((field, index) => {
        const slider = byName[field.slider].element;
        const label = byName[field.label].element;
        label.id = `${shape.class}-${field.label}`;
        slider.setAttribute('aria-describedby', label.id);
        slider.setAttribute('aria-valuetext', label.textContent);
        this.fieldControls[editor].push({ slider, label, index });
      });
    }
    this.orderForKeyboard(win, editor === undefined ? [] : this.fieldControls[editor].map((f) => f.slider));
    this.windows[shape.class] = win;
    return win;
  }

  // Tab and reading order: what lies above the sliders, row by row; the
  // sliders in the order of the editor's fields; then the rest, row by row.
  // The desktop's order of creation would put the pro editor's presets last.
  // Each control keeps its place in the paint order, so the look and what a
  // click lands on stay the same.
  orderForKeyboard(win, sliders) {
    const children = [...win.children].filter((child) => this.places.has(child));
    children.forEach((child, index) => { child.style.zIndex = String(index + 1); });
    const top = Math.min(...sliders.map((slider) => this.places.get(slider.closest('.window > *')).y));
    const rank = (child) => {
      const field = sliders.findIndex((slider) => child.contains(slider));
      const { x, y } = this.places.get(child);
      if (field >= 0) return [1, field, 0];
      return [y < top ? 0 : 2, y, x];
    };
    const focusable = (child) => child.matches('button, input') || child.querySelector('button, input');
    const ranked = children.filter(focusable).map((child) => ({ child, rank: rank(child) }));
    ranked.sort((a, b) => a.rank[0] - b.rank[0] || a.rank[1] - b.rank[1] || a.rank[2] - b.rank[2]);
    for (const { child } of ranked) win.append(child);
  }

  // The window of a class name ('TForm1', ...).
  window(className) {
    return this.windows[className];
  }

  control(win, name) {
    return this.controls[`${win}.${name}`];
  }

  // The sliders and labels of an editor, in the order of its fields.
  fields(editor) {
    return this.fieldControls[editor];
  }

  values(editor) {
    return this.fields(editor).map((f) => Number(f.slider.value));
  }

  // focus: the keyboard moves into the window (its name is read out, Tab
  // goes on to its first control).
  show(className, { focus = false } = {}) {
    for (const [name, win] of Object.entries(this.windows)) win.hidden = name !== className;
    this.shown = this.windows[className];
    // What the page's bar offers follows the window shown.
    document.body.dataset.shown = className;
    if (focus) {
      this.shown.tabIndex = -1;
      this.shown.focus();
    }
  }

  // The mode strip's colours for the servo's drive mode.
  showModeLook(zelta) {
    const look = zelta ? this.modeLooks.zelta : this.modeLooks.standard;
    for (const [name, fill] of Object.entries(look)) {
      const element = $(`#TForm1 [data-name="${name}"]`);
      if (!element) continue;
      if (element.tagName === 'SPAN') element.style.color = argbToCss(fill);
      else element.style.background = argbToCss(fill);
    }
  }
}
