// The QR code of a link, drawn by lean-qr, which the site ships beside the
// page. This module is fetched only when a QR code is first asked for, so
// the first visit carries none of it.
import { generate } from './lean-qr.js';

// Draws the code onto the canvas, one pixel per module with the quiet zone
// a reader needs around it; CSS scales it up without blurring.
export function drawQr(canvas, text) {
  generate(text).toCanvas(canvas, { pad: 4 });
}
