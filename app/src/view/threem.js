/* The 3D view: one mesh per object of the open document (plus the whole
   design in preview mode), camera, lights, floor, themes, render modes,
   selection highlight, depth offsets and automatic framing. It builds no
   geometry: generators hand finished meshes to addCSGObject. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};
  var C = V.viewColors;
  var M = V.viewMaterials;
  var D = V.viewDepth;

  var PREVIEW = '_preview_';
  var S = {
    objects: {}, order: [], selected: null, priority: null, depthOrder: [], groups: null, dirty: true,
    dead: {}, mode: 'matcapauto', theme: 'light', themed: false, gridVisible: true,
    autoRotate: false, rotateSpeed: 0.000625, lightMode: 'circular', lightSpeed: 0.005, phase: 0,
    paused: false, fit: null, flight: null, centerAnim: null, dragVid: null
  };

  function T() { return root.THREE; }
  function byId(id) { return root.document ? root.document.getElementById(id) : null; }

  function currentDocument() {
    var ctx = V.currentCtx;
    var tabs = V.tabs || {};
    var id = ctx && ctx.tabid ? ctx.tabid : 'tab1';
    var tab = Object.prototype.hasOwnProperty.call(tabs, id) ? tabs[id] : null;
    return tab ? tab.file : null;
  }

  function documentHas(vid) {
    var doc = currentDocument();
    if (!doc || !Array.isArray(doc.objects)) return false;
    return doc.objects.some(function (o) { return o && o.vid === vid; });
  }

  function materialsOf(mesh) {
    return Array.isArray(mesh.material) ? mesh.material : [mesh.material];
  }

  function disposeMaterials(mesh) {
    materialsOf(mesh).forEach(function (m) { if (m && m.dispose) m.dispose(); });
  }

  function disposeMesh(mesh) {
    if (mesh.geometry && mesh.geometry.dispose) mesh.geometry.dispose();
    disposeMaterials(mesh);
  }

  function hasVertexColors(mesh) {
    return !!(mesh.geometry && mesh.geometry.attributes && mesh.geometry.attributes.color);
  }

  // Materials from the stored base colour. The preview mesh keeps its own
  // colour and never shows vertex colours, also after a theme or mode change.
  function buildMaterials(mesh) {
    var ud = mesh.userData;
    var vc = hasVertexColors(mesh) && ud.previewColor === undefined;
    var old = mesh.material;
    if (vc && Array.isArray(ud.originalGroupOpacities) && ud.originalGroupOpacities.length > 1) {
      mesh.material = ud.originalGroupOpacities.map(function (op) { return M.make(S.mode, ud.originalColor, op, true, S.theme); });
    } else {
      mesh.material = M.make(S.mode, ud.originalColor, ud.originalOpacity, vc, S.theme);
    }
    (Array.isArray(old) ? old : [old]).forEach(function (m) { if (m && m.dispose) m.dispose(); });
  }

  function tintVertexColors(mesh) {
    if (!hasVertexColors(mesh)) return;
    var attr = mesh.geometry.attributes.color;
    var ud = mesh.userData;
    if (!ud.originalVertexColors) ud.originalVertexColors = Float32Array.from(attr.array);
    var src = ud.originalVertexColors;
    var size = attr.itemSize;
    for (var i = 0; i + 2 < src.length; i += size) {
      var t = C.tintVertex(src[i], src[i + 1], src[i + 2], S.theme);
      attr.array[i] = t[0]; attr.array[i + 1] = t[1]; attr.array[i + 2] = t[2];
    }
    attr.needsUpdate = true;
  }

  function worldBox(mesh) {
    var b = new (T().Box3)().setFromObject(mesh);
    return { min: [b.min.x, b.min.y, b.min.z], max: [b.max.x, b.max.y, b.max.z] };
  }

  function orderList() {
    var seen = {};
    var list = [];
    S.depthOrder.forEach(function (vid) {
      if (vid !== PREVIEW && S.objects[vid] && !seen[vid]) { seen[vid] = true; list.push(vid); }
    });
    S.order.forEach(function (vid) {
      if (vid !== PREVIEW && !seen[vid]) { seen[vid] = true; list.push(vid); }
    });
    return list;
  }

  function applyOffsets() {
    if (S.dirty || !S.groups) {
      S.groups = D.groups(orderList().map(function (vid) {
        S.objects[vid].updateMatrixWorld(true);
        return { vid: vid, box: worldBox(S.objects[vid]) };
      }));
      S.dirty = false;
    }
    Object.keys(S.objects).forEach(function (vid) {
      var mesh = S.objects[vid];
      var off = D.offset(S.groups[vid], vid === S.priority);
      mesh.renderOrder = off.renderOrder;
      materialsOf(mesh).forEach(function (m) {
        m.polygonOffset = off.units !== 0;
        m.polygonOffsetFactor = 0;
        m.polygonOffsetUnits = off.units;
      });
    });
  }

  function setEmissive(vid, color) {
    var mesh = vid ? S.objects[vid] : null;
    if (!mesh) return;
    materialsOf(mesh).forEach(function (m) { if (m && m.emissive) m.emissive.setHex(color); });
  }

  function updateMoveUi() { U.callIfFunction('VEXA3D.threem.updateMoveUi'); }

  function dropSelectionOf(vid) {
    if (S.selected === vid) {
      S.selected = null;
      updateMoveUi();
    }
    if (S.priority === vid) S.priority = null;
  }

  function rebuildAllMaterials() {
    Object.keys(S.objects).forEach(function (vid) {
      var mesh = S.objects[vid];
      if (mesh.userData.originalColor !== undefined) buildMaterials(mesh);
    });
    applyOffsets();
  }

  function button(id, text) {
    var b = byId(id);
    if (b) b.textContent = text;
  }

  function setField(id, value) {
    var f = byId(id);
    if (f) f.value = value;
  }

  function hashSet(key, value) {
    if (V.hash && V.hash.set) V.hash.set(key, value);
  }

  function hashGet(key) {
    return V.hash && V.hash.get ? V.hash.get(key) : null;
  }

  function cancelFit() {
    if (!S.fit) return;
    root.clearTimeout(S.fit.quiet);
    root.clearTimeout(S.fit.limit);
    S.fit = null;
  }

  // `quiet`: the quiet timer fired. Before any mesh has come the fit waits
  // on (a slow first build must still be fitted); only the limit ends it.
  function runFit(quiet) {
    var Th = T();
    var box = new Th.Box3();
    var any = false;
    Object.keys(S.objects).forEach(function (vid) {
      var mesh = S.objects[vid];
      if (vid === PREVIEW || !mesh.visible) return;
      var b = new Th.Box3().setFromObject(mesh);
      if (b.isEmpty()) return;
      box.union(b);
      any = true;
    });
    if (!any && quiet === true && S.fit) {
      S.fit.quiet = null;
      return;
    }
    cancelFit();
    if (!any) return;
    var center = box.getCenter(new Th.Vector3());
    var radius = box.getSize(new Th.Vector3()).length() / 2;
    var d = D.fitDistance(radius, S.camera.fov, S.camera.aspect, S.controls.minDistance);
    if (d > S.controls.maxDistance) S.controls.maxDistance = 1.05 * d;
    var dir = S.camera.position.clone().sub(S.controls.target);
    if (dir.length() < 0.001) dir.set(-0.5, 0.8, -0.5);
    dir.normalize();
    S.centerAnim = null;
    S.flight = {
      fromPos: S.camera.position.clone(), toPos: center.clone().add(dir.multiplyScalar(d)),
      fromTarget: S.controls.target.clone(), toTarget: center, start: root.performance.now(), duration: 1500
    };
  }

  function stepFlight(now) {
    var f = S.flight;
    if (!f) return;
    var t = Math.min(1, (now - f.start) / f.duration);
    var e = 1 - Math.pow(1 - t, 3);
    S.camera.position.lerpVectors(f.fromPos, f.toPos, e);
    S.controls.target.lerpVectors(f.fromTarget, f.toTarget, e);
    if (t >= 1) S.flight = null;
  }

  function stepLights() {
    if (S.lightMode === 'off') return;
    S.phase += S.lightSpeed;
    S.rotating.forEach(function (l, i) {
      var a = l.userData.baseAngle + S.phase;
      var h = l.userData.baseHeight;
      if (S.lightMode === 'spherical') h += 15 * Math.sin(2 * S.phase + i);
      l.position.set(50 * Math.cos(a), h, 50 * Math.sin(a));
    });
  }

  function stepCameraTurn() {
    if (!S.autoRotate) return;
    var Th = T();
    var offset = S.camera.position.clone().sub(S.controls.target);
    offset.applyAxisAngle(new Th.Vector3(0, 1, 0), S.rotateSpeed);
    S.camera.position.copy(S.controls.target).add(offset);
    S.camera.lookAt(S.controls.target);
  }

  function frame() {
    root.requestAnimationFrame(frame);
    if (S.paused) return;
    if (S.controls.enabled) S.controls.update();
    if (S.centerAnim && typeof S.centerAnim.step === 'function') S.centerAnim.step();
    stepFlight(root.performance.now());
    stepLights();
    stepCameraTurn();
    S.renderer.render(S.scene, S.camera);
  }

  function floorMaterial(m, opacity) {
    m.transparent = true;
    m.depthWrite = false;
    m.opacity = opacity;
    return m;
  }

  var threem = V.threem = V.threem || {};

  threem.initialize = function (container) {
    var Th = T();
    if (!Th || !container) return;
    S.container = container;
    var w = container.clientWidth || 1;
    var h = container.clientHeight || 1;
    S.scene = new Th.Scene();
    S.camera = new Th.PerspectiveCamera(75, w / h, 2, 20000);
    S.camera.position.set(-60, 100, -50);
    S.camera.lookAt(0, 0, 0);
    S.renderer = new Th.WebGLRenderer({ antialias: true, alpha: true, powerPreference: 'high-performance' });
    S.renderer.setPixelRatio(Math.min(root.devicePixelRatio || 1, 2));
    S.renderer.toneMapping = Th.NoToneMapping;
    S.renderer.setSize(w, h);
    container.appendChild(S.renderer.domElement);

    S.controls = new Th.OrbitControls(S.camera, S.renderer.domElement);
    S.controls.enableDamping = true;
    S.controls.dampingFactor = 0.05;
    S.controls.zoomSpeed = 2;
    S.controls.screenSpacePanning = false;
    S.controls.minDistance = 5;
    S.controls.maxDistance = 5000;
    S.controls.addEventListener('start', function () {
      cancelFit();
      S.flight = null;
    });

    // White vertex colours, so the theme colours the lines through the material.
    S.grid = new Th.GridHelper(180, 18, 0xffffff, 0xffffff);
    floorMaterial(S.grid.material, 0.3).color.setHex(C.PALETTE.light.grid);
    S.grid.position.y = -0.01;
    S.outline = new Th.GridHelper(300, 1, 0xffffff, 0xffffff);
    floorMaterial(S.outline.material, 0.3).color.setHex(C.PALETTE.light.outline);
    S.outline.position.y = -0.01;
    var plateGeometry = new Th.PlaneGeometry(250, 250);
    plateGeometry.rotateX(-Math.PI / 2);
    S.plate = new Th.Mesh(plateGeometry, floorMaterial(new Th.MeshStandardMaterial({
      color: 0xE0E0E0, side: Th.DoubleSide, metalness: 0.4, roughness: 0.4
    }), 0.4));
    S.plate.position.y = -0.02;
    S.scene.add(S.grid, S.outline, S.plate);

    S.scene.add(new Th.AmbientLight(0xffffff, 0.8));
    S.hemi = new Th.HemisphereLight(0xFFFFBB, 0x080820, 0.8);
    S.hemi.position.set(0, 200, 0);
    S.scene.add(S.hemi);
    var key1 = new Th.DirectionalLight(0xFFEEDD, 0.5);
    key1.position.set(51, 52, 53);
    var key2 = new Th.DirectionalLight(0xDDDDFF, 0.5);
    key2.position.set(-8, 55, 10);
    S.scene.add(key1, key2);
    S.rotating = [];
    [55, 0].forEach(function (height) {
      [0, 60, 120, 180, 240].forEach(function (deg) {
        var a = deg * Math.PI / 180;
        var l = new Th.DirectionalLight(0xFFEEDD, 0.4);
        l.position.set(50 * Math.cos(a), height, 50 * Math.sin(a));
        l.userData.baseAngle = a;
        l.userData.baseHeight = height;
        S.scene.add(l);
        S.rotating.push(l);
      });
    });

    M.loadStored(function (name) {
      if (S.mode === name || S.mode === 'matcapauto') rebuildAllMaterials();
    });

    // A click on the canvas stops the camera turning (hash and label stay).
    S.renderer.domElement.addEventListener('click', function () { threem.stopCameraAutoRotate(); });
    root.addEventListener('resize', threem.handleResize);
    S.autoRotate = true;
    S.controls.enabled = false;
    if (V.viewPicking && typeof V.viewPicking.install === 'function') V.viewPicking.install(container);
    root.requestAnimationFrame(frame);
  };

  function hideForPreview(pv, vid, mesh) {
    if (vid === PREVIEW) return;
    var memory = pv.originalVisibilities = pv.originalVisibilities || {};
    if (!Object.prototype.hasOwnProperty.call(memory, vid)) memory[vid] = mesh.visible !== false;
    mesh.visible = false;
  }

  threem.addCSGObject = function (vid, record, opacity) {
    if (!S.scene) return;
    if (S.dragVid !== null && S.dragVid === vid) return;
    if (Object.prototype.hasOwnProperty.call(S.dead, vid)) return;
    if (vid !== PREVIEW && !documentHas(vid)) return;
    var pv = V.panel && V.panel.preview;
    // A preview mesh that arrives after its preview has ended would cover
    // the design until the next preview.
    if (vid === PREVIEW && record && record.colorMesh && !(pv && pv.isActive)) return;
    var previous = S.objects[vid];
    if (previous) {
      S.scene.remove(previous);
      disposeMesh(previous);
      delete S.objects[vid];
      S.order.splice(S.order.indexOf(vid), 1);
    }
    var mesh = record && record.colorMesh;
    if (!mesh) {
      S.dirty = true;
      applyOffsets();
      return;
    }
    var ud = mesh.userData;
    var vc = hasVertexColors(mesh);
    var op = typeof opacity === 'number' ? opacity : 1;
    var color = C.DEFAULT_OBJECT_COLOR;
    var mats = materialsOf(mesh).filter(Boolean);
    if (vc) {
      var attr = mesh.geometry.attributes.color;
      if (attr.count > 0) {
        color = [attr.getX(0), attr.getY(0), attr.getZ(0)].reduce(function (acc, c) {
          return acc * 256 + Math.max(0, Math.min(255, Math.round(c * 255)));
        }, 0);
      }
      if (mats.length > 1) ud.originalGroupOpacities = mats.map(function (m) { return typeof m.opacity === 'number' ? m.opacity : 1; });
    } else if (mats.length) {
      if (mats[0].color) color = mats[0].color.getHex();
      if (typeof mats[0].opacity === 'number') op = mats[0].opacity;
    }
    var preview = C.parseHexColor(ud.previewColor);
    if (ud.previewColor !== undefined) {
      if (preview === null) delete ud.previewColor;
      else color = preview;
    }
    ud.uid = vid;
    ud.originalColor = color;
    ud.originalOpacity = op;
    buildMaterials(mesh);
    mesh.rotation.set(-Math.PI / 2, 0, -Math.PI / 2, 'XYZ');
    // The objects stay on screen until the preview mesh is there; from then
    // on they, and meshes that arrive later, wait hidden for the preview's end.
    if (pv && pv.isActive) {
      if (vid === PREVIEW) Object.keys(S.objects).forEach(function (other) { hideForPreview(pv, other, S.objects[other]); });
      else if (S.objects[PREVIEW]) hideForPreview(pv, vid, mesh);
    }
    S.scene.add(mesh);
    S.objects[vid] = mesh;
    S.order.push(vid);
    tintVertexColors(mesh);
    S.dirty = true;
    applyOffsets();
    if (S.fit) {
      root.clearTimeout(S.fit.quiet);
      S.fit.quiet = root.setTimeout(runFit, 400, true);
    }
  };

  threem.removeObject = function (vid) {
    var mesh = S.objects[vid];
    dropSelectionOf(vid);
    if (mesh) {
      if (S.scene) S.scene.remove(mesh);
      disposeMesh(mesh);
      delete S.objects[vid];
      S.order.splice(S.order.indexOf(vid), 1);
    }
    S.dirty = true;
    if (S.scene) applyOffsets();
  };

  threem.markDead = function (vid) {
    S.dead[vid] = true;
    dropSelectionOf(vid);
  };

  threem.clear = function () {
    Object.keys(S.objects).forEach(function (vid) {
      if (S.scene) S.scene.remove(S.objects[vid]);
      disposeMesh(S.objects[vid]);
    });
    S.objects = {};
    S.order = [];
    S.selected = null;
    S.priority = null;
    S.depthOrder = [];
    S.dead = {};
    S.dirty = true;
    U.callIfFunction('VEXA3D.async.viewQueue.clear');
    cancelFit();
    updateMoveUi();
  };

  threem.getObject = function (vid) { return S.objects[vid]; };
  threem.getObjectMap = function () { return S.objects; };
  threem.getScene = function () { return S.scene; };
  threem.getCamera = function () { return S.camera; };
  threem.getControls = function () { return S.controls; };
  threem.getRenderer = function () { return S.renderer; };
  threem.getSelected = function () { return S.selected; };
  threem.getFloor = function () { return [S.grid, S.outline, S.plate]; };
  threem.getTheme = function () { return S.theme; };
  threem.getRenderMode = function () { return S.mode; };
  threem.isCameraAutoRotating = function () { return S.autoRotate; };
  threem.getCameraRotationSpeed = function () { return S.rotateSpeed; };
  threem.getLightRotation = function () { return { mode: S.lightMode, speed: S.lightSpeed }; };
  threem.isGridVisible = function () { return S.gridVisible; };
  // Set by the drag-move of the view: meshes for this vid are dropped.
  threem.setDragVid = function (vid) { S.dragVid = vid === undefined ? null : vid; };

  threem.setObjectVisibility = function (vid, flag) {
    var mesh = S.objects[vid];
    if (mesh) mesh.visible = !!flag;
  };

  threem.selectObject = function (vid) {
    setEmissive(S.selected, 0x000000);
    S.selected = vid || null;
    setEmissive(S.selected, 0x333333);
    updateMoveUi();
  };

  threem.setDepthOrder = function (list) {
    S.depthOrder = Array.isArray(list) ? list.slice() : [];
    S.dirty = true;
    if (S.scene) applyOffsets();
  };

  threem.setObjectPriority = function (vid) {
    S.priority = vid || null;
    if (S.scene) applyOffsets();
  };

  threem.scheduleAutoFit = function () {
    if (!S.controls) return;
    if (S.fit) {
      root.clearTimeout(S.fit.quiet);
      root.clearTimeout(S.fit.limit);
    }
    S.fit = { quiet: root.setTimeout(runFit, 400, true), limit: root.setTimeout(runFit, 8000) };
  };

  threem.pause = function () { S.paused = true; };
  threem.resume = function () { S.paused = false; };

  threem.handleResize = function () {
    var c = S.container;
    if (!c || !S.renderer || !c.clientWidth || !c.clientHeight) return;
    S.camera.aspect = c.clientWidth / c.clientHeight;
    S.camera.updateProjectionMatrix();
    S.renderer.setSize(c.clientWidth, c.clientHeight);
  };

  function darkBackground() {
    if (S.darkTexture) return S.darkTexture;
    var canvas = root.document.createElement('canvas');
    canvas.width = 2;
    canvas.height = 256;
    var g = canvas.getContext('2d');
    var grad = g.createLinearGradient(0, 0, 0, 256);
    grad.addColorStop(0, '#1c1c20');
    grad.addColorStop(1, '#0a0a0c');
    g.fillStyle = grad;
    g.fillRect(0, 0, 2, 256);
    S.darkTexture = new (T().CanvasTexture)(canvas);
    return S.darkTexture;
  }

  threem.setThemeColors = function (theme) {
    S.theme = C.theme(theme);
    if (!S.scene) return;
    var Th = T();
    var p = C.PALETTE[S.theme];
    var accent = null;
    if (S.theme === 'dark') {
      var rootEl = root.document.documentElement;
      accent = parseInt(C.accentFrom(root.getComputedStyle(rootEl).getPropertyValue('--ui-accent')).slice(1), 16);
      S.scene.background = darkBackground();
    } else {
      S.scene.background = new Th.Color(p.background);
    }
    S.grid.material.color.setHex(accent === null ? p.grid : accent);
    S.grid.material.opacity = p.gridOpacity;
    S.outline.material.color.setHex(accent === null ? p.outline : accent);
    S.outline.material.opacity = p.outlineOpacity;
    var pm = S.plate.material;
    pm.color.setHex(p.plate);
    pm.opacity = 0.15;
    pm.metalness = 0.1;
    pm.roughness = 0.9;
    S.hemi.color.setHex(0xffffff);
    S.hemi.groundColor.setHex(p.ground);
    S.themed = true;
    Object.keys(S.objects).forEach(function (vid) { tintVertexColors(S.objects[vid]); });
    rebuildAllMaterials();
  };

  threem.setRenderMode = function (mode) {
    S.mode = typeof mode === 'string' ? mode : 'matcapauto';
    rebuildAllMaterials();
    hashSet('rendermode', S.mode);
  };

  threem.applyRenderModeFromHash = function () {
    var mode = hashGet('rendermode');
    if (M.MODES.indexOf(mode) < 0) return;
    S.mode = mode;
    setField('opt-render-mode', mode);
    rebuildAllMaterials();
  };

  threem.setLightRotation = function (mode, speed) {
    S.lightMode = mode || 'circular';
    S.lightSpeed = typeof speed === 'number' ? speed : 0.005;
    hashSet('lights', S.lightMode);
  };

  threem.applyLightRotationFromHash = function () {
    var mode = hashGet('lights');
    if (['off', 'circular', 'spherical'].indexOf(mode) < 0) return;
    S.lightMode = mode;
    setField('opt-light-rotation', mode);
  };

  threem.toggleCameraAutoRotate = function () {
    if (S.autoRotate) threem.stopCameraAutoRotate();
    else {
      S.autoRotate = true;
      if (S.controls) S.controls.enabled = false;
    }
    threem.setCameraAutoRotate(S.autoRotate);
  };

  threem.setCameraAutoRotate = function (flag) {
    button('opt-camera-rotate-btn', flag ? 'Stop' : 'Start');
    hashSet('autorotate', flag ? '1' : '0');
  };

  // Turning again after a pause (a drag-move), without touching hash or label.
  threem.resumeCameraAutoRotate = function () {
    S.autoRotate = true;
    if (S.controls) S.controls.enabled = false;
  };

  threem.stopCameraAutoRotate = function () {
    S.autoRotate = false;
    if (S.controls) S.controls.enabled = true;
  };

  threem.applyCameraAutoRotateFromHash = function () {
    var v = hashGet('autorotate');
    if (v === '0') {
      threem.stopCameraAutoRotate();
      threem.setCameraAutoRotate(false);
      return;
    }
    S.autoRotate = true;
    if (S.controls) S.controls.enabled = false;
    if (v === '1') threem.setCameraAutoRotate(true);
    else button('opt-camera-rotate-btn', 'Stop');
  };

  function speedValue(text) {
    var s = String(text === undefined || text === null ? '' : text).trim();
    return /^-?\d+$/.test(s) ? Number(s) : null;
  }

  threem.setCameraRotationSpeed = function (text) {
    var n = speedValue(text);
    if (n === null) return;
    S.rotateSpeed = 0.00025 * n;
    hashSet('rotationspeed', String(n));
  };

  threem.applyRotationSpeedFromHash = function () {
    var n = speedValue(hashGet('rotationspeed'));
    if (n === null || n < 0 || n > 10) return;
    S.rotateSpeed = 0.00025 * n;
    setField('opt-camera-rotate-speed', String(n));
  };

  threem.setGridVisible = function (flag) {
    S.gridVisible = !!flag;
    [S.grid, S.outline, S.plate].forEach(function (o) { if (o) o.visible = S.gridVisible; });
    hashSet('grid', S.gridVisible ? '1' : '0');
  };

  threem.toggleGrid = function () { threem.setGridVisible(!S.gridVisible); };

  threem.applyGridFromHash = function () {
    var v = hashGet('grid');
    if (v === '0') threem.setGridVisible(false);
    else if (v === '1') threem.setGridVisible(true);
  };

  threem.setErrorState = function (vid, error) {
    root.console.error('Error for object ' + vid + ':', error);
  };

  // For the picking and focus of the view, which animate the orbit centre.
  threem.setCenterAnimation = function (anim) { S.centerAnim = anim || null; };
})(typeof self !== 'undefined' ? self : this);
