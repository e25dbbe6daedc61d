'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('../helpers/vm-loader');

const PAGE = 'http://127.0.0.1:8000/index.html';
const INLINE_LOCALE = { mainMenu: { new: 'Neu' }, defaults: [] };
const INLINE_DOC = { vid: 'vidStart', objects: [{ vid: 'a', type: 'cube' }, { vid: 'b', type: 'cube', visible: false }, { vid: 'p', type: 'parameter' }] };

// A page without DOM: fragment, storage, browser languages and the network
// are fakes. `files` maps a path below the page to a body, a status, or
// 'hang' for a request that never answers.
function page({ hash = '', languages = ['de-DE'], stored = null, files = {}, addons = {} } = {}) {
  const fetched = [];
  const alerts = [];
  const warnings = [];
  const location = { href: PAGE + hash, get hash() { const i = this.href.indexOf('#'); return i < 0 ? '' : this.href.slice(i); } };
  const history = { state: null, replaceState(s, t, url) { location.href = url; } };
  const store = new Map(stored ? [['vexa3d.language', stored]] : []);
  const localStorage = {
    getItem: (k) => (store.has(k) ? store.get(k) : null),
    setItem: (k, v) => store.set(k, String(v)),
    removeItem: (k) => store.delete(k)
  };
  const fetch = (url, init) => {
    const rel = String(url).replace('http://127.0.0.1:8000/', '');
    fetched.push(rel);
    const body = files[rel];
    if (body === 'hang') {
      return new Promise((resolve, reject) => init.signal.addEventListener('abort', () => reject(new Error('aborted'))));
    }
    if (body === undefined) return Promise.resolve({ ok: false, status: 404, text: () => Promise.resolve('') });
    if (typeof body === 'number') return Promise.resolve({ ok: false, status: body, text: () => Promise.resolve('') });
    return Promise.resolve({ ok: true, status: 200, text: () => Promise.resolve(typeof body === 'string' ? body : JSON.stringify(body)) });
  };
  const ctx = load(['vexa-utils', 'parameter', 'vexa-store', 'vexa-hash', 'vexa-addons', 'vexa-start'], {
    location, history, localStorage, fetch, AbortController,
    navigator: { languages, language: languages[0] },
    alert: (m) => alerts.push(m),
    console: { log() {}, error() {}, warn: (m) => warnings.push(m) },
    VEXA3DlocaleJson: INLINE_LOCALE, VEXA3DtemplateJson: INLINE_DOC,
    VEXA3D_defaultLocaleProfile: 'brivo', VEXA3Daddons: addons,
    setInterval, clearInterval
  });
  ctx.VEXA3D.start.fetchTimeoutMs = 30;
  return { ctx, V: ctx.VEXA3D, fetched, alerts, warnings, store, location };
}

function withLangSwitch(opts) {
  const p = page(opts);
  const vm = require('vm');
  const fs = require('fs');
  const path = require('path');
  const file = path.join(__dirname, '../../src/addons/LANG_switch.js');
  new vm.Script(fs.readFileSync(file, 'utf8'), { filename: file }).runInContext(p.ctx);
  p.entry = p.ctx.VEXA3Daddons.LANG_switch;
  return p;
}

const loadLocale = (p) => new Promise((resolve) => p.V.locale.load(resolve));
const loadStart = (p) => new Promise((resolve) => p.V.template.load(resolve));
const file = (tag) => 'addons/LANG_switch/' + tag + '/locale.brivo.json';
const localeOf = (tag) => ({ mainMenu: { new: 'new:' + tag }, defaults: [] });

test('the language switch enters itself and replaces the loader at once', () => {
  const p = withLangSwitch();
  assert.deepEqual([p.entry.status, p.entry.version, p.entry.activeTag], ['ready', '0.4.0', null]);
  assert.equal(typeof p.V.locale.load, 'function');
  assert.equal(p.entry.fileUrl('fr-fr'), 'addons/LANG_switch/fr-fr/locale.brivo.json');
});

