// Glyph areas of the page's text outlines against FreeType (Pillow), on the
// fonts of Debian's font packages that are installed, and the size of a text
// object's engine request. Figures only; nothing here asserts.
// BRIVO_APP_DIR names another page checkout to measure (an earlier state).
'use strict';

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const APP = path.resolve(process.env.BRIVO_APP_DIR || path.join(__dirname, '../..'));
const { engraveContext } = require(path.join(APP, 'tests/helpers/engrave'));
const { load } = require(path.join(APP, 'tests/helpers/vm-loader'));
const ORACLE = path.join(__dirname, '../helpers/freetype-areas.py');

const FONTS = [
  '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
  '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf',
  '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf',
  '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf',
  '/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Oblique.ttf',
  '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf',
  '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Black.ttf',
  '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-ThinItalic.ttf',
  '/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf',
  '/usr/share/fonts/opentype/inter/Inter-Regular.otf',
  '/usr/share/fonts/opentype/inter/Inter-Black.otf',
  '/usr/share/fonts/opentype/inter/InterDisplay-Thin.otf',
  '/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf',
  '/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Italic.otf',
  '/usr/share/fonts/opentype/ebgaramond/EBGaramond08-Regular.otf',
  '/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf',
  '/usr/share/fonts/truetype/inter-vf/Inter.var.ttf',
  '/usr/share/fonts/truetype/inter-vf/InterDisplay-italic.var.ttf',
  '/usr/share/fonts/truetype/andika/Andika-Regular.ttf',
  '/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf'
].filter((f) => fs.existsSync(f));

const SIZE = 10; // mm
const LETTERS = 'AaBbeg8tWQ&%';
const TEXT = 'Hallo Welt';

const env = engraveContext();
const { E, num } = env;
const opentype = env.ctx.opentype;

function docWith(file) {
  const content = fs.readFileSync(file).toString('base64');
  return { objects: [], attachments: [{ vid: 'f', filetype: 'font/' + path.extname(file).slice(1), filename: path.basename(file), content }] };
}
const textObject = (content, more) => ({ vid: 't', type: 'text', fontVid: 'f', text: Object.assign({ content, fontSize: SIZE }, more || {}) });

function pageArea(o, d) {
  try {
    return E.textToCAG(o, d, num(d)).area();
  } catch (e) {
    return 0;
  }
}

// Pen positions in ems, as opentype.js sets the line (its glyphs, advances,
// kerning), plus a letter spacing in ems.
function pens(font, line, spacing) {
  let glyphs;
  try {
    glyphs = font.stringToGlyphs(line);
  } catch (e) {
    glyphs = Array.from(line, (ch) => font.charToGlyph(ch));
  }
  const out = [];
  let x = 0;
  glyphs.forEach((g, i) => {
    out.push(x);
    x += (g.advanceWidth || 0) / font.unitsPerEm + spacing;
    if (i + 1 < glyphs.length) {
      let k = 0;
      try { k = font.getKerningValue(g, glyphs[i + 1]); } catch (e) { k = 0; }
      x += (Number.isFinite(k) ? k : 0) / font.unitsPerEm;
    }
  });
  return { glyphs, xs: out };
}

const cases = [];
const jobs = [];
for (const file of FONTS) {
  const bytes = fs.readFileSync(file);
  const font = opentype.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  const items = [];
  const name = path.basename(file);
  for (const ch of LETTERS) {
    cases.push({ font: name, what: ch, file, o: textObject(ch) });
    items.push([[ch, 0]]);
  }
  // Whole words with glyphs apart, and letters set 2 mm closer (they overlap).
  cases.push({ font: name, what: TEXT, file, o: textObject(TEXT) });
  items.push(Array.from(TEXT).filter((c) => c !== ' ').map((c, i) => [c, 1.5 * i]));
  const tight = pens(font, TEXT, -2 / SIZE);
  cases.push({ font: name, what: TEXT + ' -2 mm', file, o: textObject(TEXT, { letterSpacing: -2 }) });
  // One glyph per character (the words hold no ligature the test letters would take).
  items.push(Array.from(TEXT).map((c, i) => [c, tight.xs[i] === undefined ? 0 : tight.xs[i]]));
  jobs.push({ font: file, items });
}

