// The object catalogue: add-menu categories, the selection of every feature
// profile, the maker buttons and the templates. Values are the same in every
// language; texts come from the language tables through `t(key)`.
'use strict';

const gcode = require('./gcode');

const CATEGORIES = [
  ['3d-basis', ['cube', 'cylinder', 'sphere', 'triangle', 'cone', 'torus']],
  ['modify', ['union', 'subtract', 'intersect', 'stretch', 'mirror']],
  ['2d', ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'loft', 'extrudetwist', 'thread']],
  ['engrave', ['text', 'svg', 'bumpmesh', 'bumpmeshCylinder', 'slice']],
  ['einfuegung', ['parameter', 'polygons', 'includepart', 'rectangularGrid', 'radialArray', 'hexagonalGrid']],
  ['makers', ['slicer', 'fdm', 'factory', 'drillbit', 'fraese', 'toolbit', 'cncLathe']]
];

const ALL = 'all';
const ALL_BUTTONS = ['fdm', 'fraese', 'cncLathe', 'factory'];

// Per profile: the categories it lists in menu order, each with "all" or
// the types it offers; the maker buttons; whether its dropdown labels carry
// the wall sequence in place of the wall generator and its merge2d template
// the hull flag; the languages it exists in (null: every language).
const PROFILES = {
  '3d-full': {
    categories: { '3d-basis': ALL, modify: ALL, '2d': ALL, engrave: ALL, einfuegung: ALL, makers: ALL },
    buttons: ALL_BUTTONS, languages: null
  },
  brivo: {
    categories: { '3d-basis': ALL, modify: ALL, '2d': ALL, engrave: ALL, einfuegung: ALL, makers: ['slicer', 'fdm', 'factory'] },
    buttons: ['fdm', 'factory'], languages: null
  },
  dravik: {
    categories: { '2d': ALL, engrave: ALL, einfuegung: ALL, makers: ALL },
    buttons: ALL_BUTTONS, languages: null
  },
  '3d-kids': {
    categories: {
      '3d-basis': ALL, modify: ALL,
      '2d': ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'extrudetwist', 'thread'],
      engrave: ['text', 'svg', 'bumpmesh', 'bumpmeshCylinder'], einfuegung: ALL, makers: []
    },
    buttons: ALL_BUTTONS, wallSequence: true, hull: true, languages: ['de-de', 'en-en']
  },
  '5-axis-milling': {
    categories: {
      '3d-basis': ALL, modify: ALL,
      '2d': ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'loft', 'thread'],
      engrave: ALL, einfuegung: ALL, makers: ['drillbit', 'fraese', 'toolbit', 'cncLathe']
    },
    buttons: ALL_BUTTONS, wallSequence: true, languages: ['de-de', 'en-en']
  },
  'cnc-both': {
    categories: {
      '2d': ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'extrudetwist', 'thread'],
      einfuegung: ['parameter', 'polygons', 'includepart'], makers: ['drillbit', 'fraese', 'toolbit', 'cncLathe']
    },
    buttons: ALL_BUTTONS, wallSequence: true, languages: ['de-de', 'en-en']
  },
  'cnc-plates': {
    categories: {
      '2d': ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'extrudetwist', 'thread'],
      einfuegung: ['parameter', 'polygons', 'includepart'], makers: ['drillbit', 'fraese']
    },
    buttons: ALL_BUTTONS, wallSequence: true, languages: ['de-de', 'en-en']
  },
  'engraving-laser': {
    categories: { '2d': ALL, engrave: ALL, einfuegung: ['parameter', 'polygons', 'includepart'], makers: [] },
    buttons: ALL_BUTTONS, wallSequence: true, hull: true, languages: ['de-de', 'en-en']
  },
  lathe: {
    categories: {
      '2d': ['rectangle', 'circle', 'triangle2d', 'merge2d', 'plate', 'lathe', 'thread'],
      einfuegung: ['parameter', 'polygons', 'includepart'], makers: ['toolbit', 'cncLathe']
    },
    buttons: ALL_BUTTONS, wallSequence: true, hull: true, languages: ['de-de', 'en-en']
  }
};

