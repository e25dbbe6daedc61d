/* Text, SVG and relief objects, built by the engraving module when the page
   has it (empty otherwise). Text outlines come in the font's frame (y down)
   and are mirrored to read correctly from above. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var ops = V.csgOps;
  var T = ops.types;
  var size = ops.size;

  function engraver(name) {
    var E = V.engrave;
    return E && typeof E[name] === 'function' ? E[name] : null;
  }

  function hasSides(cag) {
    return !!cag && Array.isArray(cag.sides) && cag.sides.length > 0;
  }

  // The outline of a text or svg object with its size.offset applied, in
  // the engraving module's own frame; null when there is none.
  function drawn(name, o, ctx) {
    var make = engraver(name);
    if (!make) return null;
    var cag = make(o, ctx.file, ctx.reader());
    if (!hasSides(cag)) return null;
    var offset = ctx.num(size(o).offset);
    if (offset) cag = V._offsetCAG(cag, offset, ctx.resolution);
    return hasSides(cag) ? cag : null;
  }

  function thickness(o, ctx) {
    var z = size(o).z;
    z = z === undefined || z === null ? 3 : ctx.num(z);
    return z < 0.001 ? 0.001 : z;
  }

  ops.outlines.text = function (o, ctx) {
    var cag = drawn('textToCAG', o, ctx);
    return cag ? cag.mirroredY() : null;
  };

  ops.outlines.svg = function (o, ctx) {
    return drawn('svgToCAG', o, ctx);
  };

  T.text = function (o, ctx) {
    var cag = drawn('textToCAG', o, ctx);
    if (!cag) return ctx.empty();
    if (ctx.mode === '2d') return cag.mirroredY();
    var z = thickness(o, ctx);
    return cag.extrude({ offset: [0, 0, z] }).rotateX(180).translate([0, 0, z]);
  };

  T.svg = function (o, ctx) {
    var cag = drawn('svgToCAG', o, ctx);
    if (!cag) return ctx.empty();
    if (ctx.mode === '2d') return cag;
    return cag.extrude({ offset: [0, 0, thickness(o, ctx)] });
  };

  function pngAttachment(file, vid) {
    var list = file && Array.isArray(file.attachments) ? file.attachments : [];
    for (var i = 0; i < list.length; i++) {
      var a = list[i];
      if (a && a.vid === vid && a.filetype === 'image/png') return a;
    }
    return null;
  }

  function relief(name) {
    return function (o, ctx) {
      var make = engraver(name);
      var image = pngAttachment(ctx.file, o.imageVid);
      if (!make || !image) return ctx.empty();
      return make(image, o, ctx.file, ctx.reader()) || ctx.empty();
    };
  }

  T.bumpmesh = relief('heightmapToCSG');
  T.bumpmeshCylinder = relief('heightmapToCylinderCSG');
})(typeof self !== 'undefined' ? self : this);