test('browser languages map to the supported tags', () => {
  const { entry } = withLangSwitch();
  const tags = ['de-de', 'en-en', 'fr-fr', 'pt-pt', 'no-no', 'zh-zh'];
  const cases = [
    [['de-DE'], 'de-de'], [['en-US'], 'en-en'], [['pt-BR', 'en'], 'pt-pt'], [['nb'], 'no-no'], [['nn-NO'], 'no-no'],
    [['fr'], 'fr-fr'], [['xx'], null], [['zh-Hans-CN'], 'zh-zh'], [['-x', 'EN'], 'en-en'], [[], null]
  ];
  for (const [langs, tag] of cases) assert.equal(entry.matchLanguages(langs, tags), tag, langs.join(','));
});

test('locale loading falls through stored, browser and English to the inline locale', async (t) => {
  await t.test('the stored tag comes first', async () => {
    const p = withLangSwitch({ stored: 'fr-fr', files: { [file('fr-fr')]: localeOf('fr-fr'), [file('de-de')]: localeOf('de-de') } });
    await loadLocale(p);
    assert.deepEqual([p.V.locale.data.mainMenu.new, p.entry.activeTag], ['new:fr-fr', 'fr-fr']);
  });

  await t.test('a stored tag that is not supported is ignored for the browser language', async () => {
    const p = withLangSwitch({ stored: 'xx-xx', files: { [file('de-de')]: localeOf('de-de') } });
    await loadLocale(p);
    assert.equal(p.entry.activeTag, 'de-de');
    assert.ok(!p.fetched.some((f) => f.includes('xx-xx')));
  });

  await t.test('failures and a fetch that never answers move on; each tag is tried once', async () => {
    const p = withLangSwitch({ stored: 'de-de', languages: ['de-DE', 'en'], files: { [file('de-de')]: 'hang', [file('en-en')]: localeOf('en-en') } });
    await loadLocale(p);
    assert.equal(p.entry.activeTag, 'en-en');
    assert.deepEqual(p.fetched, [file('de-de'), file('en-en')]);
  });

  await t.test('broken files end at the inline locale', async () => {
    const p = withLangSwitch({ languages: ['fr'], files: { [file('fr-fr')]: '{not json', [file('en-en')]: '[1,2]' } });
    await loadLocale(p);
    assert.equal(p.V.locale.data, p.ctx.VEXA3DlocaleJson);
    assert.equal(p.entry.activeTag, null);
    assert.deepEqual(p.fetched, [file('fr-fr'), file('en-en')]);
  });

  await t.test('an allowed fragment locale that fails gives the inline locale, not the stored one', async () => {
    const p = withLangSwitch({ hash: '#locale=my.json', stored: 'fr-fr', files: { 'my.json': 500, [file('fr-fr')]: localeOf('fr-fr') } });
    await loadLocale(p);
    assert.equal(p.V.locale.data, p.ctx.VEXA3DlocaleJson);
    assert.deepEqual(p.fetched, ['my.json']);
  });

  await t.test('a fragment locale loads without an active tag; one of another origin is ignored', async () => {
    const p = withLangSwitch({ hash: '#locale=my.json', files: { 'my.json': localeOf('mine') } });
    await loadLocale(p);
    assert.deepEqual([p.V.locale.data.mainMenu.new, p.entry.activeTag], ['new:mine', null]);
    const q = withLangSwitch({ hash: '#locale=' + encodeURIComponent('http://evil.example/x.json'), files: { [file('de-de')]: localeOf('de-de') } });
    await loadLocale(q);
    assert.equal(q.entry.activeTag, 'de-de');
    assert.deepEqual(q.fetched, [file('de-de')]);
  });
});

