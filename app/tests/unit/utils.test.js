'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadCore } = require('../helpers/vm-loader');

test('escHtml replaces the five characters, the ampersand first', () => {
  const U = loadCore().VEXA3D.utils;
  const cases = [
    ['<img src=x onerror="a">', '&lt;img src=x onerror=&quot;a&quot;&gt;'],
    ["&lt; 'x'", '&amp;lt; &#39;x&#39;'],
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [false, 'false']
  ];
  for (const [value, expected] of cases) assert.equal(U.escHtml(value), expected, String(value));
});

test('cp copies through JSON text', () => {
  const U = loadCore().VEXA3D.utils;
  const src = { a: [1, { b: 2 }], f() {}, u: undefined, n: NaN };
  const copy = U.cp(src);
  assert.equal(JSON.stringify(copy), '{"a":[1,{"b":2}],"n":null}');
  assert.notEqual(copy.a, src.a);
  assert.equal(U.cp(undefined), undefined);
});

test('sanitizeResourceUrl keeps fetches on the page origin', () => {
  const pages = {
    http: 'http://127.0.0.1:8080/app/index.html#url=x',
    shell: 'vexa3d://localhost/index.html',
    file: 'file:///home/u/brivo/index.html'
  };
  const cases = [
    ['http', 'doc.lumo', 'http://127.0.0.1:8080/app/doc.lumo'],
    ['http', '  /files/a.lumo  ', 'http://127.0.0.1:8080/files/a.lumo'],
    ['http', 'http://127.0.0.1:8080/x.lumo', 'http://127.0.0.1:8080/x.lumo'],
    ['http', 'http://127.0.0.1:9090/x.lumo', null],
    ['http', 'https://example.org/x.lumo', null],
    ['http', '//example.org/x.lumo', null],
    ['http', 'javascript:alert(1)', null],
    ['http', 'data:text/plain,hi', null],
    ['http', 'file:///etc/passwd', null],
    ['http', 'http://[bad', null],
    ['http', '', null],
    ['http', '   ', null],
    ['http', 42, null],
    ['http', null, null],
    ['shell', 'addons/LANG_switch/de-de/locale.brivo.json', 'vexa3d://localhost/addons/LANG_switch/de-de/locale.brivo.json'],
    ['shell', 'vexa3d://elsewhere/x', null],
    ['shell', 'http://localhost/x', null],
    ['file', 'doc.lumo', 'file:///home/u/brivo/doc.lumo'],
    ['file', 'file:///tmp/a.lumo', 'file:///tmp/a.lumo'],
    ['file', 'http://127.0.0.1/a.lumo', null]
  ];
  for (const [page, text, expected] of cases) {
    const U = loadCore({ location: { href: pages[page] } }).VEXA3D.utils;
    assert.equal(U.sanitizeResourceUrl(text), expected, page + ' ' + text);
  }
  const none = loadCore().VEXA3D.utils;
  assert.equal(none.sanitizeResourceUrl('a.lumo'), null);
});

test('vivid colours lie in their hue, saturation and lightness ranges', () => {
  const U = loadCore().VEXA3D.utils;
  for (let i = 0; i < 300; i++) {
    const c = U.generateVibrantColor();
    assert.match(c, /^#[0-9a-f]{6}ff$/);
    const [r, g, b] = [1, 3, 5].map((k) => parseInt(c.substr(k, 2), 16) / 255);
    const max = Math.max(r, g, b), min = Math.min(r, g, b);
    const l = (max + min) / 2;
    const s = (max - min) / (1 - Math.abs(2 * l - 1));
    // Rounding to bytes moves the values a little.
    assert.ok(l > 0.44 && l < 0.56, c + ' lightness ' + l);
    assert.ok(s > 0.68 && s <= 1.0001, c + ' saturation ' + s);
  }
  const cases = [[0, '#ff0000'], [120, '#00ff00'], [240, '#0000ff'], [60, '#ffff00'], [300, '#ff00ff']];
  for (const [h, hex] of cases) assert.equal(U.hslToHex(h, 1, 0.5), hex);
});
