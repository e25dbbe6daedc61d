/* Materials of the render modes and the matcap textures they use. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var C = V.viewColors;
  var M = V.viewMaterials = V.viewMaterials || {};

  M.MODES = ['matcapauto', 'matcap', 'matcaplight', 'standard', 'wireframe'];

  var GRADIENT = {
    gray: ['#ffffff', '#e8eaec', '#aeb4ba', '#7e858c'],
    light: ['#ffffff', '#f0f1f3', '#c9cdd2', '#a6abb2'],
    dark: ['#f2f4f6', '#b9bec6', '#6a707a', '#3a3e46']
  };

  var generated = {};
  // Stored images: null while loading, false when they failed, else a texture.
  M.stored = { matcap: null, matcaplight: null };

  M.generatedMatcap = function (theme) {
    theme = C.theme(theme);
    if (generated[theme]) return generated[theme];
    var s = 256;
    var canvas = root.document.createElement('canvas');
    canvas.width = s;
    canvas.height = s;
    var g = canvas.getContext('2d');
    var base = g.createRadialGradient(0.5 * s, 0.38 * s, 0.08 * s, 0.5 * s, 0.5 * s, 0.62 * s);
    var stops = GRADIENT[theme];
    [0, 0.35, 0.75, 1].forEach(function (at, i) { base.addColorStop(at, stops[i]); });
    g.fillStyle = base;
    g.fillRect(0, 0, s, s);
    var dark = theme === 'dark';
    var hi = g.createRadialGradient(0.38 * s, 0.34 * s, 0, 0.38 * s, 0.34 * s, (dark ? 0.24 : 0.22) * s);
    hi.addColorStop(0, 'rgba(255,255,255,' + (dark ? 0.95 : 0.9) + ')');
    hi.addColorStop(1, 'rgba(255,255,255,0)');
    g.fillStyle = hi;
    g.fillRect(0, 0, s, s);
    generated[theme] = new root.THREE.CanvasTexture(canvas);
    return generated[theme];
  };

  // Decodes the two stored images once; onReady(name) when one has loaded.
  M.loadStored = function (onReady) {
    var texts = {
      matcap: ['MatCap texture health check failed - using fallback material', 'Failed to load MatCap image from base64'],
      matcaplight: ['Light MatCap texture health check failed - using fallback material', 'Failed to load Light MatCap image from base64']
    };
    Object.keys(texts).forEach(function (name) {
      var src = V.matcapImages && V.matcapImages[name];
      var img = new root.Image();
      img.onload = function () {
        if (!img.naturalWidth || !img.naturalHeight) {
          root.console.warn(texts[name][0]);
          M.stored[name] = false;
          return;
        }
        var t = new root.THREE.Texture(img);
        t.needsUpdate = true;
        M.stored[name] = t;
        if (onReady) onReady(name);
      };
      img.onerror = function () {
        root.console.warn(texts[name][1]);
        M.stored[name] = false;
      };
      img.src = src || 'data:,';
    });
  };

  // One material of the mode. color: packed base colour before the tint;
  // vertexColors: whether the mesh's own vertex colours are used.
  M.make = function (mode, color, opacity, vertexColors, theme) {
    var T = root.THREE;
    var shown = vertexColors ? 0xffffff : C.tintPacked(color, theme);
    var common = { color: shown, opacity: opacity, transparent: opacity < 1 };
    var texture = null;
    if (mode === 'matcapauto') texture = M.generatedMatcap(theme);
    else if (mode === 'matcap' || mode === 'matcaplight') texture = M.stored[mode] || null;
    if (mode === 'wireframe') {
      return new T.MeshBasicMaterial({ color: shown, opacity: opacity, transparent: opacity < 1, wireframe: true });
    }
    common.vertexColors = !!vertexColors;
    if (texture) {
      common.matcap = texture;
      return new T.MeshMatcapMaterial(common);
    }
    common.metalness = 0.3;
    common.roughness = 0.7;
    return new T.MeshStandardMaterial(common);
  };
})(typeof self !== 'undefined' ? self : this);
