// A stand-in generator for browser tests: a box per object from its size
// and move (operations take the box of their operands), handed to the view
// as the generators do. Records every view request. Page script; installs
// itself as VEXA3D.async when evaluated in the page.
(function () {
  'use strict';
  const V = window.VEXA3D;
  const requests = [];
  // Only the stand-in's meshes reach the view, so that a generator of the
  // page still building in the background cannot replace them.
  const show = V.threem.addCSGObject;
  let own = false;
  V.threem.addCSGObject = function () {
    if (own) return show.apply(this, arguments);
  };
  function hand(vid, rec, opacity) {
    own = true;
    try { V.threem.addCSGObject(vid, rec, opacity); } finally { own = false; }
  }

  function num(doc, v, d) {
    const n = Number(typeof v === 'string' && v.charAt(0) === '=' ? V.parameter(doc, v) : v);
    return Number.isFinite(n) ? n : d;
  }

  function boxOf(doc, o, depth) {
    if (!o || depth > 20) return null;
    const refs = V.utils.getObjectReferences(o);
    if (refs.length) {
      let box = null;
      for (const vid of (o.baseObjects || refs)) {
        const b = boxOf(doc, doc.objects.find((x) => x.vid === vid), depth + 1);
        if (!b) continue;
        box = box ? { min: box.min.map((v, i) => Math.min(v, b.min[i])), max: box.max.map((v, i) => Math.max(v, b.max[i])) } : b;
      }
      return box;
    }
    const s = o.size || {};
    const m = o.move || {};
    const d = num(doc, s.diameter, 0);
    const size = [num(doc, s.x, d || 10), num(doc, s.y, d || 10), num(doc, s.z, num(doc, s.height, d || 10))];
    const min = [num(doc, m.x, 0), num(doc, m.y, 0), num(doc, m.z, 0)];
    return { min, max: min.map((v, i) => v + size[i]) };
  }

  function mesh(box, color, opacity) {
    const T = window.THREE;
    const size = box.max.map((v, i) => v - box.min[i]);
    const g = new T.BoxGeometry(size[0], size[1], size[2]);
    g.translate(box.min[0] + size[0] / 2, box.min[1] + size[1] / 2, box.min[2] + size[2] / 2);
    const mat = new T.MeshStandardMaterial({ color, opacity, transparent: opacity < 1 });
    return { colorMesh: new T.Mesh(g, mat), wireframe: new T.Mesh(g, new T.MeshBasicMaterial({ wireframe: true })) };
  }

  function build(doc, vid) {
    if (vid === '_all_') {
      let box = null;
      for (const o of doc.objects) {
        if (o.visible === false || o.type === 'parameter') continue;
        const b = boxOf(doc, o, 0);
        if (b) box = box ? { min: box.min.map((v, i) => Math.min(v, b.min[i])), max: box.max.map((v, i) => Math.max(v, b.max[i])) } : b;
      }
      if (!box) return;
      const rec = mesh(box, 0xffffff, 1);
      rec.colorMesh.userData.previewColor = V.panel.preview.mostImportantColor || '#3498db';
      hand('_preview_', rec, 1);
      return;
    }
    const o = doc.objects.find((x) => x.vid === vid);
    if (!o || o.type === 'parameter') return;
    const b = boxOf(doc, o, 0);
    if (!b) return;
    const c = o.color && /^#[0-9a-fA-F]{6}/.test(o.color.color) ? o.color.color : '#3498db';
    const alpha = c.length === 9 ? parseInt(c.slice(7), 16) / 255 : 1;
    hand(vid, mesh(b, parseInt(c.slice(1, 7), 16), alpha === 0 ? 1 : alpha));
  }

  // Downloads stay the page's own: only building is stood in for.
  const offerDownload = V.async && V.async.offerDownload;
  V.async = {
    requests,
    offerDownload,
    requestView(doc, vid, resolution) {
      requests.push({ vid, resolution });
      build(doc, vid);
    },
    generate(doc, vid, aim, resolution) { requests.push({ vid, aim, resolution }); },
    viewQueue: { forget() {}, clear() {}, notifyDone() {} }
  };
  // What the start-up does once a generator is there.
  V.standinFirstBuild = function () {
    const doc = V.tabs.tab1.file;
    for (const o of doc.objects) if (o.visible !== false) V.async.requestView(doc, o.vid, 32);
    V.threem.scheduleAutoFit();
  };
})();
