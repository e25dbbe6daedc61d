// Writes the locale files of the language switch from the language tables
// (texts/<tag>.txt) and the catalogue: addons/LANG_switch/<tag>/basis.json
// and locale.<profile>.json for every profile of that language.
// Also gives the page build the inline locale (build profile, build language).
'use strict';

const fs = require('fs');
const path = require('path');
const catalogue = require('./catalogue');

const TEXT_DIR = path.join(__dirname, 'texts');
const BUILD_LANGUAGE = 'de-de';
const BUILD_PROFILE = 'brivo';

// Menu order of the languages.
const LANGUAGES = ['de-de', 'en-en', 'fr-fr', 'es-es', 'it-it', 'pt-pt', 'ca-ca', 'gl-gl', 'nl-nl',
  'sv-sv', 'da-da', 'no-no', 'is-is', 'fi-fi', 'el-el', 'ga-ga', 'cy-cy', 'eu-eu', 'lb-lb', 'zh-zh',
  'hi-hi', 'ar-ar', 'bn-bn', 'ru-ru', 'ur-ur', 'id-id', 'ja-ja', 'sw-sw', 'sk-sk'];

// The tooltips of the frame's buttons and the labels of the theme and
// auto-centre controls follow the entries of each menu.
const MAIN_MENU = ['preview', 'rename', 'new', 'open', 'import', 'importMerge', 'save', 'export',
  'menuTitle', 'addTitle', 'attachmentAddTitle'];
const OPT_MENU = ['resetLabel', 'defaults', 'uiColorSetterLabel', 'uiColorSetterOff', 'uiColorSetterOn', 'urlLabel',
  'urlPlaceholder', 'load', 'viewLabel', 'viewMatcapAuto', 'viewMatcap', 'viewMatcapLight', 'viewStandard',
  'viewWireframe', 'rotationLabel', 'rotSlow', 'rotMid', 'rotFast', 'autoRotateLabel', 'autoRotateStart',
  'autoRotateStop', 'designLabel', 'designLight', 'designDark', 'gridLabel', 'gridToggle', 'fullscreenLabel',
  'fullscreenToggle', 'lightMovementLabel', 'lightOff', 'lightCircular', 'lightSpherical', 'orderLabel',
  'orderNewest', 'orderOldest', 'localeUrlPlaceholder', 'localeUrlLabel', 'loadVexa', 'loadMenu',
  'designGray', 'autoCenterActiveLabel', 'autoCenterActiveOn', 'autoCenterActiveOff', 'optionsTitle', 'rotationTitle'];

// What a text's font could not give (the page fills in characters and tags).
const FONT_NOTES = ['fontUnreadable', 'featuresSkipped', 'glyphsUnreadable', 'glyphsMissing'];
// What the page says to the user when something fails or falls back.
const MESSAGES = ['notDesignText', 'notDesignList', 'exprTitle', 'exprWord', 'exprSyntax', 'exprNoNumber', 'exprMissingRef',
  'engineNoAnswer', 'engineRow', 'engineStatus', 'stlCrossing'];

const SLICER_GROUPS = {
  slicing: ['layer_height', 'wall_loops', 'bottom_shell_layers', 'top_shell_layers', 'sparse_infill_density', 'sparse_infill_pattern'],
  filament: ['filament_type', 'filament_colour', 'nozzle_temperature', 'bed_temperature', 'min_fan_speed', 'max_fan_speed',
    'filament_flow_ratio', 'pressure_advance', 'retraction_length', 'retraction_speed', 'z_hop', 'outer_wall_speed',
    'inner_wall_speed', 'sparse_infill_speed', 'travel_speed'],
  firstlayer: ['initial_layer_height', 'initial_layer_nozzle_temp', 'initial_layer_bed_temp', 'initial_layer_speed', 'brim_type', 'brim_width'],
  support: ['enable_support', 'support_type', 'support_threshold_angle'],
  printbed: ['deviceName', 'bedWidth', 'bedDepth', 'maxHeight'],
  expert: ['spiral_mode', 'wall_generator', 'elefant_foot_compensation', 'xy_contour_compensation', 'xy_hole_compensation', 'skirt_loops', 'skirt_distance']
};

