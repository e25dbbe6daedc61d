'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadCore, plain } = require('../helpers/vm-loader');

// A location and history pair that records how the address was changed.
function page(hash) {
  const loc = { href: 'http://127.0.0.1:8080/index.html' + hash };
  Object.defineProperty(loc, 'hash', {
    get() { const i = loc.href.indexOf('#'); return i < 0 ? '' : loc.href.slice(i); },
    set(v) { loc.assigned = (loc.assigned || 0) + 1; loc.href = loc.href.split('#')[0] + (v ? '#' + String(v).replace(/^#/, '') : ''); }
  });
  const history = {
    state: null,
    entries: 0,
    replaceState(state, title, url) { loc.href = url; this.replaced = (this.replaced || 0) + 1; }
  };
  const g = loadCore({ location: loc, history });
  return { H: g.VEXA3D.hash, loc, history };
}

test('fragment settings are read as form-encoded pairs', () => {
  const { H } = page('#theme=dark&url=a%20b.lumo&preview&order=newest&theme=light');
  assert.equal(H.get('theme'), 'dark');
  assert.equal(H.get('url'), 'a b.lumo');
  assert.equal(H.get('preview'), '');
  assert.equal(H.get('missing'), null);
  assert.deepEqual(plain(H.parse()), { theme: 'dark', url: 'a b.lumo', preview: '', order: 'newest' });
  assert.deepEqual(plain(page('').H.parse()), {});
});

test('setting one key keeps the others in their order, without history entries', () => {
  const steps = [
    // [start fragment, key, value, fragment afterwards]
    ['#a=1&url=x.lumo&b=2', 'url', '', '#a=1&b=2'],
    ['#a=1&url=x.lumo&b=2', 'url', null, '#a=1&b=2'],
    ['#a=1&url=x.lumo&b=2', 'url', undefined, '#a=1&b=2'],
    ['#a=1&url=x.lumo&b=2', 'url', 'y.lumo', '#a=1&url=y.lumo&b=2'],
    ['#a=1', 'theme', 'dark', '#a=1&theme=dark'],
    ['', 'theme', 'gray', '#theme=gray'],
    ['#theme=gray', 'theme', '', ''],
    ['#a=1', 'rot', 0.5, '#a=1&rot=0.5'],
    ['#a=1', 'name', 'ä & b=c', '#a=1&name=%C3%A4+%26+b%3Dc'],
    ['#a=1', 'missing', '', '#a=1']
  ];
  for (const [start, key, value, after] of steps) {
    const { H, loc, history } = page(start);
    H.set(key, value);
    assert.equal(loc.hash, after, start + ' ' + key + '=' + value);
    assert.equal(history.replaced, 1);
    assert.equal(loc.assigned, undefined);
    if (value) assert.equal(H.get(key), String(value));
  }
});

test('keys written one after another all stay', () => {
  const { H, loc } = page('#url=start.lumo');
  H.set('theme', 'dark');
  H.set('autocenterActive', 'true');
  H.set('theme', 'light');
  H.set('url', '');
  assert.equal(loc.hash, '#theme=light&autocenterActive=true');
});

test('without history the fragment is assigned', () => {
  const loc = { href: 'http://h/index.html', hash: '' };
  const H = loadCore({ location: loc }).VEXA3D.hash;
  H.set('theme', 'dark');
  assert.equal(loc.hash, '#theme=dark');
});