test('select stores a language that loads and changes nothing when it fails', async () => {
  const p = withLangSwitch({ files: { [file('de-de')]: localeOf('de-de'), [file('ja-ja')]: localeOf('ja-ja') } });
  await loadLocale(p);
  assert.equal(await p.entry.select('ja-ja'), true);
  assert.deepEqual([p.V.locale.data.mainMenu.new, p.entry.activeTag, p.store.get('vexa3d.language')], ['new:ja-ja', 'ja-ja', 'ja-ja']);
  assert.equal(await p.entry.select('sk-sk'), false);
  assert.deepEqual([p.V.locale.data.mainMenu.new, p.entry.activeTag, p.store.get('vexa3d.language')], ['new:ja-ja', 'ja-ja', 'ja-ja']);
  assert.match(p.warnings.at(-1), /^\[LANG_switch\] could not load "sk-sk": HTTP 404$/);
  assert.equal(await p.entry.select('xx-xx'), false);
  assert.equal(p.fetched.filter((f) => f.includes('xx-xx')).length, 0);
  await p.entry.reset();
  assert.deepEqual([p.store.has('vexa3d.language'), p.entry.activeTag], [false, 'de-de']);
});

test('the start document: inline, from an allowed address, and every refusal falls back', async (t) => {
  await t.test('without url the inline document is kept as vexa', async () => {
    const p = page();
    const doc = await loadStart(p);
    assert.equal(doc, p.ctx.VEXA3DtemplateJson);
    assert.equal(p.V.template.vexa, doc);
  });

  await t.test('an allowed address loads its design', async () => {
    const p = page({ hash: '#url=designs/a.lumo&theme=dark', files: { 'designs/a.lumo': { objects: [{ vid: 'x' }] } } });
    assert.deepEqual(plain(await loadStart(p)), { objects: [{ vid: 'x' }] });
    assert.deepEqual(p.alerts, []);
  });

  const cases = [
    ['another origin', '#url=' + encodeURIComponent('https://evil.example/a.lumo'), {}, /^URL nicht erlaubt \(nur eigene Domain \/ lokale Dateien\): https:\/\/evil\.example\/a\.lumo\nFallback auf Template\.$/],
    ['not found', '#url=a.lumo', {}, /^Fehler beim Laden: HTTP 404\nFallback auf Template\.$/],
    ['no answer', '#url=a.lumo', { 'a.lumo': 'hang' }, /^Fehler beim Laden: Zeitüberschreitung/],
    ['not JSON', '#url=a.lumo', { 'a.lumo': '<html>' }, /^Fehler beim Laden: .*JSON/],
    ['an array', '#url=a.lumo', { 'a.lumo': [] }, /^Fehler beim Laden: keine gültige LUMO-Datei/],
    ['null', '#url=a.lumo', { 'a.lumo': 'null' }, /^Fehler beim Laden: keine gültige LUMO-Datei/],
    ['no object list', '#url=a.lumo', { 'a.lumo': { name: 'x' } }, /^Fehler beim Laden: keine gültige LUMO-Datei/]
  ];
  for (const [name, hash, files, message] of cases) {
    await t.test(name, async () => {
      const p = page({ hash: hash + '&theme=dark', files });
      const doc = await loadStart(p);
      assert.equal(doc, p.ctx.VEXA3DtemplateJson);
      assert.equal(p.alerts.length, 1);
      assert.match(p.alerts[0], message);
      assert.equal(p.location.hash, '#theme=dark', 'the url key is removed, the others stay');
    });
  }
});

test('start-up requests the first views only without an engine add-on', async () => {
  for (const [addons, expected] of [[{}, ['a', 'p']], [{ CSG_manivexainapp: { status: 'loading', version: '0.1.5' } }, []]]) {
    const p = page({ addons });
    const requested = [];
    p.V.async = { requestView: (doc, vid, res) => requested.push([vid, res]) };
    const container = { setAttribute() {}, ownerDocument: { getElementById: () => null } };
    p.V.ui = { init() {} };
    p.V.start.open(container, p.ctx.VEXA3DtemplateJson);
    assert.deepEqual(requested.map(([vid]) => vid), expected, 'every object not hidden');
    assert.ok(requested.every(([, res]) => res === 32));
    assert.notEqual(p.V.tabs.tab1.file, p.ctx.VEXA3DtemplateJson);
  }
});