const group = (g, keys) => [g].concat(keys.map((k) => g + '.' + k));

// Keyed as the inspector looks labels up: by the field's full key, else by
// its last segment (the thread's fields are in its size group).
const PARAM_LABELS = [].concat(
  ['actionDelete', 'actionCopy', 'actionExportStl', 'actionExport3mf', 'actionExportSvg', 'actionExportStep',
    'svgUndrawnText', 'svgUndrawnImage', 'svgUndrawnStroke', 'svgUndrawnEffects',
    'copies', 'copiesCount', 'copiesDegree', 'copiesRows', 'copiesColumns', 'copiesX', 'copiesY', 'mirror', 'wall',
    'move', 'rotate', 'size', 'color', 'more', 'faseTopOuter', 'faseTopInner', 'svgVid', 'baseObjects', 'sendfile',
    'tool.diameter', 'tool.cuttingAngle', 'tool.maxDepth', 'tool.flutes', 'tool.spindleRpm', 'tool.spindleDir', 'tool.coolant',
    'feed.plunge', 'feed.zDown', 'feed.horizontal', 'feed.travel', 'feed.depthPerPass', 'feed.safety', 'feed.maxSideDepth',
    'feed.sideAllowance', 'tool.rpm', 'tool.tipShape', 'tool.tipWidth', 'tool.tipMaxDepth', 'plates', 'drillbit',
    'operation.strategy', 'operation.direction', 'finish.sideStock', 'finish.floorStock', 'finish.tabCount',
    'finish.tabWidth', 'finish.tabHeight', 'gcode', 'gcode.gcodePre', 'gcode.gcodePost', 'drehteile', 'toolbit',
    'stock.stockDiameter', 'stock.stockLength', 'stock.stockMaterial', 'rpm', 'diameter', 'slices', 'twist'],
  group('slicing', SLICER_GROUPS.slicing), group('filament', SLICER_GROUPS.filament),
  group('firstlayer', SLICER_GROUPS.firstlayer), group('support', SLICER_GROUPS.support),
  group('printbed', SLICER_GROUPS.printbed), ['extruder', 'extruder.nozzle_diameter'],
  group('expert', SLICER_GROUPS.expert),
  ['gcode.machine_start_gcode', 'gcode.machine_end_gcode', 'expert.outputFormat', 'base', 'height',
    'makerButton.cncLathe', 'makerButton.factory', 'makerButton.fdm', 'makerButton.fraese',
    'size.standard', 'size.screw', 'size.internal', 'bed', 'brim',
    'text.content', 'text.fontSize', 'text.lineHeight', 'text.letterSpacing', 'text.align', 'fontVid',
    'subtractObjects', 'intersectObjects', 'previewDownload', 'name', 'text', 'grid',
    'scale', 'mirror.axis', 'outershell', 'innercuts', 'outcut', 'bottom', 'top', 'imageVid', 'value', 'info', 'info.icon',
    'attachmentVids', 'attachmentVid', 'partvalues', 'union', 'subtract', 'intersect'],
  ['slicer', 'variant', 'menuLabel'], group('sendfile', ['url', 'format', 'buttontext', 'subtext', 'subimage']).slice(1),
  group('manufactory', ['websiteurl', 'street', 'streetNumber', 'postalCode', 'city', 'country', 'phone', 'email', 'contactPerson', 'taxId'])
);

