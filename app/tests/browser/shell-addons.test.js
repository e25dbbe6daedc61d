'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { start } = require('../helpers/browser');

// The shell add-ons in a plain browser; their work inside the desktop app
// is tested against the real shell.
let env;
test.before(async () => { env = await start(); });
test.after(async () => { if (env) await env.stop(); });

test('without the shell bridge only the link remover works', async () => {
  const page = await env.open();
  const r = await page.evaluate(async () => {
    const names = ['UI_wembrasave', 'UI_wintitlebar', 'UI_hidelinks', 'UI_andtitlebar', 'UI_openfile'];
    const links = document.createElement('div');
    links.innerHTML = '<p class="panel-links">a</p><span class="panel-links">b</span>';
    document.body.appendChild(links);
    const direct = document.createElement('nav');
    direct.className = 'panel-links';
    document.body.appendChild(direct);
    await new Promise((r) => setTimeout(r, 0));
    return {
      status: names.map((n) => [n, VEXA3Daddons[n].status, VEXA3Daddons[n].version]),
      left: document.querySelectorAll('.panel-links').length,
      cursor: !!document.getElementById('vexa-wintitlebar-cursor'),
      click: HTMLAnchorElement.prototype.click.toString().includes('native code')
    };
  });
  assert.deepEqual(r.status, [
    ['UI_wembrasave', 'inactive', '1.1.0'],
    ['UI_wintitlebar', 'inactive', '1.0.0'],
    ['UI_hidelinks', 'active', '1.0.0'],
    ['UI_andtitlebar', 'inactive', '1.0.0'],
    ['UI_openfile', 'inactive', '1.2.0']
  ]);
  assert.equal(r.left, 0);
  assert.equal(r.cursor, false);
  assert.equal(r.click, true, 'downloads stay the browser\'s own');
  // Without the shell (and without its WebAssembly files) the engine add-on
  // reports its failed load; nothing else may complain.
  assert.deepEqual(env.errors, []);
  await page.close();
});