const UPLOAD_PATH = '/uploadexternal.php';

function makerButtons(keys, host) {
  const remoteUrl = host ? 'https://' + host + UPLOAD_PATH : '';
  const defs = {
    fdm: { key: 'fdm', types: ['fdm'], icon: 'fdm', labelKey: 'makerButton.fdm', target: 'remote', remoteUrl, remoteTarget: 'fdm' },
    fraese: { key: 'fraese', types: ['fraese'], icon: 'mill', labelKey: 'makerButton.fraese', target: 'remote', remoteUrl, remoteTarget: 'fraese' },
    cncLathe: { key: 'cncLathe', types: ['cncLathe'], icon: 'cncLathe', labelKey: 'makerButton.cncLathe', target: 'remote', remoteUrl, remoteTarget: 'cncLathe' },
    factory: { key: 'factory', types: ['factory'], icon: 'factory', labelKey: 'makerButton.factory', target: 'paramUrl', urlField: 'sendfile.url' }
  };
  return keys.map((k) => defs[k]);
}

// The selection of a profile: [[category, [types]]] in menu order.
function selection(profileKey) {
  const p = PROFILES[profileKey];
  if (!p) throw new Error('unknown profile ' + profileKey);
  const out = [];
  for (const [cat, types] of CATEGORIES) {
    if (!Object.prototype.hasOwnProperty.call(p.categories, cat)) continue;
    const chosen = p.categories[cat];
    out.push([cat, chosen === ALL ? types.slice() : types.filter((x) => chosen.includes(x))]);
  }
  return out;
}

const move3 = () => ({ x: 0, y: 0, z: 0 });
const move2 = () => ({ x: 0, y: 0, rotate: 0 });
const rot = () => ({ x: 0, y: 0, z: 0 });
const col = (c) => ({ color: c });

function base(type, t, extra) {
  return Object.assign({ vid: 'vidTEMPLATE', type, name: t('type.' + type), visible: true }, extra, { lastmodify: 0 });
}

function solid(type, t, colour, rest) {
  return base(type, t, Object.assign({ color: col(colour), move: move3(), rotate: rot() }, rest));
}

function flat(type, t, colour, rest) {
  return base(type, t, Object.assign({ color: col(colour), move: move2() }, rest));
}

const SLICERS = {
  PLA: { colour: '#29B2B2', nozzle: 220, bed: 65, minFan: 60, maxFan: 80, flow: 0.98, retract: 0.8 },
  PETG: { colour: '#FF8A00', nozzle: 255, bed: 80, minFan: 40, maxFan: 90, flow: 0.95, retract: 0.8 },
  TPU: { colour: '#9C27B0', nozzle: 240, bed: 45, minFan: 100, maxFan: 100, flow: 1, retract: 0.4 }
};

