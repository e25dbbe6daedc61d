// Prints how long the SVG reader takes on hostile and plain drawings: long
// tags, huge radii. Figures only; nothing here asserts a time.
'use strict';

const { engraveContext } = require('../helpers/engrave');

const { E, num } = engraveContext();

function docWith(svg) {
  return { objects: [], attachments: [{ vid: 'a', filetype: 'image/svg+xml', content: Buffer.from(svg, 'latin1').toString('base64') }] };
}

function timeOf(fn) {
  const t0 = process.hrtime.bigint();
  const result = fn();
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6, result };
}

const MB = 1 << 20;
const cases = [
  ['1 MB tag, one name run', () => '<svg><rect ' + 'a'.repeat(MB) + ' width="10" height="10"/></svg>'],
  ['1 MB tag, unclosed values', () => '<svg><rect ' + '\'x="'.repeat(MB / 4) + '\' width="10" height="10"/></svg>'],
  ['1 MB transform without ")"', () => '<svg><rect transform="' + 'rotate('.repeat(MB / 7) + '" width="10" height="10"/></svg>'],
  ['circle r = 1e6 in 100 units', () => '<svg viewBox="0 0 100 100"><circle r="1e6"/></svg>'],
  ['circle r = 1e12 drawn 100 mm wide', () => '<svg viewBox="0 0 2e12 2e12"><circle cx="1e12" cy="1e12" r="1e12"/></svg>'],
  ['1000 small circles', () => '<svg viewBox="0 0 1000 1000">' +
    Array.from({ length: 1000 }, (_, i) => '<circle cx="' + (i % 40) * 25 + '" cy="' + Math.floor(i / 40) * 25 + '" r="8"/>').join('') + '</svg>']
];

console.log('SVG outlines (page reader, node ' + process.version + ')');
for (const [name, make] of cases) {
  const d = docWith(make());
  const o = { vid: 's', type: 'svg', svgVid: 'a', size: { x: 100, y: 100 } };
  const { ms, result } = timeOf(() => E._svgShapes(o, d, num(d)));
  const points = (result ? result.shapes : []).reduce((n, s) => n + s.rings.reduce((k, r) => k + r.length, 0), 0);
  const outline = timeOf(() => E.svgToCAG(o, d, num(d))).ms;
  console.log('  ' + name.padEnd(36) + ms.toFixed(1).padStart(9) + ' ms read ' + outline.toFixed(1).padStart(9) + ' ms outline  ' + points + ' points');
}
