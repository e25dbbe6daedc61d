'use strict';
// Reliefs from grey grids: cell counts, heights, smoothing, the closed
// slab and cylinder, and attachments without usable grey data.
const test = require('node:test');
const assert = require('node:assert/strict');
const { engraveContext, solidFacts, near } = require('../helpers/engrave');

const env = engraveContext();
const H = env.E._heightmap;

// A PNG attachment whose grey byte at (x, y) is f(x, y).
function png(w, h, f) {
  const bytes = Buffer.alloc(w * h);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) bytes[y * w + x] = f(x, y);
  return { vid: 'img', filetype: 'image/png', grayWidth: w, grayHeight: h, grayBase64: bytes.toString('base64') };
}
const relief = (image, size) => env.E.heightmapToCSG(image, { vid: 'b', type: 'bumpmesh', imageVid: 'img', size }, {}, env.num());
const cylinder = (image, size) => env.E.heightmapToCylinderCSG(image, { vid: 'c', type: 'bumpmeshCylinder', imageVid: 'img', size }, {}, env.num());
// Polygons of a plate relief on n by m cells: the refined surface, one
// bottom and one side quad per surface step.
const reliefPolygons = (n, m) => 2 * (2 * n - 2) * (2 * m - 2) + 1 + 2 * (2 * n - 2) + 2 * (2 * m - 2);

test('cells: at most the grid per side, at most 200, at least 2, never more than the pixels', () => {
  const cases = [
    ['1000 x 500, grid 100', png(1000, 500, () => 0), {}, 100, 100],
    ['grid 500 is limited to 200', png(1000, 500, () => 0), { grid: 500 }, 200, 200],
    ['3 x 3 pixels', png(3, 3, () => 0), { grid: 100 }, 3, 3],
    ['grid 1 becomes 2', png(40, 30, () => 0), { grid: 1 }, 2, 2],
    ['1 pixel wide', png(1, 30, () => 0), { grid: 10 }, 2, 10]
  ];
  for (const [name, image, size, nx, ny] of cases) {
    const g = H.grid({ bytes: Buffer.from(image.grayBase64, 'base64'), width: image.grayWidth, height: image.grayHeight }, size, env.num(), 0);
    assert.deepEqual([g.nx, g.ny], [nx, ny], name);
    if (nx <= 100) assert.equal(relief(image, size).polygons.length, reliefPolygons(nx, ny), name);
  }
  // 100 x 100 cells give 199 x 199 surface points.
  assert.equal(relief(png(1000, 500, () => 0), {}).polygons.length, 2 * 198 * 198 + 1 + 4 * 198);
});

test('the slab stands on z = 0, white is high, the image reads upright from above', () => {
  // Top half of the image white, bottom half black.
  const image = png(20, 20, (x, y) => (y < 10 ? 255 : 0));
  const top = (csg, pred) => Math.max(...csg.polygons.flatMap((p) => p.vertices.filter((v) => pred(v.pos)).map((v) => v.pos.z)));
  for (const [invert, inverted] of [[undefined, false], ['off', false], ['on', true], ['|off|*on', true], ['|*off|on', false]]) {
    const csg = relief(image, { x: 40, y: 20, z: 5, base: 2, invert });
    const f = solidFacts(csg);
    assert.deepEqual(f.min, [0, 0, 0], String(invert));
    assert.ok(near(f.max[0], 40) && near(f.max[1], 20) && near(f.max[2], 7), String(invert) + ' ' + f.max);
    assert.ok(f.volume > 0, 'faces point outward');
    const back = top(csg, (p) => p.y > 19), front = top(csg, (p) => p.y < 1);
    assert.equal(back > front, !inverted, String(invert));
  }
  // Volume: base slab plus the mean relief height.
  const flat = solidFacts(relief(png(4, 4, () => 255), { x: 10, y: 10, z: 3, base: 1 }));
  assert.ok(near(flat.volume, 10 * 10 * 4, 1e-6), String(flat.volume));
  // A base at or below 0.001 is 0.001.
  for (const base of [0, -3, undefined]) {
    const f = solidFacts(relief(png(4, 4, () => 0), { x: 10, y: 10, z: 3, base }));
    assert.ok(near(f.max[2], 0.001, 1e-12), String(base));
  }
});