function slicer(t, material) {
  const m = SLICERS[material];
  const types = ['PLA', 'PETG', 'TPU', 'ABS', 'ASA'].map((x) => (x === material ? '*' : '') + x);
  return {
    vid: 'vidTEMPLATE', type: 'slicer', variant: material,
    name: t('name.slicer').replace('{material}', material),
    menuLabel: t('menu.slicer').replace('{material}', material),
    visible: true,
    slicing: {
      layer_height: 0.2, wall_loops: 2, bottom_shell_layers: 3, top_shell_layers: 5, sparse_infill_density: 15,
      sparse_infill_pattern: '|*grid|gyroid|rectilinear|line|triangles|tri-hexagon|cubic|honeycomb|lightning|concentric'
    },
    filament: {
      filament_type: '|' + types.join('|'), filament_colour: m.colour, nozzle_temperature: m.nozzle,
      bed_temperature: m.bed, min_fan_speed: m.minFan, max_fan_speed: m.maxFan, filament_flow_ratio: m.flow,
      pressure_advance: 0, retraction_length: m.retract, retraction_speed: 30, z_hop: 0.4, outer_wall_speed: 200,
      inner_wall_speed: 300, sparse_infill_speed: 270, travel_speed: 700
    },
    firstlayer: {
      initial_layer_height: 0.2, initial_layer_nozzle_temp: m.nozzle, initial_layer_bed_temp: m.bed,
      initial_layer_speed: 50, brim_type: '|*no_brim|outer_only|inner_only|outer_and_inner', brim_width: 0
    },
    support: { enable_support: true, support_type: '|normal(auto)|*tree(auto)|normal(manual)|tree(manual)', support_threshold_angle: 30 },
    expert: {
      spiral_mode: false, wall_generator: '|arachne|*classic', elefant_foot_compensation: 0.075,
      xy_contour_compensation: 0, xy_hole_compensation: 0, skirt_loops: 0, skirt_distance: 2
    },
    lastmodify: 0
  };
}

const PRINTERS = [
  { variant: null, vid: 'vidTEMPLATE', model: 'Bambu Lab A1', bed: [256, 256, 256], gcode: 'A1' },
  { variant: 'A1 mini', vid: 'vidTEMPLATE_fdm_A1mini', model: 'Bambu Lab A1 Mini', name: 'A1 Mini', bed: [180, 180, 180], gcode: 'A1 mini' },
  { variant: 'A2L', vid: 'vidTEMPLATE_fdm_A2L', model: 'Bambu Lab A2L', name: 'A2L', bed: [330, 320, 325], gcode: 'A2L' }
];

function printer(t, p) {
  const models = ['Bambu Lab A1', 'Bambu Lab A1 Mini', 'Bambu Lab H2S', 'Bambu Lab A2L'];
  const o = { vid: p.vid, type: 'fdm' };
  if (p.variant) {
    o.variant = p.variant;
    o.name = p.name;
    o.menuLabel = p.name;
  } else {
    o.name = t('name.fdm');
  }
  const g = gcode.forPrinter(p.gcode);
  return Object.assign(o, {
    visible: true,
    slicer: '',
    printbed: {
      deviceName: '|' + models.map((m) => (m === p.model ? '*' : '') + m).join('|'),
      bedWidth: p.bed[0], bedDepth: p.bed[1], maxHeight: p.bed[2]
    },
    extruder: { nozzle_diameter: 0.4 },
    expert: { outputFormat: '|*gcode.3mf|gcode' },
    gcode: { machine_start_gcode: g.start, machine_end_gcode: g.end },
    lastmodify: 0
  });
}

function drillbit(t, variant) {
  const flatBit = variant === 'flat';
  const v = (a, b) => (flatBit ? a : b);
  const tool = {
    diameter: v(6, 12), cuttingAngle: v(0, 45), maxDepth: v(30, 8), flutes: v(2, 4), spindleRpm: v(12000, 8000),
    spindleDir: '|*cw|ccw', coolant: '|*off|flood|mist', entryMode: '|*plunge|helix|ramp',
    helixRadius: v(1.5, 3), helixPitch: v(0.8, 0.5), rampLength: v(5, 6)
  };
  if (flatBit) {
    tool.trochoidal = '|*false|true';
    tool.trochStepover = 1.2;
  }
  return {
    vid: 'vidTEMPLATE', type: 'drillbit', variant,
    name: flatBit ? t('type.drillbit') : t('name.drillbit.chamfer45'),
    menuLabel: flatBit ? t('menu.drillbit.flat') : t('name.drillbit.chamfer45'),
    visible: true,
    tool,
    feed: {
      plunge: v(100, 80), zDown: 1500, horizontal: v(800, 600), travel: 3000, depthPerPass: v(3, 2),
      safety: 5, maxSideDepth: v(3, 2), sideAllowance: v(0.5, 0.3)
    },
    lastmodify: 0
  };
}

