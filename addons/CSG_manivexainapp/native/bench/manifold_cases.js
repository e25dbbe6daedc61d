// The cases of kernel_bench.cpp, written against manifold-3d. Each run returns the result
// and every intermediate object, so the caller can free them after timing.
'use strict';

function manifoldCases(wasm, heavy = false) {
  const { Manifold } = wasm;

  // The unit cube less, along each axis, the bars of side 3^-k (k = 1..n) at every hole
  // position, the bars of one axis composed first.
  function holes(bars, temps, w, x, y, depth, n) {
    w /= 3;
    const bar = Manifold.cube([w, w, 1], true);
    temps.push(bar);
    bars.push(bar.translate([x, y, 0]));
    if (depth === n) return;
    for (let i = -1; i <= 1; ++i) {
      for (let j = -1; j <= 1; ++j) {
        if (i || j) holes(bars, temps, w, x + i * w, y + j * w, depth + 1, n);
      }
    }
  }

  function mengerSponge(n) {
    const temps = [], bars = [];
    holes(bars, temps, 1, 0, 0, 1, n);
    const hole = Manifold.compose(bars);
    const cube = Manifold.cube([1, 1, 1], true);
    const hx = hole.rotate([90, 0, 0]), hy = hole.rotate([0, 90, 0]);
    const a = cube.subtract(hole), b = a.subtract(hx);
    temps.push(...bars, hole, cube, hx, hy, a, b);
    return { result: b.subtract(hy), temps };
  }

  if (heavy) return [{ name: 'menger_sponge_4', run: () => mengerSponge(4) }];

  function sphereMinusMoved(n) {
    const r = 10;
    const a = Manifold.sphere(r, n);
    const s = Manifold.sphere(r, n);
    const b = s.translate([r / 2, 0, 0]);
    return { result: a.subtract(b), temps: [a, s, b] };
  }

  function cylinderGrid(radius, height, z0, temps, coloured = false) {
    const out = [];
    for (let i = 0; i < 10; ++i) {
      for (let j = 0; j < 10; ++j) {
        const c = Manifold.cylinder(height, radius, radius, 32);
        temps.push(c);
        let m = c.translate([1 + 2 * i, 1 + 2 * j, z0]);
        if (coloured) {
          const k = (i + j) % 3;
          temps.push(m);
          m = m.setProperties(3, (p) => {
            p[0] = k === 0 ? 1 : 0, p[1] = k === 1 ? 1 : 0, p[2] = k === 2 ? 1 : 0;
          });
        }
        out.push(m);
      }
    }
    temps.push(...out);
    return out;
  }

  function ring(cx, r, n) {
    const pts = [];
    for (let k = 0; k < n; ++k) {
      const a = 2 * Math.PI * k / n;
      pts.push([cx + r * Math.cos(a), r * Math.sin(a)]);
    }
    return pts;
  }

  function twentyPrimitives(n) {
    const temps = [];
    const parts = [];
    for (let i = 0; i < 20; ++i) {
      const s = 12 + i * 0.7;
      let m;
      switch (i % 6) {
        case 0: m = Manifold.cube([s, s * 0.8, s * 0.6]); break;
        case 1: m = Manifold.cylinder(s * 1.3, s / 2, s / 2, n); break;
        case 2: m = Manifold.sphere(s / 2, n); break;
        case 3: m = Manifold.cylinder(s, s / 2, 0, n); break;
        case 4: m = Manifold.revolve([ring(s * 0.75, s * 0.15, n)], n); break;
        default: {
          const flat = Manifold.extrude([[[0, 0], [0, -s * 0.7], [s, 0]]], s * 0.9);
          temps.push(flat);
          m = flat.rotate([-90, 0, 0]);
          break;
        }
      }
      temps.push(m);
      const moved = m.translate([(i % 5) * 6.3, Math.floor(i / 5) * 5.7, (i % 3) * 1.1]);
      temps.push(moved);
      parts.push(moved);
    }
    return { result: Manifold.union(parts), temps };
  }

  const cases = [{ name: 'menger_sponge_3', run: () => mengerSponge(3) }];
  for (const n of [32, 64, 128, 256]) {
    cases.push({ name: `sphere_minus_moved_${n}`, run: () => sphereMinusMoved(n) });
  }
  cases.push({
    name: 'cylinder_grid_union',
    run: () => {
      const temps = [];
      return { result: Manifold.union(cylinderGrid(1.2, 10, 0, temps)), temps };
    },
  });
  cases.push({
    name: 'plate_minus_cylinder_grid',
    run: () => {
      const temps = [];
      const plate = Manifold.cube([20, 20, 3]);
      temps.push(plate);
      return { result: Manifold.difference([plate, ...cylinderGrid(0.6, 5, -1, temps)]), temps };
    },
  });
  cases.push({
    name: 'coloured_cylinder_grid_union',
    run: () => {
      const temps = [];
      return { result: Manifold.union(cylinderGrid(1.2, 10, 0, temps, true)), temps };
    },
  });
  cases.push({
    name: 'plate_with_100_pockets',
    run: () => {
      const temps = [];
      const plate = Manifold.cube([20, 20, 3]);
      temps.push(plate);
      return { result: Manifold.difference([plate, ...cylinderGrid(0.6, 2, 1, temps)]), temps };
    },
  });
  cases.push({ name: 'twenty_primitives_union_96', run: () => twentyPrimitives(96) });
  cases.push({
    name: 'refine_flat_box_0.5',
    run: () => {
      const box = Manifold.cube([100, 50, 1]);
      return { result: box.refineToLength(0.5), temps: [box] };
    },
  });
  return cases;
}

module.exports = { manifoldCases };