// Dropdown groups with their option values. Options that are names of
// products, materials or standards carry the same label in every language.
const SAME = (v) => ({ same: v });
const DROPDOWNS = [
  ['copies', ['none', 'radial', 'grid', 'hex']],
  ['mirror', ['none', SAME('x'), SAME('y')]],
  ['tool.tipShape', ['flat', 'round', 'pointed']],
  ['tool.spindleDir', ['cw', 'ccw']],
  ['tool.coolant', ['off', 'flood', 'mist']],
  ['stock.stockMaterial', ['steel', 'aluminum', 'brass', 'plastic', 'other']],
  ['operation.strategy', ['pocket', 'profile', 'drill', 'face', 'engrave']],
  ['operation.direction', ['climb', 'conventional']],
  ['slicing.sparse_infill_pattern', ['gyroid', 'rectilinear', 'grid', 'line', 'triangles', 'tri-hexagon', 'cubic', 'honeycomb', 'lightning', 'concentric']],
  ['expert.wall_generator', [SAME('arachne'), 'classic']],
  ['filament.filament_type', ['PLA', 'PETG', 'TPU', 'ABS', 'ASA'].map(SAME)],
  ['firstlayer.brim_type', ['no_brim', 'outer_only', 'inner_only', 'outer_and_inner']],
  ['support.support_type', ['normal(auto)', 'tree(auto)', 'normal(manual)', 'tree(manual)']],
  ['printbed.deviceName', ['Bambu Lab A1', 'Bambu Lab A1 Mini', 'Bambu Lab H2S', 'Bambu Lab A2L'].map(SAME)],
  ['expert.outputFormat', ['gcode.3mf', 'gcode'].map(SAME)],
  ['size.standard', ['custom'].concat(['M3', 'M4', 'M5', 'M6', 'M8', 'M10', 'M12', 'M16', 'M20'].map(SAME))],
  ['size.internal', ['external', 'internal']],
  ['text.align', ['left', 'center', 'right']],
  ['invert', ['off', 'on']],
  ['inputstyle', ['number', 'slider', 'text']]
];
const WALL_SEQUENCE = ['slicing.wall_sequence', ['inner_outer', 'outer_inner', 'inner_outer_inner']];
const SAME_LABELS = { x: 'X', y: 'Y', arachne: 'Arachne' };

