// The built-in evaluator in a vm context, loaded like the evaluator worker
// loads it, with measuring helpers: bounds, volume (divergence theorem over
// the polygons) and outline area, and recorders for the console.
'use strict';

const vm = require('vm');
const { load, plain } = require('./vm-loader');

const MEASURE = `
  function __volume(csg) {
    var v = 0;
    csg.polygons.forEach(function (p) {
      var a = p.vertices[0].pos;
      for (var i = 1; i + 1 < p.vertices.length; i++) v += a.dot(p.vertices[i].pos.cross(p.vertices[i + 1].pos));
    });
    return v / 6;
  }
  function __bounds(shape) {
    var b = shape.getBounds();
    return shape.polygons ? [b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z] : [b[0].x, b[0].y, b[1].x, b[1].y];
  }
`;

function round(v, digits) {
  const f = Math.pow(10, digits === undefined ? 6 : digits);
  return Math.round(v * f) / f + 0;
}

// options.withoutClipping leaves polygon-clipping out; options.globals adds
// members to the context (a fake engraving module, say).
function evaluator(options) {
  const opts = options || {};
  const log = { warn: [], error: [] };
  const ids = ['csg-1', 'csg-2-formats', 'stl-parser', 'vexa-utils'];
  if (!opts.withoutClipping) ids.push('polygon-clipping');
  ids.push('vexa-csg', 'parameter');
  const ctx = load(ids, Object.assign({
    console: {
      warn: (...a) => log.warn.push(a.map(String).join(' ')),
      error: (...a) => log.error.push(a.map(String).join(' ')),
      info() {}, log() {}
    },
    atob
  }, opts.globals || {}));
  vm.runInContext(MEASURE, ctx);
  const run = (code) => vm.runInContext(code, ctx);
  const api = {
    ctx, run, log,
    setFile(file) { ctx.file = file; },
    // The object built by VEXA3D.csgOps from the current file.
    build(vid, resolution, mode) {
      ctx.__vid = vid;
      return run('VEXA3D.csgOps(file, __vid, ' + (resolution || 32) + (mode ? ', ' + JSON.stringify(mode) : '') + ')');
    },
    bounds(shape, digits) { ctx.__s = shape; return plain(run('__bounds(__s)')).map((v) => round(v, digits)); },
    volume(shape) { ctx.__s = shape; return run('__volume(__s)'); },
    area(cag) { ctx.__s = cag; return run('__s.area()'); },
    // The rings of an outline as plain point lists, outer rings first as the
    // kernel traces them.
    rings(cag) {
      ctx.__s = cag;
      return plain(run('__s.getOutlinePaths().map(function (p) { return p.points.map(function (q) { return [q.x, q.y]; }); })'));
    },
    isEmpty(shape) {
      ctx.__s = shape;
      return run('(__s.polygons || __s.sides).length === 0');
    }
  };
  return api;
}

module.exports = { evaluator, round };
