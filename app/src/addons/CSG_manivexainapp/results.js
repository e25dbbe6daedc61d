/* What the engine's replies become in the page: view meshes, binary STL
   files, 2D outlines and named downloads, and the alert banner; and the
   frame both engine back ends share around their own builds. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var M = V.manivexa = V.manivexa || {};
  var R = M.results = M.results || {};
  var TAG = '[CSG_manivexainapp] ';

  // The mesh of a `build` reply, checked before anything is drawn from it:
  // a reply whose buffers do not hold what its counts claim is unreadable.
  R.meshFromReply = function (reply) {
    var decode = M.prepare.decodeBase64;
    var vpBytes = decode(reply.vp);
    var tvBytes = decode(reply.tv);
    if (vpBytes.length % 4 || tvBytes.length % 4) throw new Error('Netzdaten: Pufferlaenge kein Vielfaches von 4');
    var vp = new Float32Array(vpBytes.buffer, vpBytes.byteOffset, vpBytes.length / 4);
    var tv = new Uint32Array(tvBytes.buffer, tvBytes.byteOffset, tvBytes.length / 4);
    var numTri = Number(reply.numTri);
    if (!(numTri >= 0) || Math.floor(numTri) !== numTri || numTri * 3 > tv.length) {
      throw new Error('Netzdaten: numTri ' + reply.numTri + ' passt nicht zu ' + tv.length + ' Indizes');
    }
    var stride = R.stride(reply.numProp, vp.length);
    var vertices = vp.length / stride;
    for (var i = 0; i < numTri * 3; i++) {
      if (tv[i] >= vertices) throw new Error('Netzdaten: Index ' + tv[i] + ' ausserhalb von ' + vertices + ' Ecken');
    }
    return { numTri: numTri, stride: stride, vp: vp, tv: tv, flip: reply.flipWinding === true };
  };

  R.stride = function (numProp, count) {
    var s = typeof numProp === 'number' && numProp >= 3 ? Math.floor(numProp) : 3;
    return count % s ? 3 : s;
  };

  // Colour and opacity an object is shown with.
  R.colorOf = function (object) {
    var text = object && object.color && typeof object.color === 'object' ? object.color.color : undefined;
    var hex = typeof text === 'string' ? text.replace(/^#/, '') : '';
    if (/^[0-9a-fA-F]{3}$/.test(hex)) hex = hex.replace(/(.)/g, '$1$1');
    if (/^[0-9a-fA-F]{6}$/.test(hex)) return { color: parseInt(hex, 16), opacity: 1 };
    if (/^[0-9a-fA-F]{8}$/.test(hex)) return { color: parseInt(hex.slice(0, 6), 16), opacity: parseInt(hex.slice(6), 16) / 255 };
    return { color: 0x3498db, opacity: 1 };
  };

  // Corners of triangle t in drawing order (second and third swapped when
  // the solid is inside out).
  function corners(mesh, t) {
    var a = mesh.tv[3 * t];
    var b = mesh.tv[3 * t + 1];
    var c = mesh.tv[3 * t + 2];
    return mesh.flip ? [a, c, b] : [a, b, c];
  }

  // {colorMesh, wireframe} on one geometry without index.
  R.viewMeshRecord = function (mesh, object) {
    var THREE = root.THREE;
    if (!THREE) throw new Error('THREE.js nicht verfuegbar');
    var colored = mesh.stride >= 6;
    var pos = new Float32Array(mesh.numTri * 9);
    var col = colored ? new Float32Array(mesh.numTri * 9) : null;
    for (var t = 0; t < mesh.numTri; t++) {
      var k = corners(mesh, t);
      for (var j = 0; j < 3; j++) {
        var src = k[j] * mesh.stride;
        var dst = (t * 3 + j) * 3;
        pos[dst] = mesh.vp[src];
        pos[dst + 1] = mesh.vp[src + 1];
        pos[dst + 2] = mesh.vp[src + 2];
        if (col) {
          col[dst] = mesh.vp[src + 3];
          col[dst + 1] = mesh.vp[src + 4];
          col[dst + 2] = mesh.vp[src + 5];
        }
      }
    }
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(pos, 3));
    if (col) geometry.setAttribute('color', new THREE.BufferAttribute(col, 3));
    geometry.computeVertexNormals();
    var look = R.colorOf(object);
    var opacity = colored && look.opacity === 0 ? 1 : look.opacity;
    var material = new THREE.MeshPhongMaterial({
      color: colored ? 0xffffff : look.color,
      vertexColors: colored,
      transparent: opacity !== 1,
      opacity: opacity,
      shininess: 20,
      specular: 0xcccccc,
      depthWrite: opacity === 1
    });
    var colorMesh = new THREE.Mesh(geometry, material);
    var wireframe = new THREE.Mesh(geometry, new THREE.MeshBasicMaterial({ color: 0x000000, wireframe: true }));
    [colorMesh, wireframe].forEach(function (m) { m.rotation.set(-Math.PI / 2, 0, -Math.PI / 2); });
    return { colorMesh: colorMesh, wireframe: wireframe };
  };

  // Binary STL: 80 zero bytes, the count, then normal, corners and a zero
  // attribute per triangle (second and third corner swapped when the solid
  // is inside out). Self-contained: the engine worker runs it from its text.
  R.stlBinary = function (mesh) {
    var buf = new ArrayBuffer(84 + 50 * mesh.numTri);
    var dv = new DataView(buf);
    dv.setUint32(80, mesh.numTri, true);
    var vp = mesh.vp;
    var tv = mesh.tv;
    var s = mesh.stride;
    var off = 84;
    var p = [0, 0, 0, 0, 0, 0, 0, 0, 0];
    for (var t = 0; t < mesh.numTri; t++) {
      var a = tv[3 * t];
      var b = mesh.flip ? tv[3 * t + 2] : tv[3 * t + 1];
      var c = mesh.flip ? tv[3 * t + 1] : tv[3 * t + 2];
      for (var k = 0; k < 3; k++) {
        p[k] = vp[a * s + k];
        p[3 + k] = vp[b * s + k];
        p[6 + k] = vp[c * s + k];
      }
      var ux = p[3] - p[0], uy = p[4] - p[1], uz = p[5] - p[2];
      var wx = p[6] - p[0], wy = p[7] - p[1], wz = p[8] - p[2];
      var nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      var len = Math.sqrt(nx * nx + ny * ny + nz * nz);
      if (len > 0) { nx /= len; ny /= len; nz /= len; } else { nx = 0; ny = 0; nz = 0; }
      dv.setFloat32(off, nx, true);
      dv.setFloat32(off + 4, ny, true);
      dv.setFloat32(off + 8, nz, true);
      off += 12;
      for (var j = 0; j < 9; j++) {
        dv.setFloat32(off, p[j], true);
        off += 4;
      }
      dv.setUint16(off, 0, true);
      off += 2;
    }
    return buf;
  };

  // A csg.js outline from flat rings x0, y0, x1, y1, ...
  R.cagFromRings = function (rings) {
    var CAG = root.CAG;
    var CSG = root.CSG;
    if (!CAG || !CSG) throw new Error('csg.js nicht verfuegbar');
    var sides = [];
    (Array.isArray(rings) ? rings : []).forEach(function (ring) {
      if (!Array.isArray(ring) || ring.length < 6) return;
      var pts = [];
      for (var i = 0; i + 1 < ring.length; i += 2) pts.push(new CAG.Vertex(new CSG.Vector2D(Number(ring[i]), Number(ring[i + 1]))));
      if (pts.length < 3) return;
      for (var k = 0; k < pts.length; k++) sides.push(new CAG.Side(pts[k], pts[(k + 1) % pts.length]));
    });
    return CAG.fromSides(sides);
  };

  R.findObject = function (doc, vid) {
    var list = doc && Array.isArray(doc.objects) ? doc.objects : [];
    for (var i = 0; i < list.length; i++) if (list[i] && list[i].vid === vid) return list[i];
    return null;
  };

  // Object name, else document name, else "model"; "/" never reaches a path.
  R.downloadName = function (doc, vid) {
    var o = vid !== '_all_' ? R.findObject(doc, vid) : null;
    var name = (o && o.name) || (doc && doc.name) || 'model';
    return String(name).replace(/\//g, '_');
  };

  R.documentName = function (doc) {
    return String((doc && doc.name) || 'model');
  };

  R.fileBase = function (name) {
    return String(name).replace(/\//g, '_');
  };

  // A named download of in-memory data, through the scheduler's one helper
  // (the save add-on of the shell turns the link's click into a save dialog).
  R.offerDownload = function (data, fileName, type) {
    if (!V.async || typeof V.async.offerDownload !== 'function') throw new Error('Download nicht moeglich: VEXA3D.async fehlt');
    V.async.offerDownload(data, fileName, type);
  };

  // The red banner at the top right; the message goes in as text.
  R.showBanner = function (message) {
    if (root.console) root.console.error(TAG + message);
    var d = root.document;
    if (!d || !d.body) return null;
    var box = d.createElement('div');
    box.setAttribute('role', 'alert');
    box.title = 'Klicken zum Schliessen';
    box.textContent = 'CSG_manivexa: ' + message;
    var s = box.style;
    s.position = 'fixed';
    s.top = '8px';
    s.right = '8px';
    s.background = 'rgba(180,40,40,0.92)';
    s.color = '#fff';
    s.font = '12px sans-serif';
    s.padding = '6px 12px';
    s.borderRadius = '4px';
    s.boxShadow = '0 2px 8px rgba(0,0,0,0.35)';
    s.zIndex = '99999';
    s.cursor = 'pointer';
    box.addEventListener('click', function () { if (box.parentNode) box.parentNode.removeChild(box); });
    d.body.appendChild(box);
    return box;
  };

  // A text of the page's language with its {placeholders} filled in.
  R.say = function (key, fallback, values) {
    return V.utils && typeof V.utils.localText === 'function' ? V.utils.localText(key, fallback, values) : fallback;
  };

  // The engine failed on an object (vid, or null for a download) that the
  // built-in back end now builds: said on its row and in the status line.
  R.tellFallback = function (vid, name, reason) {
    var why = String(reason === undefined ? '' : reason).trim();
    if (why.length > 160) why = why.slice(0, 157) + '…';
    var values = { name: name, reason: why };
    var O = V.panel && V.panel.object;
    if (vid && O && typeof O.setBuildNote === 'function') {
      O.setBuildNote(vid, R.say('messages.engineRow', 'Die Engine ist ausgefallen ({reason}); die eingebaute Berechnung baut dieses Objekt.', values));
    }
    if (V.async && typeof V.async.showNotice === 'function') {
      V.async.showNotice(R.say('messages.engineStatus', 'Engine ausgefallen ({reason}): „{name}“ wird mit der eingebauten Berechnung gebaut.', values));
    }
  };

  R.clearFallback = function (vid) {
    var O = V.panel && V.panel.object;
    if (O && typeof O.setBuildNote === 'function') O.setBuildNote(vid, null);
  };

  // The status line of an export, from the click until the file is offered
  // or the export has failed; done() may be called more than once.
  R.exportProgress = function (label) {
    var show = V.async && typeof V.async.showProgress === 'function' ? V.async.showProgress : null;
    var open = true;
    if (show) show(label, 0, 1);
    return {
      done: function () {
        if (!open) return;
        open = false;
        if (show) show(label, 1, 1);
      }
    };
  };

  // Runs `fn` once the page has drawn what is on screen now (the progress
  // line), before work that blocks the page's thread.
  R.afterPaint = function (fn) {
    if (typeof root.requestAnimationFrame === 'function' && root.document && root.document.visibilityState !== 'hidden') {
      root.requestAnimationFrame(function () { root.setTimeout(fn, 0); });
    } else {
      root.setTimeout(fn, 0);
    }
  };

  // Circle segments the engine builds per unit of the page's resolution.
  R.RESOLUTION_MULTIPLIER = 3;

  function logError() {
    var c = root.console;
    if (c && typeof c.error === 'function') c.error.apply(c, arguments);
  }

  // Set by the first build while it waits for its views.
  R.onViewDone = null;

  R.notifyDone = function (vid) {
    var q = V.async && V.async.viewQueue;
    if (q && typeof q.notifyDone === 'function') q.notifyDone(vid);
    if (typeof R.onViewDone === 'function') R.onViewDone(vid);
  };

  // The whole-design view is the preview's: it counts only while the
  // preview that asked for it is on.
  R.previewOwns = function (doc) {
    var pv = V.panel && V.panel.preview;
    return !pv || typeof pv.ownsFile !== 'function' || pv.ownsFile(doc);
  };

  R.documentToken = function () {
    return V.async && typeof V.async.documentToken === 'function' ? V.async.documentToken() : 0;
  };

  // Calls a caller's progress function; its faults stay its own.
  R.tellProgress = function (progress, vid, n, total) {
    if (typeof progress !== 'function') return;
    try { progress(vid, n, total); } catch (e) { logError(TAG + 'generateStlBuffers error:', e); }
  };

  // The three replacements of the scheduler's back-end functions around an
  // engine's own builds. `kept` holds the functions they replace, `isReady`
  // tells whether to use the engine at all. `builds` does the engine's part
  // on the prepared document:
  //   stl(job), threemf(job), view(job): one object (or '_all_'); `job` holds
  //     doc, vid, resolution, segments, object, prepared, wantColors,
  //     current() (false once a newer view build of the object or another
  //     document came), showable() (false once the preview that asked for
  //     the whole design has ended) and kept() (the replaced function on the
  //     same call);
  //     what they return, generate returns.
  //   cags(prepared, vids, segments, done) and
  //   stlBuffers(prepared, vids, segments, progress, finish).
  R.backEnd = function (kept, isReady, builds) {
    var P = M.prepare;
    var latest = Object.create(null);

    function generate(doc, vid, aim, resolution) {
      var args = Array.prototype.slice.call(arguments);
      var keptGenerate = function () { return kept.generate.apply(V.async, args); };
      if (!isReady()) return keptGenerate();
      var object = R.findObject(doc, vid);
      if (object && object.visible === false) {
        R.notifyDone(vid);
        return undefined;
      }
      var view = aim === undefined || aim === null || aim === 'threem';
      if (!view && aim !== 'stl' && aim !== '3mf') return keptGenerate();

      var prepared;
      var wantColors = false;
      try {
        prepared = P.prepare(doc, vid);
        if (view) wantColors = P.colorRule(prepared.doc, vid);
      } catch (e) {
        logError(TAG + 'generate error:', e);
        return keptGenerate();
      }
      var job = {
        doc: doc, vid: vid, resolution: resolution, segments: R.RESOLUTION_MULTIPLIER * (resolution || 64), object: object,
        prepared: prepared, wantColors: wantColors, kept: keptGenerate
      };
      if (aim === 'stl') return builds.stl(job);
      if (aim === '3mf') return builds.threemf(job);

      // View build: only the newest request of an object may change its
      // view; an older reply changes nothing, and the newer build releases
      // the view queue when it ends. A document opened or cleared in the
      // meantime counts as newer too.
      var token = (latest[vid] || 0) + 1;
      latest[vid] = token;
      var docToken = R.documentToken();
      job.current = function () { return latest[vid] === token && R.documentToken() === docToken; };
      job.showable = function () { return vid !== '_all_' || R.previewOwns(doc); };
      return builds.view(job);
    }

    function generateCAGs(doc, vids, resolution, callback) {
      if (typeof resolution === 'function' && callback === undefined) {
        callback = resolution;
        resolution = 32;
      }
      if (!isReady()) return kept.generateCAGs.call(V.async, doc, vids, resolution, callback);
      var done = typeof callback === 'function' ? callback : function () {};
      if (!Array.isArray(vids) || !vids.length) {
        done([]);
        return undefined;
      }
      var prepared;
      try {
        prepared = P.prepare(doc, vids);
      } catch (e) {
        logError(TAG + 'generateCAGs error:', e);
        return kept.generateCAGs.call(V.async, doc, vids, resolution, callback);
      }
      builds.cags(prepared, vids, R.RESOLUTION_MULTIPLIER * (resolution || 32), done);
      return undefined;
    }

    function generateStlBuffers(doc, vids, resolution, progress, completion) {
      if (!isReady()) return kept.generateStlBuffers.apply(V.async, arguments);
      var finish = typeof completion === 'function' ? completion : function () {};
      if (!Array.isArray(vids) || !vids.length) {
        finish([]);
        return undefined;
      }
      var prepared;
      try {
        prepared = P.prepare(doc, vids);
      } catch (e) {
        logError(TAG + 'generateStlBuffers error:', e);
        finish([]);
        return undefined;
      }
      builds.stlBuffers(prepared, vids, R.RESOLUTION_MULTIPLIER * (resolution || 64), progress, finish);
      return undefined;
    }

    return { generate: generate, generateCAGs: generateCAGs, generateStlBuffers: generateStlBuffers };
  };
})(typeof self !== 'undefined' ? self : this);
