// The cases of kernel_bench.cpp, written against manifold-3d. Each run returns the result
// and every intermediate object, so the caller can free them after timing.
'use strict';

function manifoldCases(wasm) {
  const { Manifold } = wasm;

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

  const cases = [];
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
