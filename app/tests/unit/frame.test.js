'use strict';
// The page frame's rules that need no page: theme of the hour, the icon
// table, colour values from the fragment, and where the active item goes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runFile, createContext } = require('../helpers/vm-loader');

const ctx = createContext();
['src/core/utils.js', 'src/ui/icons.js', 'src/ui/themes.js', 'src/ui/centering.js', 'src/ui/pagecolorsetter.js'].forEach((f) => runFile(ctx, f));
const V = ctx.VEXA3D;

test('the theme of the hour', () => {
  const at = (h, m) => new Date(2026, 0, 5, h, m);
  const cases = [[8, 59, 'light'], [9, 0, 'gray'], [16, 59, 'gray'], [17, 0, 'light'], [19, 59, 'light'], [20, 0, 'dark'],
    [0, 0, 'dark'], [5, 59, 'dark'], [6, 0, 'light']];
  for (const [h, m, want] of cases) assert.equal(V.ui.getDefaultTheme(at(h, m)), want, h + ':' + m);
});

test('the icon table holds the listed keys as SVG drawn in the text colour', () => {
  const keys = Object.keys(V.icons);
  assert.equal(keys.length, 172);
  assert.deepEqual(keys.slice(0, 4), ['baseObjects', 'objectsToSubtract', 'objectsToIntersect', 'delete']);
  assert.equal(keys[keys.length - 1], 'cncLathe');
  assert.ok(keys.includes('sliceFillType') && keys.includes('SliceFillType'));
  for (const k of keys) {
    assert.match(V.icons[k], /^<svg [^>]*stroke="currentColor"[^>]*>.*<\/svg>$/, k);
    assert.doesNotMatch(V.icons[k], /undefined|NaN/, k);
  }
  assert.equal(V.icon('cube'), V.icons.cube);
  assert.equal(V.icon('toString'), '');
  assert.equal(V.icon(undefined), '');
  assert.equal(V.iconsHidden.length, 15);
  assert.ok(V.iconsHidden.every((k) => keys.includes(k)));
});

test('the icons that the item actions and every maker button name are drawn', () => {
  const { makerButtons } = require('../../tools/locales/catalogue');
  const asked = ['export'].concat(makerButtons(['fdm', 'fraese', 'cncLathe', 'factory'], '').map((b) => b.icon));
  for (const k of asked) assert.match(V.icon(k), /^<svg /, k);
  assert.ok(!('export' in V.icons) && !('mill' in V.icons), 'the picker offers no image twice');
});

test('colour texts from the fragment: only hex colours reach the page', () => {
  const PC = V.pagecolorsetter;
  const cases = [['#fff', true], ['#ffff', true], ['#a1b2c3', true], ['#a1b2c3d4', true], ['#a1b2c', false],
    ['url(https://x.example/a.png)', false], ['#fff;background:url(x)', false], ['red', false], ['', false], [null, false]];
  for (const [v, ok] of cases) assert.equal(PC.isColorValue(v), ok, String(v));
  const parsed = PC.parseHash('#theme=dark&ui-accent=%23ff0000&icon-bg=url(x)&x-y=%23fff&bad=%E0%A4%A');
  assert.deepEqual(JSON.parse(JSON.stringify(parsed)), { '--ui-accent': '#ff0000', '--icon-bg': 'url(x)' });
  assert.equal(PC.vars.length, 10);
  assert.deepEqual([...PC.vars.map((v) => v.name).slice(0, 3)], ['--ui-bg-left', '--ui-bg-right', '--ui-border']);
});

test('the active item goes to the middle of the band the sticky bars leave', () => {
  const UI = V.ui;
  const band = UI.visibleBand({ top: 0, bottom: 800 }, [
    { top: 0, bottom: 70 }, // menu strip at the top
    { top: 750, bottom: 800 }, // bottom bar
    { top: 900, bottom: 950 } // wholly outside: ignored
  ]);
  assert.deepEqual(JSON.parse(JSON.stringify(band)), { top: 70, bottom: 750 });
  // Band 680: an item of 100 is centred (middle at 410).
  assert.equal(UI.centerShift(band, { top: 500, bottom: 600 }), 550 - 410);
  // Taller than band / 1.1: its top goes 4 px below the band's top.
  const tall = { top: 300, bottom: 950 };
  assert.equal(tall.top - UI.centerShift(band, tall), 74);
});
