/* Pointer and touch handling of the 3D view: picking an object (which also
   selects it in the list), focusing the orbit centre on a point, and moving
   the selected object by hand along its model axes, with a modifier key or
   through the move overlay. A hand move writes `move` like an edit in the
   inspector and asks for the rebuilds. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  var PREVIEW = '_preview_';
  var ORBIT_PX = 5;
  var SUPPRESS_MS = 500;
  var TAP_MS = 300;
  var TAP_PX = 20;
  var FOCUS_MS = 500;
  var EPS = 0.000001;

  var PK = V.viewPicking = V.viewPicking || {};

  // ---- rules without a DOM ----

  PK.round3 = function (n) { return Math.round(n * 1000) / 1000; };

  PK.isExpression = function (v) { return typeof v === 'string' && v.charAt(0) === '='; };

  // The vid a click selects: the nearest, or the second nearest when the
  // nearest is already selected (repeated clicks alternate between them).
  PK.chooseVid = function (vids, selected) {
    if (!vids.length) return null;
    if (vids[0] === selected && vids.length > 1) return vids[1];
    return vids[0];
  };

  PK.lockFromKeys = function (keys) {
    if (keys.x) return 'x';
    if (keys.y || keys.z) return 'y';
    return null;
  };

  // Applies the expression guards to a wanted lock: undefined means refused.
  PK.resolveLock = function (lock, expr) {
    if (lock === 'x') return expr.x ? undefined : 'x';
    if (lock === 'y') return expr.y ? undefined : 'y';
    if (expr.x && expr.y) return undefined;
    if (expr.x) return 'y';
    if (expr.y) return 'x';
    return null;
  };

  // Mode and lock of a drag about to start, or null when it is refused.
  // s: { shift, armed, axis, keys: {x, y, z}, expr: {x, y, z} }
  PK.dragPlan = function (s) {
    var vertical = !!s.shift || (s.armed && s.axis === 'z');
    if (vertical) return s.expr.z ? null : { vertical: true, lock: null };
    var wanted = s.armed ? (s.axis === 'x' || s.axis === 'y' ? s.axis : null) : PK.lockFromKeys(s.keys);
    var lock = PK.resolveLock(wanted, s.expr);
    return lock === undefined ? null : { vertical: false, lock: lock };
  };

  // The components of a displacement along the model axes, given the
  // delta's projections on them.
  PK.components = function (proj, vertical, lock) {
    if (vertical) return { x: 0, y: 0, z: proj.z };
    return { x: lock === 'y' ? 0 : proj.x, y: lock === 'x' ? 0 : proj.y, z: 0 };
  };

  // What a finished drag writes: the components of its plane that are no
  // expressions, as rounded base + displacement (a locked-out axis as its
  // base value); null when nothing moved.
  PK.writes = function (base, comp, vertical, lock, expr) {
    if (Math.abs(comp.x) < EPS && Math.abs(comp.y) < EPS && Math.abs(comp.z) < EPS) return null;
    var out = {};
    if (vertical) {
      if (!expr.z) out.z = PK.round3(base.z + comp.z);
    } else {
      if (!expr.x) out.x = PK.round3(base.x + (lock === 'y' ? 0 : comp.x));
      if (!expr.y) out.y = PK.round3(base.y + (lock === 'x' ? 0 : comp.y));
    }
    return out;
  };

  // ---- state ----

  var S = {
    container: null, canvas: null, overlay: null,
    armed: false, axis: null, mode2d: false,
    keys: { x: false, y: false, z: false, ctrl: false, meta: false, shift: false },
    tap: null, suppressUntil: 0, dragEndedAt: -Infinity,
    press: null, drag: null
  };

  function T() { return root.THREE; }
  function now() { return root.performance && root.performance.now ? root.performance.now() : Date.now(); }
  function threem() { return V.threem || {}; }
  function previewActive() { return !!(V.panel && V.panel.preview && V.panel.preview.isActive); }

  function tabNode() {
    return S.container && S.container.closest ? S.container.closest('[data-vexa3d-tab]') : null;
  }

  function tabDocument() {
    var node = tabNode();
    var id = node ? node.getAttribute('data-vexa3d-tab') : (V.currentCtx && V.currentCtx.tabid) || 'tab1';
    var tabs = V.tabs || {};
    return Object.prototype.hasOwnProperty.call(tabs, id) && tabs[id] ? tabs[id].file : null;
  }

  function findObject(doc, vid) {
    if (!doc || !Array.isArray(doc.objects)) return null;
    for (var i = 0; i < doc.objects.length; i++) if (doc.objects[i] && doc.objects[i].vid === vid) return doc.objects[i];
    return null;
  }

  function itemOf(vid) {
    var found = null;
    var scope = tabNode() || root.document;
    scope.querySelectorAll('#elementList .item').forEach(function (i) { if (!found && i.getAttribute('data-vid') === vid) found = i; });
    return found;
  }

  // ---- ray casting ----

  function visibleChain(o) {
    for (var n = o; n; n = n.parent) if (!n.visible) return false;
    return true;
  }

  function floorParts() {
    var f = threem().getFloor ? threem().getFloor() : [];
    return f.filter(Boolean);
  }

  function vidOf(object) {
    var map = threem().getObjectMap ? threem().getObjectMap() : {};
    for (var n = object; n; n = n.parent) {
      var uid = n.userData && n.userData.uid;
      if (typeof uid === 'string' && map[uid] === n) return uid;
    }
    return null;
  }

  function isFloor(object) {
    var floor = floorParts();
    for (var n = object; n; n = n.parent) if (floor.indexOf(n) >= 0) return true;
    return false;
  }

  function rayAt(clientX, clientY) {
    var Th = T();
    var rect = S.canvas.getBoundingClientRect();
    if (!rect.width || !rect.height) return null;
    var ndc = new Th.Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    var rc = new Th.Raycaster();
    rc.setFromCamera(ndc, threem().getCamera());
    return rc;
  }

  // Visible hits, nearest first, each with its vid (null for the floor and
  // for anything that is not an object mesh).
  function hitsAt(clientX, clientY) {
    var rc = rayAt(clientX, clientY);
    var scene = threem().getScene && threem().getScene();
    if (!rc || !scene) return [];
    return rc.intersectObjects(scene.children, true).filter(function (h) { return visibleChain(h.object); }).map(function (h) {
      return { point: h.point, vid: vidOf(h.object), floor: isFloor(h.object), object: h.object };
    });
  }

  function distinctVids(hits) {
    var out = [];
    hits.forEach(function (h) { if (h.vid && out.indexOf(h.vid) < 0) out.push(h.vid); });
    return out;
  }

  // ---- picking and focus ----

  function select(vid) {
    var t = threem();
    if (t.selectObject) t.selectObject(vid);
    if (vid && vid !== PREVIEW && tabNode() && V.panel && typeof V.panel.selectobject === 'function') {
      V.panel.selectobject({ tabId: tabNode().getAttribute('data-vexa3d-tab'), vid: vid });
    }
    PK.updateMoveUi();
  }

  PK.pickAt = function (clientX, clientY) {
    var vids = distinctVids(hitsAt(clientX, clientY));
    var selected = threem().getSelected ? threem().getSelected() : null;
    select(PK.chooseVid(vids, selected));
  };

  PK.focusAt = function (clientX, clientY) {
    var Th = T();
    var point = new Th.Vector3(0, 0, 0);
    var hits = hitsAt(clientX, clientY);
    for (var i = 0; i < hits.length; i++) {
      if (hits[i].floor) break;
      if (hits[i].vid) { point = hits[i].point.clone(); break; }
    }
    var controls = threem().getControls && threem().getControls();
    if (!controls) return;
    var from = controls.target.clone();
    var start = now();
    var anim = {
      to: point,
      step: function () {
        var t = Math.min(1, (now() - start) / FOCUS_MS);
        var e = 1 - Math.pow(1 - t, 3);
        controls.target.lerpVectors(from, point, e);
        if (t >= 1 && threem().setCenterAnimation) threem().setCenterAnimation(null);
      }
    };
    if (threem().setCenterAnimation) threem().setCenterAnimation(anim);
  };

  // ---- move overlay ----

  function accent() {
    var body = root.document && root.document.body;
    var v = body ? root.getComputedStyle(body).getPropertyValue('--ui-accent').trim() : '';
    return v || '#0071e3';
  }

  function roundButton(d, text, size, axis) {
    var b = d.createElement('button');
    b.type = 'button';
    b.className = 'move-btn';
    b.textContent = text;
    if (axis) b.setAttribute('data-axis', axis);
    var s = b.style;
    s.width = s.height = size + 'px';
    s.borderRadius = '50%';
    s.border = '1px solid rgba(255,255,255,.35)';
    s.background = 'rgba(0,0,0,.45)';
    s.color = '#fff';
    s.fontWeight = 'bold';
    s.fontSize = (size / 2.6) + 'px';
    s.padding = '0';
    s.cursor = 'pointer';
    s.lineHeight = '1';
    return b;
  }

  function stopAll(el) {
    ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click', 'dblclick', 'touchstart', 'touchend', 'contextmenu', 'wheel'].forEach(function (type) {
      el.addEventListener(type, function (ev) { ev.stopPropagation(); });
    });
  }

  function buildOverlay(container) {
    var d = container.ownerDocument;
    var parent = container.parentElement;
    if (!parent) return null;
    if (root.getComputedStyle(parent).position === 'static') parent.style.position = 'relative';
    var box = d.createElement('div');
    box.className = 'move-overlay';
    var s = box.style;
    s.position = 'absolute';
    s.left = '14px';
    s.bottom = '14px';
    s.zIndex = '1000';
    s.display = 'none';
    s.flexDirection = 'column';
    s.alignItems = 'center';
    s.gap = '8px';
    var axes = d.createElement('div');
    axes.className = 'move-axes';
    axes.style.display = 'none';
    axes.style.flexDirection = 'column';
    axes.style.alignItems = 'center';
    axes.style.gap = '8px';
    [['Z', 'z'], ['Y', 'y'], ['X', 'x'], ['XY', 'xy']].forEach(function (a) {
      var b = roundButton(d, a[0], 46, a[1]);
      b.addEventListener('click', function () {
        S.axis = S.axis === a[1] ? null : a[1];
        render();
      });
      axes.appendChild(b);
    });
    var main = roundButton(d, '✥', 56);
    main.classList.add('move-main');
    main.addEventListener('click', function () { PK.setMoveArmed(!S.armed); });
    box.appendChild(axes);
    box.appendChild(main);
    stopAll(box);
    parent.appendChild(box);
    return box;
  }

  function render() {
    var box = S.overlay;
    if (!box) return;
    var a = accent();
    var main = box.querySelector('.move-main');
    main.style.background = S.armed ? a : 'rgba(0,0,0,.45)';
    box.querySelector('.move-axes').style.display = S.armed ? 'flex' : 'none';
    box.querySelectorAll('.move-axes .move-btn').forEach(function (b) {
      var axis = b.getAttribute('data-axis');
      b.style.display = axis === 'z' && S.mode2d ? 'none' : '';
      b.style.background = S.axis === axis ? a : 'rgba(0,0,0,.45)';
      b.setAttribute('aria-pressed', S.axis === axis ? 'true' : 'false');
    });
  }

  PK.updateMoveUi = function () {
    if (!S.overlay) return;
    var t = threem();
    var sel = t.getSelected ? t.getSelected() : null;
    var E2 = V.editor2d;
    var in2d = !!(E2 && typeof E2.isOpen === 'function' && E2.isOpen() && typeof E2.getSelectedVid === 'function' && E2.getSelectedVid());
    var shown = !previewActive() && ((sel && sel !== PREVIEW) || in2d);
    if (!shown) S.armed = false;
    S.overlay.style.display = shown ? 'flex' : 'none';
    render();
  };

  PK.isMoveArmed = function () { return S.armed; };

  PK.setMoveArmed = function (flag) {
    S.armed = !!flag;
    if (S.armed && !S.axis) S.axis = 'xy';
    render();
  };

  PK.getMoveAxis = function () { return S.axis || null; };

  PK.setMoveUi2DMode = function (flag) {
    S.mode2d = !!flag;
    if (S.mode2d && S.axis === 'z') S.axis = null;
    render();
  };

  // ---- keys ----

  function onKey(ev, down) {
    var k = String(ev.key || '').toLowerCase();
    if (k === 'x' || k === 'y' || k === 'z') {
      if (S.keys[k] !== down) {
        S.keys[k] = down;
        if (S.drag && !S.drag.vertical) relock();
      }
    } else if (k === 'control') {
      S.keys.ctrl = down;
    } else if (k === 'shift') {
      S.keys.shift = down;
    } else if (k === 'meta') {
      S.keys.meta = down;
      // While Meta is held the system swallows the other keys' releases.
      if (!down) {
        var changed = S.keys.x || S.keys.y || S.keys.z;
        S.keys.x = S.keys.y = S.keys.z = false;
        S.keys.shift = false;
        if (changed && S.drag && !S.drag.vertical) relock();
      }
    }
  }

  function forgetKeys() {
    Object.keys(S.keys).forEach(function (k) { S.keys[k] = false; });
  }

  // ---- drag-move ----

  function relock() {
    var lock = PK.resolveLock(PK.lockFromKeys(S.keys), S.drag.expr);
    if (lock === undefined) return;
    S.drag.lock = lock;
    if (S.drag.last) moveTo(S.drag.last.x, S.drag.last.y);
  }

  function baseValues(doc, vid) {
    var out = { x: 0, y: 0, z: 0 };
    try {
      var solved = V.parameter.solveAllObjects(doc);
      var o = findObject(solved, vid);
      var m = o && o.move;
      ['x', 'y', 'z'].forEach(function (k) {
        var n = m ? Number(m[k]) : NaN;
        out[k] = Number.isFinite(n) ? n : 0;
      });
    } catch (e) { /* 0 for every component */ }
    return out;
  }

  function modelAxes(mesh) {
    var Th = T();
    var q = mesh.getWorldQuaternion(new Th.Quaternion());
    return {
      x: new Th.Vector3(1, 0, 0).applyQuaternion(q).normalize(),
      y: new Th.Vector3(0, 1, 0).applyQuaternion(q).normalize(),
      z: new Th.Vector3(0, 0, 1).applyQuaternion(q).normalize()
    };
  }

  function dragPlane(axes, vertical, hitPoint, camera) {
    var Th = T();
    var normal;
    if (vertical) {
      var v = hitPoint.clone().sub(camera.position);
      v.sub(axes.z.clone().multiplyScalar(v.dot(axes.z)));
      normal = v.lengthSq() > 1e-12 ? v.normalize() : axes.x.clone();
    } else {
      normal = axes.z.clone();
    }
    return new Th.Plane().setFromNormalAndCoplanarPoint(normal, hitPoint);
  }

  function showFields(d) {
    if (!d.item) return;
    ['x', 'y', 'z'].forEach(function (k) {
      if (d.expr[k]) return;
      var moved = d.vertical ? k === 'z' : k !== 'z';
      if (!moved) return;
      d.item.querySelectorAll('.sub-params[data-sub="move"] [data-key="move.' + k + '"]').forEach(function (f) {
        if ('value' in f) f.value = String(PK.round3(d.base[k] + d.comp[k]));
      });
    });
  }

  function moveTo(clientX, clientY) {
    var d = S.drag;
    d.last = { x: clientX, y: clientY };
    var rc = rayAt(clientX, clientY);
    if (!rc) return;
    var p = rc.ray.intersectPlane(d.plane, new (T().Vector3)());
    if (!p) return;
    var delta = p.sub(d.grab);
    d.comp = PK.components({ x: delta.dot(d.axes.x), y: delta.dot(d.axes.y), z: delta.dot(d.axes.z) }, d.vertical, d.lock);
    d.mesh.position.copy(d.start)
      .add(d.axes.x.clone().multiplyScalar(d.comp.x))
      .add(d.axes.y.clone().multiplyScalar(d.comp.y))
      .add(d.axes.z.clone().multiplyScalar(d.comp.z));
    showFields(d);
  }

  function modifierHeld(ev) {
    return !!(ev.ctrlKey || ev.metaKey || S.keys.ctrl || S.keys.meta);
  }

  // Returns true when the press starts a drag (and so is no orbit).
  function tryStartDrag(ev) {
    var mod = modifierHeld(ev);
    var touch = ev.pointerType === 'touch' || ev.pointerType === 'pen';
    if (!(touch || ev.button === 0 || (ev.button === 2 && mod))) return false;
    if (!S.armed && !mod) return false;
    var t = threem();
    var selected = t.getSelected ? t.getSelected() : null;
    if (selected === PREVIEW || previewActive()) return false;
    var hits = hitsAt(ev.clientX, ev.clientY);
    var hit = null;
    for (var i = 0; i < hits.length && !hit; i++) if (selected && hits[i].vid === selected) hit = hits[i];
    if (!hit) {
      for (var j = 0; j < hits.length && !hit; j++) if (hits[j].vid && hits[j].vid !== PREVIEW) hit = hits[j];
      if (!hit) return false;
      select(hit.vid);
    }
    var vid = hit.vid;
    var mesh = t.getObject(vid);
    var doc = tabDocument();
    var obj = findObject(doc, vid);
    if (!mesh || !obj) return false;
    var mv = obj.move && typeof obj.move === 'object' ? obj.move : {};
    var expr = { x: PK.isExpression(mv.x), y: PK.isExpression(mv.y), z: PK.isExpression(mv.z) };
    var plan = PK.dragPlan({ shift: ev.shiftKey || S.keys.shift, armed: S.armed, axis: S.axis, keys: S.keys, expr: expr });
    if (!plan) return false;

    var axes = modelAxes(mesh);
    var camera = t.getCamera();
    var item = itemOf(vid);
    if (item && V.panel && V.panel.object && typeof V.panel.object.openSub === 'function') V.panel.object.openSub(item, 'move');
    var controls = t.getControls();
    var d = S.drag = {
      mesh: mesh, vid: vid, axes: axes, vertical: plan.vertical, lock: plan.lock,
      plane: dragPlane(axes, plan.vertical, hit.point, camera), grab: hit.point.clone(), start: mesh.position.clone(),
      rotating: !!(t.isCameraAutoRotating && t.isCameraAutoRotating()), controlsEnabled: controls.enabled,
      pointerId: ev.pointerId, tabnode: tabNode(), doc: doc, obj: obj, expr: expr, base: baseValues(doc, vid),
      item: item, comp: { x: 0, y: 0, z: 0 }, last: null
    };
    if (d.rotating && t.stopCameraAutoRotate) t.stopCameraAutoRotate();
    controls.enabled = false;
    try { S.canvas.setPointerCapture(ev.pointerId); } catch (e) { /* the pointer is gone already */ }
    S.canvas.style.cursor = plan.vertical ? 'ns-resize' : 'move';
    if (t.setDragVid) t.setDragVid(vid);
    return true;
  }

  function regenerate(doc, vid) {
    try {
      var deps = V.panel && V.panel.object && typeof V.panel.object.findDependentObjects === 'function'
        ? V.panel.object.findDependentObjects(doc, vid) : [];
      [vid].concat(Array.isArray(deps) ? deps : []).forEach(function (v, i, all) {
        if (all.indexOf(v) === i) V.async.requestView(doc, v, 32);
      });
    } catch (e) {
      root.console.error('[VEXA3D] drag-move regeneration failed:', e);
    }
  }

  function endDrag() {
    var d = S.drag;
    S.drag = null;
    var t = threem();
    PK.setMoveArmed(false);
    try { S.canvas.releasePointerCapture(d.pointerId); } catch (e) { /* not captured any more */ }
    S.canvas.style.cursor = '';
    if (t.setDragVid) t.setDragVid(null);
    var controls = t.getControls();
    controls.enabled = d.controlsEnabled;
    if (d.rotating && t.resumeCameraAutoRotate) t.resumeCameraAutoRotate();
    // The click that follows the release is no pick.
    S.dragEndedAt = now();
    S.suppressUntil = S.dragEndedAt + SUPPRESS_MS;
    var writes = PK.writes(d.base, d.comp, d.vertical, d.lock, d.expr);
    if (!writes) {
      d.mesh.position.copy(d.start);
      return;
    }
    var ctx = (d.tabnode && V.get && V.get(d.tabnode)) || V.currentCtx;
    Object.keys(writes).forEach(function (k) {
      if (V.tabfile && typeof V.tabfile.updateobject === 'function') V.tabfile.updateobject(ctx, d.vid, 'move.' + k, writes[k]);
    });
    d.doc.lastmodify = Date.now();
    regenerate(d.doc, d.vid);
    U.callIfFunction('VEXA3D.editor2d.refresh', d.doc);
    if (V.panel && typeof V.panel.refresh === 'function') V.panel.refresh(ctx);
    var item = itemOf(d.vid);
    if (item && V.panel.object && typeof V.panel.object.openSub === 'function') V.panel.object.openSub(item, 'move');
  }

  // ---- pointer and touch events ----

  function onPointerDown(ev) {
    if (ev.target !== S.canvas) return;
    if (S.drag) return;
    if (tryStartDrag(ev)) {
      // Keep the orbit controls out of this gesture.
      ev.stopImmediatePropagation();
      ev.preventDefault();
      return;
    }
    S.press = { x: ev.clientX, y: ev.clientY, button: ev.button, moved: 0, id: ev.pointerId };
  }

  function onPointerMove(ev) {
    if (S.drag) {
      if (ev.pointerId === S.drag.pointerId) moveTo(ev.clientX, ev.clientY);
      return;
    }
    var p = S.press;
    if (p && ev.pointerId === p.id) p.moved = Math.max(p.moved, Math.hypot(ev.clientX - p.x, ev.clientY - p.y));
  }

  function onPointerUp(ev) {
    if (S.drag) {
      if (ev.pointerId === S.drag.pointerId) {
        if (ev.type === 'pointerup') moveTo(ev.clientX, ev.clientY);
        endDrag();
      }
      return;
    }
    var p = S.press;
    if (!p || ev.pointerId !== p.id) return;
    p.moved = Math.max(p.moved, Math.hypot(ev.clientX - p.x, ev.clientY - p.y));
    // An orbit (primary button or finger) is no pick.
    if (p.button === 0 && p.moved > ORBIT_PX) S.suppressUntil = now() + SUPPRESS_MS;
    S.press = null;
    // Focus is decided at the right button's release: the context menu may
    // come at the press (it does on Linux), before the move is known.
    if (ev.type === 'pointerup' && p.button === 2 && p.moved <= ORBIT_PX) PK.focusAt(ev.clientX, ev.clientY);
  }

  function onClickCapture(ev) {
    // The click that ends a drag reaches neither the pick nor the view.
    if (now() - S.dragEndedAt < SUPPRESS_MS) ev.stopImmediatePropagation();
  }

  function onClick(ev) {
    if (ev.button !== 0 || now() < S.suppressUntil) return;
    PK.pickAt(ev.clientX, ev.clientY);
  }

  // The view has no context menu; focus happens on the release.
  function onContextMenu(ev) {
    ev.preventDefault();
  }

  function onTouchEnd(ev) {
    ev.preventDefault();
    if (!ev.changedTouches || ev.changedTouches.length !== 1) return;
    var touch = ev.changedTouches[0];
    var x = touch.clientX, y = touch.clientY;
    var vids = distinctVids(hitsAt(x, y));
    var vid = vids.length ? vids[0] : null;
    var t = now();
    var prev = S.tap;
    if (prev && t - prev.time <= TAP_MS && Math.hypot(x - prev.x, y - prev.y) <= TAP_PX && prev.vid === vid) {
      S.tap = null;
      PK.focusAt(x, y);
      return;
    }
    U.callIfFunction('VEXA3D.threem.stopCameraAutoRotate');
    S.tap = { time: t, x: x, y: y, vid: vid };
    if (t >= S.suppressUntil) PK.pickAt(x, y);
  }

  PK.install = function (container) {
    var t = threem();
    var renderer = t.getRenderer && t.getRenderer();
    if (!renderer || !container) return;
    S.container = container;
    S.canvas = renderer.domElement;
    S.overlay = buildOverlay(container);
    // Capture on the container runs before the orbit controls' own handler
    // on the canvas, so an accepted drag can keep them out.
    container.addEventListener('pointerdown', onPointerDown, true);
    container.addEventListener('click', onClickCapture, true);
    root.addEventListener('pointermove', onPointerMove, true);
    root.addEventListener('pointerup', onPointerUp, true);
    root.addEventListener('pointercancel', onPointerUp, true);
    S.canvas.addEventListener('click', onClick);
    S.canvas.addEventListener('dblclick', function (ev) { PK.focusAt(ev.clientX, ev.clientY); });
    S.canvas.addEventListener('contextmenu', onContextMenu);
    S.canvas.addEventListener('touchstart', function (ev) { ev.preventDefault(); }, { passive: false });
    S.canvas.addEventListener('touchend', onTouchEnd, { passive: false });
    root.addEventListener('keydown', function (ev) { onKey(ev, true); });
    root.addEventListener('keyup', function (ev) { onKey(ev, false); });
    root.addEventListener('blur', forgetKeys);
    PK.updateMoveUi();
  };

  // For tests and the 2D editor.
  PK.getState = function () {
    return { armed: S.armed, axis: S.axis, dragging: !!S.drag, keys: Object.assign({}, S.keys), mode2d: S.mode2d };
  };

  var th = V.threem = V.threem || {};
  th.updateMoveUi = PK.updateMoveUi;
  th.isMoveArmed = PK.isMoveArmed;
  th.setMoveArmed = PK.setMoveArmed;
  th.getMoveAxis = PK.getMoveAxis;
  th.setMoveUi2DMode = PK.setMoveUi2DMode;
})(typeof self !== 'undefined' ? self : this);
