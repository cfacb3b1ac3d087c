// The QR code of a link, drawn by lean-qr, which the site ships beside the
// page. This module is fetched only when a QR code is first asked for, so
// the first visit carries none of it.
import { generate } from './lean-qr.js';

const DARK = [0, 0, 0, 255];
const LIGHT = [255, 255, 255, 255];

// Draws the code onto the canvas, one pixel per module, dark on an opaque
// light ground (on paper too) with the quiet zone a reader needs around it;
// CSS scales it up without blurring.
export function drawQr(canvas, text) {
  generate(text).toCanvas(canvas, { on: DARK, off: LIGHT, pad: 4 });
}
