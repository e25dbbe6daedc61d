'use strict';
// The words of what a text's font could not give: in the page's language,
// with the characters and features filled in; a font row's notes are of
// the file, a text's of its letters too.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('../helpers/vm-loader');
const gen = require('../../tools/locales/generate');
const { makeFont, brokenGlyphFont, CHAINING_LIGA } = require('../helpers/fonts');

function page(tag, errors) {
  const quiet = { log() {}, info() {}, warn() {}, error: (m) => (errors || []).push(m), debug() {} };
  const V = load(['csg-1', 'polygon-clipping', 'svgpath', 'opentype', 'vexa-utils', 'parameter', 'engrave', 'vexa-csg',
    'vexa-store', 'vexa-hash', 'vexa-replace', 'vexa-start', 'vexa-panel', 'vexa-attachments'], { atob, console: quiet }).VEXA3D;
  V.locale.data = gen.localeFor(tag, 'brivo');
  return V;
}
const fontAtt = (vid, bytes) => ({ vid, filetype: 'font/otf', filename: vid + '.otf', content: Buffer.from(bytes).toString('base64') });

test('notes in words of the language, characters and features filled in', () => {
  const cases = [
    ['de-de', { code: 'fontUnreadable' }, 'Schrift nicht lesbar, die eingebaute Schrift steht dafür'],
    ['de-de', { code: 'featuresSkipped', tags: ['liga', 'kern'] }, 'Schriftfunktionen nicht lesbar, ohne sie gesetzt: liga, kern'],
    ['de-de', { code: 'glyphsUnreadable', chars: 'Xä' }, 'Zeichen nicht lesbar, aus der eingebauten Schrift: X ä'],
    ['de-de', { code: 'glyphsMissing', chars: '\u4e2d\ud83d\ude00' }, 'Zeichen fehlen in der Schrift: \u4e2d \ud83d\ude00'],
    ['en-en', { code: 'glyphsMissing', chars: 'Z' }, 'Characters missing from the font: Z'],
    ['de-de', { code: 'glyphsMissing', chars: "$&$'" }, "Zeichen fehlen in der Schrift: $ & $ '"],
    ['de-de', { code: 'unknown' }, '']
  ];
  for (const [tag, note, words] of cases) assert.equal(page(tag).panel.fontNotes.words(note), words, tag + ' ' + note.code);
});

test('a font row says what of the file cannot be read; a text what of its letters', () => {
  const errors = [];
  const V = page('de-de', errors);
  const N = V.panel.fontNotes;
  const doc = {
    objects: [],
    attachments: [fontAtt('good', makeFont()), fontAtt('liga', makeFont(CHAINING_LIGA)), fontAtt('broken', brokenGlyphFont('X')),
      fontAtt('cut', makeFont().subarray(0, 300)), { vid: 'stl', filetype: 'model/stl', content: 'AAAA', _stlproblem: 'offen' }]
  };
  const rows = doc.attachments.map((a) => V.panel.attachments.problemText(a));
  // The drawn font has no letters of the sample text: the row says nothing of them.
  assert.deepEqual(rows, ['', 'Schriftfunktionen nicht lesbar, ohne sie gesetzt: liga', '',
    'Schrift nicht lesbar, die eingebaute Schrift steht dafür', 'offen']);
  const text = (fontVid, content) => ({ vid: 't', type: 'text', fontVid, text: { content } });
  assert.equal(N.textText(text('good', 'XO'), doc), '');
  assert.equal(N.textText(text('good', 'XYO'), doc), 'Zeichen fehlen in der Schrift: Y');
  assert.equal(N.textText(text('broken', 'OX'), doc), 'Zeichen nicht lesbar, aus der eingebauten Schrift: X');
  assert.deepEqual(plain(N.ofText(text('cut', 'XO'), doc)), [{ code: 'fontUnreadable' }]);
  assert.deepEqual(plain(N.ofText({ vid: 'c', type: 'cube' }, doc)), []);
  // Rows and notes are drawn again and again: the console hears of a file only from its outline.
  assert.deepEqual(errors, []);
});
