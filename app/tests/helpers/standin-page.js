// Pages as the menu tests open them: the stand-in generator builds boxes, and
// the main menu is driven as a user clicks it.
'use strict';

const fs = require('fs');
const path = require('path');

const STANDIN = fs.readFileSync(path.join(__dirname, 'standin-engine.js'), 'utf8');

// A page of `env` (helpers/browser) after the stand-in's first build; every
// alert is accepted and its text kept in page.alerts.
async function openStandinPage(env) {
  const page = await env.open('#autorotate=0&theme=light');
  await page.addScriptTag({ content: STANDIN });
  await page.evaluate(() => VEXA3D.standinFirstBuild());
  page.alerts = [];
  page.on('dialog', (d) => { page.alerts.push(d.message()); d.accept(); });
  return page;
}

// Clicks the main menu's entry `key`, opening the menu first when it is shut.
async function menu(page, key) {
  if (!(await page.locator('#mainmenu').isVisible())) await page.locator('#menubar .menu-btn').click();
  await page.locator('#mainmenu .menu-entry[data-menu="' + key + '"]').click();
}

module.exports = { openStandinPage, menu };