test('smoothing: round(smooth) passes of a 3 x 3 mean, at most 5, edges repeated', () => {
  const grey = { bytes: Buffer.from(Array.from({ length: 64 }, (_, i) => (i === 27 ? 255 : 0))), width: 8, height: 8 };
  const cells = (smooth) => Array.from(H.grid(grey, { grid: 8, smooth }, env.num(), 0).values);
  assert.deepEqual(cells(7), cells(5));
  assert.notDeepEqual(cells(4), cells(5));
  assert.deepEqual(cells(0.4), cells(0));
  assert.deepEqual(cells(-2), cells(0));
  const one = cells(1);
  assert.ok(near(one[27], 255 / 9) && near(one[18], 255 / 9) && one[9] === 0);
  // Mass is kept away from the edges.
  assert.ok(near(one.reduce((a, b) => a + b, 0), 255));
  // Next to the edge the nearest edge cell stands in for the missing ones.
  const corner = { bytes: Buffer.from([90, 0, 0, 0]), width: 2, height: 2 };
  assert.deepEqual(Array.from(H.grid(corner, { grid: 2, smooth: 1 }, env.num(), 0).values), [40, 20, 20, 10]);
});

test('the cylinder: radius from half the core to half the diameter, closed, the image around once', () => {
  const image = png(50, 30, (x) => (x < 25 ? 0 : 255));
  const csg = cylinder(image, { diameter: 40, height: 60, base: 10, segments: 64 });
  const f = solidFacts(csg);
  assert.equal(f.open, 0, 'closed');
  assert.ok(f.volume > 0, 'faces point outward');
  assert.ok(near(f.min[2], 0) && near(f.max[2], 60));
  const radii = csg.polygons.flatMap((p) => p.vertices.map((v) => Math.hypot(v.pos.x, v.pos.y))).filter((r) => r > 1e-9);
  assert.ok(near(Math.min(...radii), 5, 1e-9) && near(Math.max(...radii), 20, 1e-9));
  // 64 segments on 50 columns: 64 cells, 128 columns around, 59 rings.
  assert.equal(f.polygons, 2 * 128 * 58 + 2 * 128);
  // Without segments: 32, fewer than the 50 cells.
  assert.equal(cylinder(image, { diameter: 40, height: 60, base: 10 }).polygons.length, 2 * 100 * 58 + 2 * 100);
  // Column 0 on +X: the image's left (black) half starts there, counter-clockwise.
  const onX = csg.polygons.flatMap((p) => p.vertices).find((v) => v.pos.y === 0 && v.pos.x > 0 && v.pos.z > 0);
  assert.ok(near(onX.pos.x, 5, 1e-9));
  const at90 = csg.polygons.flatMap((p) => p.vertices).find((v) => Math.abs(v.pos.x) < 1e-9 && v.pos.y > 0 && v.pos.z > 0);
  assert.ok(near(at90.pos.y, 5, 1e-9), 'a quarter turn is still in the left half');
});

test('attachments without usable grey data give the empty solid', () => {
  const good = png(4, 4, () => 128);
  const cases = [
    ['no grey data', { vid: 'img', filetype: 'image/png', content: 'AAAA' }, true],
    ['no width', Object.assign({}, good, { grayWidth: undefined }), true],
    ['no attachment', null, true],
    ['too few bytes', Object.assign({}, good, { grayWidth: 5 }), false],
    ['width 0', Object.assign({}, good, { grayWidth: 0 }), false],
    ['not base64', Object.assign({}, good, { grayBase64: '%%' }), false]
  ];
  for (const [name, image, message] of cases) {
    for (const build of ['heightmapToCSG', 'heightmapToCylinderCSG']) {
      const { E, errors, num } = engraveContext();
      assert.equal(E[build](image, { size: {} }, {}, num()).polygons.length, 0, name);
      assert.deepEqual(errors, message ? ['engrave: PNG ohne Graustufendaten (grayBase64 fehlt)'] : [], name);
    }
  }
});