// Every template of a type, in catalogue order.
function templatesOf(type, t, opts) {
  switch (type) {
    case 'cube': return [solid(type, t, '#3A86FFFF', { size: { x: 20, y: 30, z: 10, offset: 0 } })];
    case 'cylinder': return [solid(type, t, '#8338ECFF', { size: { diameter: 10, height: 40, tapering: 0, segments: 0 } })];
    case 'sphere': return [solid(type, t, '#FB5607FF', { size: { diameter: 30 } })];
    case 'triangle': return [solid(type, t, '#FF006EFF', { size: { width: 30, height: 30, depth: 20 } })];
    case 'cone': return [solid(type, t, '#FFBE0BFF', { size: { diameter: 20, height: 30 } })];
    case 'torus': return [solid(type, t, '#06D6A0FF', { size: { majorDiameter: 40, tubeDiameter: 10 } })];
    case 'union': return [solid(type, t, '#3A86FF00', { baseObjects: [] })];
    case 'subtract': return [solid(type, t, '#3A86FF00', { baseObjects: [], subtractObjects: [] })];
    case 'intersect': return [solid(type, t, '#3A86FF00', { baseObjects: [], intersectObjects: [] })];
    case 'stretch': return [solid(type, t, '#3A86FF00', { baseObjects: [], scale: { x: 100, y: 100, z: 100 } })];
    case 'mirror': return [solid(type, t, '#3A86FF00', { baseObjects: [], mirror: { axis: 'x', offset: 0 } })];
    case 'rectangularGrid': return [solid(type, t, '#3A86FF00', { baseObjects: [], grid: { rows: 3, columns: 3, x: 100, y: 100 } })];
    case 'radialArray': return [solid(type, t, '#3A86FF00', { baseObjects: [], grid: { instanceCount: 8, degree: 360, height: 0 } })];
    case 'hexagonalGrid': return [solid(type, t, '#3A86FF00', { baseObjects: [], grid: { rows: 4, columns: 4, x: 10, y: 10 } })];
    case 'parameter': return [base(type, t, {
      color: col('#ffa500ff'), value: { value: 0, min: 0, max: 0 }, info: { icon: '', inputstyle: 'number', isimportant: 0 }
    })];
    case 'polygons': return [solid(type, t, '#8D99AEFF', { attachmentVids: [] })];
    case 'includepart': return [solid(type, t, '#8D99AEFF', { attachmentVid: null, partvalues: [] })];
    case 'rectangle': return [flat(type, t, '#06D6A0FF', { size: { x: 40, y: 50, corners: 3 } })];
    case 'circle': return [flat(type, t, '#118AB2FF', { size: { diameter: 5, segments: 0 } })];
    case 'triangle2d': return [flat(type, t, '#EF476FFF', { size: { x: 100, y: 50, width: 0 } })];
    case 'merge2d': {
      const size = {
        offset: 0, scalex: 100, scaley: 100, mirror: '|*none|x|y', copies: '|*none|radial|grid|hex',
        copiesCount: 6, copiesDegree: 360, copiesRows: 3, copiesColumns: 3, copiesX: 10, copiesY: 10
      };
      if (opts.hull) size.hull = false;
      return [flat(type, t, '#073B4CFF', { union: [], subtract: [], intersect: [], size })];
    }
    case 'plate': return [solid(type, t, '#06D6A0FF', {
      outershell: '', innercuts: [], size: { depth: 3, offset: 0, faseTopOuter: 0, faseTopInner: 0 }
    })];
    case 'lathe': return [solid(type, t, '#FFD166FF', { outcut: [], innercuts: [], size: { segments: 0 } })];
    case 'loft': return [solid(type, t, '#118AB2FF', { bottom: [], top: [], size: { height: 10, x: 0, y: 0, rotate: 0, wall: 0 } })];
    case 'extrudetwist': return [solid(type, t, '#8338ECFF', { baseObjects: [], size: { height: 20, twist: 90, slices: 20 } })];
    case 'thread': return [solid(type, t, '#ADB5BDFF', {
      size: { diameter: 5, screw: 0.8, height: 20, standard: '|custom|M3|M4|*M5|M6|M8|M10|M12|M16|M20', internal: '|*external|internal', segments: 0 }
    })];
    case 'text': return [solid(type, t, '#FFBE0BFF', {
      fontVid: '', text: { content: t('text.content'), fontSize: 10, lineHeight: 1.2, letterSpacing: 0, align: '|*left|center|right' },
      size: { z: 3, offset: 0 }
    })];
    case 'svg': return [solid(type, t, '#EF476FFF', { svgVid: '', size: { x: 100, y: 100, z: 3, offset: 0, keepRatio: true } })];
    case 'bumpmesh': return [solid(type, t, '#6C757DFF', { imageVid: '', size: { x: 100, y: 100, z: 5, base: 1, grid: 100, invert: '|*off|on' } })];
    case 'bumpmeshCylinder': return [solid(type, t, '#6C757DFF', {
      imageVid: '', size: { diameter: 50, height: 80, base: 10, segments: 32, grid: 100, invert: 'off' }
    })];
    case 'slice': return [flat(type, t, '#FB5607FF', { outershell: '', size: { z: 0 } })];
    case 'slicer': return ['PLA', 'PETG', 'TPU'].map((m) => slicer(t, m));
    case 'fdm': return PRINTERS.map((p) => printer(t, p));
    case 'factory': return [{
      vid: 'vidTEMPLATE', type: 'factory', name: t('type.factory'), visible: true,
      sendfile: { url: '', format: 'stl', buttontext: t('factory.buttontext'), subtext: t('factory.subtext'), subimage: '' },
      manufactory: {
        websiteurl: '', name: '', street: '', streetNumber: '', postalCode: '', city: '', country: '',
        phone: '', email: '', contactPerson: '', taxId: ''
      },
      lastmodify: 0
    }];
    case 'drillbit': return [drillbit(t, 'flat'), drillbit(t, 'chamfer45')];
    case 'fraese': return [base(type, t, {
      plates: [], drillbit: null,
      operation: { strategy: '|*pocket|profile|drill|face|engrave', direction: '|*climb|conventional' },
      finish: { sideStock: 0.5, floorStock: 0.5, tabCount: 2, tabWidth: 4, tabHeight: 0.5, tabOrient: '|*lr|fb', tabPos: '|*center|corner' },
      gcode: { gcodePre: [], gcodePost: [] }
    })];
    case 'toolbit': return [base(type, t, {
      tool: { rpm: 2000, tipShape: '|*flat|round|pointed', tipWidth: 0.8, tipMaxDepth: 5 }
    })];
    case 'cncLathe': return [base(type, t, {
      drehteile: [], toolbit: null,
      stock: { stockDiameter: 50, stockLength: 100, stockMaterial: '|*steel|aluminum|brass|plastic|other' },
      finish: { sideStock: 0.5, floorStock: 0.5, tabCount: 0, tabWidth: 4, tabHeight: 1.5 },
      gcode: { gcodePre: [], gcodePost: [] }
    })];
    default: throw new Error('no template for type ' + type);
  }
}

// Keys of a template that are texts and follow the language.
const TEXT_PATHS = ['name', 'menuLabel', 'text.content', 'sendfile.buttontext', 'sendfile.subtext'];

// Fields whose label the object-type table carries as a plain string.
const FIELD_LABELS = {
  'fdm.slicer': 'type.slicer',
  'fraese.plates': 'param.plates',
  'fraese.drillbit': 'param.drillbit',
  'cncLathe.drehteile': 'param.drehteile',
  'cncLathe.toolbit': 'param.toolbit'
};

module.exports = { CATEGORIES, PROFILES, selection, makerButtons, templatesOf, TEXT_PATHS, FIELD_LABELS, UPLOAD_PATH };
