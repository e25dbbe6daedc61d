// A reference renderer as the judge of the SVG reader: the area that the
// page's outline covers against the coverage that resvg paints, both in
// the drawing's user units.
'use strict';

const fs = require('fs');
const path = require('path');
const { Resvg } = require('@resvg/resvg-js');
const { engraveContext } = require('./engrave');

const OCTICONS = path.join(__dirname, '../../node_modules/@primer/octicons/build/svg');

// The frame (x, y, width, height) of a drawing: its viewBox, else its size.
function frameOf(svgText) {
  const vb = /viewBox\s*=\s*["']([^"']*)["']/.exec(svgText);
  const n = vb ? vb[1].trim().split(/[\s,]+/).map(Number) : [];
  if (n.length === 4 && n[2] > 0 && n[3] > 0) return n;
  const w = /\swidth\s*=\s*["']([\d.]+)/.exec(svgText);
  const h = /\sheight\s*=\s*["']([\d.]+)/.exec(svgText);
  return [0, 0, w ? Number(w[1]) : 100, h ? Number(h[1]) : 100];
}

// Covered area in user units: every pixel weighted by its alpha. `pixels`
// is the larger side of the picture.
function renderedArea(svgText, pixels) {
  const f = frameOf(svgText);
  const side = pixels || 256;
  const fit = f[2] >= f[3] ? { mode: 'width', value: side } : { mode: 'height', value: side };
  const img = new Resvg(svgText, { fitTo: fit, font: { loadSystemFonts: false } }).render();
  const px = img.pixels;
  let alpha = 0;
  for (let i = 3; i < px.length; i += 4) alpha += px[i];
  return (alpha / 255) * (f[2] / img.width) * (f[3] / img.height);
}

// The reader's area in user units (the object sized as the frame), or 0
// when it gives nothing.
function pageReader() {
  const { E, num } = engraveContext();
  return function pageArea(svgText) {
    const f = frameOf(svgText);
    const doc = { objects: [], attachments: [{ vid: 'a', filetype: 'image/svg+xml', filename: 's.svg', content: Buffer.from(svgText, 'utf8').toString('base64') }] };
    const cag = E.svgToCAG({ vid: 's', type: 'svg', svgVid: 'a', size: { x: f[2], y: f[3], keepRatio: false } }, doc, num(doc));
    return cag.sides.length ? cag.area() : 0;
  };
}

// Every k-th file of the icon set, sorted by name: a fixed sample.
function octiconSample(count) {
  const all = fs.readdirSync(OCTICONS).filter((f) => f.endsWith('.svg')).sort();
  const step = Math.max(1, Math.floor(all.length / count));
  const out = [];
  for (let i = 0; i < all.length && out.length < count; i += step) {
    out.push({ name: all[i], text: fs.readFileSync(path.join(OCTICONS, all[i]), 'utf8') });
  }
  return out;
}

// Relative difference of the page's area from the renderer's.
function compare(files, pixels) {
  const pageArea = pageReader();
  return files.map((f) => {
    const want = renderedArea(f.text, pixels);
    const got = pageArea(f.text);
    return { name: f.name, want, got, diff: want > 0 ? (got - want) / want : (got > 0 ? Infinity : 0) };
  });
}

module.exports = { frameOf, renderedArea, pageReader, octiconSample, compare, OCTICONS };
