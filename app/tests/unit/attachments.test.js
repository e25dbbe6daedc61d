'use strict';
// File types, the grey grid of PNG attachments and the protected delete.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('../helpers/vm-loader');

const V = load(['vexa-utils', 'vexa-store', 'vexa-attachments']).VEXA3D;
const A = V.panel.attachments;

test('file type by name and the files the panel accepts', () => {
  const cases = [
    ['teil.stl', 'model/stl'], ['TEIL.STL', 'model/stl'], ['alt.sla', 'application/sla'], ['a.b.lumo', 'vexa'],
    ['f.ttf', 'font/ttf'], ['f.OTF', 'font/otf'], ['s.svg', 'image/svg+xml'], ['h.png', 'image/png'],
    ['x.vexa', null], ['x.jpg', null], ['stl', null], ['x.constructor', null], ['', null]
  ];
  for (const [name, type] of cases) assert.equal(A.filetypeForName(name), type, name);
  assert.equal(A.isAllowedFile({ name: 'x.PNG', type: '' }), true);
  assert.equal(A.isAllowedFile({ name: 'mesh', type: 'model/stl' }), true);
  assert.equal(A.isAllowedFile({ name: 'x.vexa', type: '' }), false);
  assert.equal(A.isAllowedFile({ name: 'x.jpg', type: 'image/jpeg' }), false);
});

test('grey bytes are the luminance over white', () => {
  const px = [
    [255, 255, 255, 255, 255], // opaque white
    [0, 0, 0, 0, 255], // transparent black
    [255, 0, 0, 255, 76], // opaque red
    [0, 0, 0, 255, 0], // opaque black
    [0, 0, 0, 128, 127] // half-covered black: 255 * (1 - 128/255)
  ];
  const rgba = new Uint8Array(px.flatMap((p) => p.slice(0, 4)));
  assert.deepEqual(Array.from(A.grayBytes(rgba, px.length, 1)), px.map((p) => p[4]));
});

function guard(t) {
  if (!t.timersOn) t.mock.timers.enable({ apis: ['setTimeout'] });
  t.timersOn = true;
  const log = [];
  const timers = { setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (id) => clearTimeout(id) };
  const g = A.deleteGuard(() => log.push('delete'), () => log.push('flash'), timers);
  const click = () => { g.press(); g.release(); };
  return { g, log, click, tick: (ms) => t.mock.timers.tick(ms) };
}

test('three quick clicks delete; a pause of more than a second starts the count again', (t) => {
  const q = guard(t);
  q.click(); q.tick(900); q.click(); q.tick(900); q.click();
  assert.deepEqual(q.log, ['flash', 'flash', 'delete']);
  const s = guard(t);
  s.click(); s.tick(300); s.click(); s.tick(1100); s.click();
  assert.deepEqual(s.log, ['flash', 'flash', 'flash']);
  s.tick(300); s.click();
  assert.deepEqual(s.log, ['flash', 'flash', 'flash', 'flash']);
});

test('holding the mark for a second deletes; leaving it stops the hold', (t) => {
  const h = guard(t);
  h.g.press(); h.tick(1000);
  assert.deepEqual(h.log, ['delete']);
  h.g.release();
  assert.deepEqual(h.log, ['delete'], 'the release after a held delete is no click');
  const l = guard(t);
  l.g.press(); l.tick(600); l.g.leave(); l.tick(1000);
  assert.deepEqual(l.log, []);
});

test('an SVG row says what the file holds and the page does not draw', () => {
  const ctx = load(['csg-1', 'polygon-clipping', 'svgpath', 'clipper-lib', 'opentype', 'vexa-utils', 'vexa-store', 'parameter',
    'engrave', 'vexa-csg', 'vexa-attachments'], { atob, console: { log() {}, warn() {}, error() {}, debug() {} } });
  const P = ctx.VEXA3D.panel.attachments;
  const svg = (body) => ({ filetype: 'image/svg+xml', content: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">' + body + '</svg>').toString('base64') });
  const TEXT = 'Text der Datei wird nicht gezeichnet';
  const IMAGE = 'Bilder der Datei werden nicht gezeichnet';
  const EFFECTS = 'Masken, Marker, Filter, Muster und Strichelungen der Datei werden nicht gezeichnet';
  const cases = [
    ['shapes only', '<rect width="5" height="5"/>', ''],
    ['a text', '<rect width="5" height="5"/><text x="1" y="8">Hallo</text>', TEXT],
    ['an image', '<image href="a.png" width="5" height="5"/>', IMAGE],
    ['both, text used from defs', '<defs><text id="t">Hallo</text></defs><use href="#t"/><image width="5" height="5"/>', TEXT + ' · ' + IMAGE],
    ['text never drawn: in defs, hidden, display none', '<defs><text>a</text></defs><text visibility="hidden">b</text><g style="display:none"><text>c</text></g>', ''],
    ['a mask, a filter, a marker, a dashed stroke', '<mask id="m"><rect width="5" height="5" fill="white"/></mask><rect width="5" height="5" mask="url(#m)"/>', EFFECTS],
    ['a filter in a style', '<rect width="5" height="5" style="filter: url(#f)"/>', EFFECTS],
    ['a marker', '<path d="M0 0L5 5" stroke="black" marker-end="url(#a)"/>', EFFECTS],
    ['a dashed stroke', '<path d="M0 0L5 5" stroke="black" stroke-dasharray="2 1"/>', EFFECTS],
    ['dashes of nothing, a dashed line without stroke', '<path d="M0 0L5 5" stroke="black" stroke-dasharray="0"/><path d="M0 0L5 5" stroke-dasharray="2"/>', ''],
    ['a fill of a pattern', '<pattern id="p" width="2" height="2"><rect width="1" height="1"/></pattern><rect width="5" height="5" fill="url(#p)"/>', EFFECTS],
    ['a stroke of a pattern', '<pattern id="p" width="2" height="2"><rect width="1" height="1"/></pattern><path d="M0 0L5 5" stroke="url(#p)"/>', EFFECTS],
    ['a gradient is a colour, a pattern clip or unused says nothing', '<linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient>' +
      '<pattern id="p" width="2" height="2"><rect width="1" height="1"/></pattern><clipPath id="c"><rect width="5" height="5" fill="url(#p)"/></clipPath>' +
      '<rect width="5" height="5" fill="url(#g)" clip-path="url(#c)"/>', '']
  ];
  for (const [name, body, want] of cases) assert.equal(P.undrawnText(svg(body)), want, name);
  assert.equal(P.undrawnText({ filetype: 'font/ttf', content: svg('<text>a</text>').content }), '');
  // The page's language names it.
  ctx.VEXA3D.locale = { data: { paramLabels: { svgUndrawnText: 'Text in the file is not drawn' } } };
  assert.equal(P.undrawnText(svg('<text>a</text>')), 'Text in the file is not drawn');
});
