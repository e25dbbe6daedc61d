/* Reliefs from the grey grid of a PNG attachment: a slab whose top follows
   the image (white high unless inverted), and a closed body around the Z
   axis whose radius follows it. The image is averaged into at most 200 by
   200 cells, optionally smoothed, and refined by bilinear interpolation. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};
  var H = E._heightmap = {};

  // Grey bytes with their size, or null (after the console message when
  // the attachment has no grey data at all).
  function greyOf(png, num) {
    if (!png || typeof png.grayBase64 !== 'string' || png.grayWidth === undefined || png.grayWidth === null ||
        png.grayHeight === undefined || png.grayHeight === null) {
      root.console.error('engrave: PNG ohne Graustufendaten (grayBase64 fehlt)');
      return null;
    }
    var w = Math.floor(E._number(num, png.grayWidth));
    var h = Math.floor(E._number(num, png.grayHeight));
    if (!(w > 0) || !(h > 0)) return null;
    var bytes;
    try {
      bytes = E._decodeBase64(png.grayBase64);
    } catch (e) {
      return null;
    }
    return bytes.length < w * h ? null : { bytes: bytes, width: w, height: h };
  }

  function span(i, count, extent) {
    var from = Math.floor(i * extent / count);
    var to = Math.max(from + 1, Math.floor((i + 1) * extent / count));
    return [Math.min(from, extent), Math.min(to, extent)];
  }

  // Cell means (0..255, inverted on request), row by row from the top.
  H.cells = function (grey, nx, ny, invert) {
    var out = new Float64Array(nx * ny);
    var cols = [];
    for (var i = 0; i < nx; i++) cols.push(span(i, nx, grey.width));
    for (var j = 0; j < ny; j++) {
      var rows = span(j, ny, grey.height);
      for (var c = 0; c < nx; c++) {
        var sum = 0, count = 0;
        for (var y = rows[0]; y < rows[1]; y++) {
          for (var x = cols[c][0]; x < cols[c][1]; x++) {
            sum += grey.bytes[y * grey.width + x];
            count++;
          }
        }
        var v = count ? sum / count : 0;
        out[j * nx + c] = invert ? 255 - v : v;
      }
    }
    return out;
  };

  // Passes of a 3 x 3 mean; outside the grid the nearest edge cell counts.
  H.smooth = function (values, nx, ny, passes) {
    var cur = values;
    for (var p = 0; p < passes; p++) {
      var next = new Float64Array(nx * ny);
      for (var j = 0; j < ny; j++) {
        for (var i = 0; i < nx; i++) {
          var sum = 0;
          for (var dj = -1; dj <= 1; dj++) {
            var jj = Math.min(ny - 1, Math.max(0, j + dj));
            for (var di = -1; di <= 1; di++) sum += cur[jj * nx + Math.min(nx - 1, Math.max(0, i + di))];
          }
          next[j * nx + i] = sum / 9;
        }
      }
      cur = next;
    }
    return cur;
  };

  // cols x rows points, point (i, j) bilinear at grid position (i/2, j/2);
  // positions beyond the last cell take the last cell.
  H.refine = function (values, nx, ny, cols, rows) {
    var out = new Float64Array(cols * rows);
    for (var j = 0; j < rows; j++) {
      var gy = Math.min(j / 2, ny - 1), y0 = Math.floor(gy), y1 = Math.min(y0 + 1, ny - 1), fy = gy - y0;
      for (var i = 0; i < cols; i++) {
        var gx = Math.min(i / 2, nx - 1), x0 = Math.floor(gx), x1 = Math.min(x0 + 1, nx - 1), fx = gx - x0;
        var top = values[y0 * nx + x0] * (1 - fx) + values[y0 * nx + x1] * fx;
        var bottom = values[y1 * nx + x0] * (1 - fx) + values[y1 * nx + x1] * fx;
        out[j * cols + i] = top * (1 - fy) + bottom * fy;
      }
    }
    return out;
  };

  // The cell grid, smoothing and refinement shared by both reliefs.
  H.grid = function (grey, size, num, minColumns) {
    var g = Math.floor(Math.min(200, Math.max(2, E._number(num, size.grid) || 100)));
    var nx = Math.max(2, Math.min(g, grey.width));
    var ny = Math.max(2, Math.min(g, grey.height));
    if (minColumns > nx) nx = minColumns;
    var invert = E._chosen(size.invert) === 'on';
    var passes = Math.min(5, Math.max(0, Math.round(E._number(num, size.smooth))));
    var values = H.smooth(H.cells(grey, nx, ny, invert), nx, ny, passes);
    return { values: values, nx: nx, ny: ny };
  };

  function base(size, num) {
    var b = E._number(num, size.base);
    return b > 0.001 ? b : 0.001;
  }

  function polygon(points) {
    var CSG = root.CSG;
    return new CSG.Polygon(points.map(function (p) { return new CSG.Vertex(new CSG.Vector3D(p[0], p[1], p[2])); }));
  }

  E.heightmapToCSG = function (png, o, doc, num) {
    var CSG = root.CSG;
    var grey = greyOf(png, num);
    if (!grey) return new CSG();
    var size = E._group(o, 'size');
    var sx = E._number(num, size.x) || 100;
    var sy = E._number(num, size.y) || 100;
    var sz = E._number(num, size.z) || 5;
    var b = base(size, num);
    var grid = H.grid(grey, size, num, 0);
    var Nx = 2 * grid.nx - 1, Ny = 2 * grid.ny - 1;
    var refined = H.refine(grid.values, grid.nx, grid.ny, Nx, Ny);
    // Point (i, j) takes refined row Ny - 1 - j: the image's top row at y = sy.
    // Built standing on z = 0, the relief between b and b + sz.
    var pt = function (i, j) {
      return [i * sx / (Nx - 1), j * sy / (Ny - 1), b + refined[(Ny - 1 - j) * Nx + i] / 255 * sz];
    };
    var polys = [];
    for (var j = 0; j + 1 < Ny; j++) {
      for (var i = 0; i + 1 < Nx; i++) {
        var a = pt(i, j), c = pt(i + 1, j + 1);
        polys.push(polygon([a, pt(i + 1, j), c]));
        polys.push(polygon([a, c, pt(i, j + 1)]));
      }
    }
    var zb = 0;
    polys.push(polygon([[0, 0, zb], [0, sy, zb], [sx, sy, zb], [sx, 0, zb]]));
    for (var k = 0; k + 1 < Nx; k++) {
      var p0 = pt(k, 0), p1 = pt(k + 1, 0);
      polys.push(polygon([[p0[0], 0, zb], [p1[0], 0, zb], p1, p0]));
      var q0 = pt(k, Ny - 1), q1 = pt(k + 1, Ny - 1);
      polys.push(polygon([[q1[0], sy, zb], [q0[0], sy, zb], q0, q1]));
    }
    for (var m = 0; m + 1 < Ny; m++) {
      var l0 = pt(0, m), l1 = pt(0, m + 1);
      polys.push(polygon([[0, l1[1], zb], [0, l0[1], zb], l0, l1]));
      var r0 = pt(Nx - 1, m), r1 = pt(Nx - 1, m + 1);
      polys.push(polygon([[sx, r0[1], zb], [sx, r1[1], zb], r1, r0]));
    }
    return CSG.fromPolygons(polys);
  };

  E.heightmapToCylinderCSG = function (png, o, doc, num) {
    var CSG = root.CSG;
    var grey = greyOf(png, num);
    if (!grey) return new CSG();
    var size = E._group(o, 'size');
    var diameter = E._number(num, size.diameter) || 50;
    var height = E._number(num, size.height) || 80;
    var core = base(size, num);
    var s = Math.floor(E._number(num, size.segments));
    if (!(s >= 3)) s = 32;
    // The evaluator's bounds, so the columns follow the engine's segment cap.
    var L = V.csgOps && V.csgOps.limits;
    if (L) s = L.clampSegments(s);
    var grid = H.grid(grey, size, num, s);
    var Nx = 2 * grid.nx, Ny = 2 * grid.ny - 1;
    if (L) L.checkReliefGrid(Nx * Ny);
    var refined = H.refine(grid.values, grid.nx, grid.ny, Nx, Ny);
    var pts = [];
    for (var j = 0; j < Ny; j++) {
      var z = j * height / (Ny - 1);
      for (var i = 0; i < Nx; i++) {
        var angle = i * 2 * Math.PI / Nx;
        var r = core / 2 + (diameter - core) / 2 * (refined[(Ny - 1 - j) * Nx + i] / 255);
        pts.push([r * Math.cos(angle), r * Math.sin(angle), z]);
      }
    }
    var at = function (i, j) { return pts[j * Nx + (i % Nx)]; };
    var polys = [];
    for (var jj = 0; jj + 1 < Ny; jj++) {
      for (var ii = 0; ii < Nx; ii++) {
        var a = at(ii, jj), c = at(ii + 1, jj + 1);
        polys.push(polygon([a, at(ii + 1, jj), c]));
        polys.push(polygon([a, c, at(ii, jj + 1)]));
      }
    }
    var bottom = [0, 0, 0], top = [0, 0, height];
    for (var k = 0; k < Nx; k++) {
      polys.push(polygon([bottom, at(k + 1, 0), at(k, 0)]));
      polys.push(polygon([top, at(k, Ny - 1), at(k + 1, Ny - 1)]));
    }
    return CSG.fromPolygons(polys);
  };
})(typeof self !== 'undefined' ? self : this);