const oracle = JSON.parse(execFileSync(ORACLE, { input: JSON.stringify(jobs) }).toString()).flat();
const docs = new Map();
let within = 0;
const errors = [];
const byFont = new Map();
cases.forEach((c, i) => {
  if (!docs.has(c.file)) docs.set(c.file, docWith(c.file));
  const want = oracle[i] * SIZE * SIZE;
  const got = pageArea(c.o, docs.get(c.file));
  const err = want > 0 ? (got - want) / want : 0;
  c.err = err;
  errors.push(err);
  if (Math.abs(err) <= 0.02) within++;
  if (!byFont.has(c.font)) byFont.set(c.font, []);
  byFont.get(c.font).push(c);
});

// Time of one outline of the words per font (the median of five), parse included.
const times = new Map();
for (const [font, list] of byFont) {
  const c = list.find((x) => x.what === TEXT);
  const d = docs.get(c.file);
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const t0 = process.hrtime.bigint();
    pageArea(c.o, d);
    runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.set(font, runs.sort((a, b) => a - b)[2]);
}

const pct = (e) => (e * 100 >= 0 ? '+' : '') + (e * 100).toFixed(2) + ' %';
console.log('Text outlines against FreeType, ' + SIZE + ' mm (page ' + APP + ')');
for (const [font, list] of byFont) {
  const letters = list.filter((c) => c.what.length === 1);
  const worst = letters.reduce((w, c) => (Math.abs(c.err) > Math.abs(w.err) ? c : w), letters[0]);
  const word = list.find((c) => c.what === TEXT);
  const tight = list.find((c) => c.what === TEXT + ' -2 mm');
  console.log('  ' + font.padEnd(36) + ' word ' + pct(word.err).padStart(10) + '   -2 mm ' + pct(tight.err).padStart(10) +
    '   worst letter ' + worst.what + ' ' + pct(worst.err).padStart(9) + '   ' + times.get(font).toFixed(0).padStart(5) + ' ms');
}
// Letters of CFF fonts alone (curves of third order).
const cff = cases.filter((c) => c.what.length === 1 && c.file.endsWith('.otf')).map((c) => c.err).sort((a, b) => a - b);
if (cff.length) {
  console.log('  CFF letters: median ' + pct(cff[cff.length >> 1]) + ', least ' + pct(cff[0]) + ', ' +
    cff.filter((e) => e < -0.01).length + ' of ' + cff.length + ' lose more than 1 %');
}
const sorted = errors.slice().sort((a, b) => a - b);
console.log('  within 2 %: ' + within + ' of ' + cases.length + ', median ' + pct(sorted[sorted.length >> 1]) +
  ', worst ' + pct(sorted.reduce((w, e) => (Math.abs(e) > Math.abs(w) ? e : w), 0)));

// The request the engine gets for one text object with the largest font.
const big = FONTS.map((f) => [f, fs.statSync(f).size]).sort((a, b) => b[1] - a[1])[0];
if (big) {
  const ctx = load(['csg-1', 'polygon-clipping', 'svgpath', 'opentype', 'vexa-utils', 'parameter', 'engrave', 'vexa-csg', 'CSG_manivexainapp'],
    { atob, console: { log() {}, info() {}, warn() {}, error() {}, debug() {} } });
  const P = ctx.VEXA3D.manivexa.prepare;
  const d = docWith(big[0]);
  d.objects.push(Object.assign(textObject(TEXT), { name: 'Text' }));
  const r = P.prepare(d, 't');
  console.log('  engine request of one text object with ' + path.basename(big[0]) + ' (' + Math.round(big[1] / 1024) + ' KB): ' +
    Math.round(r.text.length / 1024) + ' KB');
}
process.exit(0);