function parseTable(text, file) {
  const out = Object.create(null);
  text.split(/\r?\n/).forEach((line, i) => {
    if (/^\s*(#|$)/.test(line)) return;
    const cut = line.indexOf(' = ');
    if (cut < 0) throw new Error(file + ':' + (i + 1) + ': expected "key = text"');
    const key = line.slice(0, cut).trim();
    if (key in out) throw new Error(file + ':' + (i + 1) + ': key ' + key + ' given twice');
    out[key] = line.slice(cut + 3).trim();
  });
  return out;
}

const tables = new Map();
function table(tag) {
  if (!tables.has(tag)) {
    const file = path.join(TEXT_DIR, tag + '.txt');
    tables.set(tag, parseTable(fs.readFileSync(file, 'utf8'), path.relative(process.cwd(), file)));
  }
  return tables.get(tag);
}

function availableLanguages() {
  return LANGUAGES.filter((tag) => fs.existsSync(path.join(TEXT_DIR, tag + '.txt')));
}

// The languages a profile exists in.
function languagesOf(profile) {
  const p = catalogue.PROFILES[profile];
  return p.languages ? p.languages.slice() : LANGUAGES.slice();
}

function texts(tag) {
  const tab = table(tag);
  return (key) => {
    if (!(key in tab) || tab[key] === '') throw new Error('language table ' + tag + ' has no text for ' + key);
    return tab[key];
  };
}

function templateGroups(tpl) {
  return Object.keys(tpl).filter((k) => tpl[k] && typeof tpl[k] === 'object');
}

function dropdownLabels(t, withWallSequence) {
  const out = {};
  let groups = DROPDOWNS;
  if (withWallSequence) groups = DROPDOWNS.map((g) => (g[0] === 'expert.wall_generator' ? WALL_SEQUENCE : g));
  for (const [name, options] of groups) {
    const labels = {};
    for (const o of options) {
      if (typeof o === 'object') labels[o.same] = SAME_LABELS[o.same] || o.same;
      else labels[o] = t('dropdown.' + name + '.' + o);
    }
    out[name] = labels;
  }
  return out;
}

// The locale data of one language; profile null gives the master with
// every section and no profile header.
function localeFor(tag, profile, options) {
  const t = texts(tag);
  const p = catalogue.PROFILES[profile || '3d-full'];
  const host = options && options.makerHost !== undefined ? options.makerHost : '';
  const sel = catalogue.selection(profile || '3d-full');
  const out = {};
  if (profile) {
    out.profile = profile;
    out.description = t('profile.' + profile + '.description');
    out.useCase = t('profile.' + profile + '.useCase');
  }
  out.mainMenu = {};
  MAIN_MENU.forEach((k) => { out.mainMenu[k] = t('mainMenu.' + k); });
  out.optMenu = {};
  OPT_MENU.forEach((k) => { out.optMenu[k] = t('optMenu.' + k); });
  out.messages = {};
  MESSAGES.forEach((k) => { out.messages[k] = t('messages.' + k); });
  out.addMenu = {
    categories: sel.map(([cat]) => ({ key: cat, label: t('category.' + cat) })),
    types: {}
  };
  sel.forEach(([cat, types]) => { out.addMenu.types[cat] = types; });

  const defaults = [];
  const objectTypes = {};
  sel.forEach(([, types]) => types.forEach((type) => {
    const list = catalogue.templatesOf(type, t, { hull: !!p.hull });
    list.forEach((x) => defaults.push(x));
    objectTypes[type] = { label: t('type.' + type), params: templateGroups(list[0]) };
  }));
  Object.keys(catalogue.FIELD_LABELS).forEach((field) => {
    if (objectTypes[field.split('.')[0]]) objectTypes[field] = t(catalogue.FIELD_LABELS[field]);
  });
  out.objectTypes = objectTypes;
  out.defaults = defaults;
  out.paramLabels = {};
  PARAM_LABELS.forEach((k) => { out.paramLabels[k] = t('param.' + k); });
  out.dropdownLabels = dropdownLabels(t, !!p.wallSequence);
  out.fontNotes = {};
  FONT_NOTES.forEach((k) => { out.fontNotes[k] = t('fontNotes.' + k); });
  out.makerUploadHost = host;
  out.makerButtons = catalogue.makerButtons(p.buttons, host);
  return out;
}

function inlineLocale(options) {
  return localeFor(BUILD_LANGUAGE, BUILD_PROFILE, options);
}

// { "<tag>/<file>": data } for every language that has a table.
function allFiles(options) {
  const files = {};
  for (const tag of availableLanguages()) {
    files[tag + '/basis.json'] = localeFor(tag, null, options);
    for (const profile of Object.keys(catalogue.PROFILES)) {
      if (languagesOf(profile).includes(tag)) files[tag + '/locale.' + profile + '.json'] = localeFor(tag, profile, options);
    }
  }
  return files;
}

function buildOptions() {
  return { makerHost: process.env.VEXA3D_MAKER_HOST || '' };
}

// Page build step: writes the files below <outDir>/addons/LANG_switch.
function write({ outDir }) {
  const dir = path.join(outDir, 'addons', 'LANG_switch');
  const files = allFiles(buildOptions());
  for (const [rel, data] of Object.entries(files)) {
    const full = path.join(dir, rel);
    fs.mkdirSync(path.dirname(full), { recursive: true });
    fs.writeFileSync(full, JSON.stringify(data) + '\n');
  }
  return Object.keys(files).length;
}

module.exports = write;
Object.assign(module.exports, {
  LANGUAGES, MAIN_MENU, OPT_MENU, PARAM_LABELS, FONT_NOTES, DROPDOWNS, BUILD_LANGUAGE, BUILD_PROFILE,
  localeFor, inlineLocale, allFiles, availableLanguages, languagesOf, parseTable, table, buildOptions
});
