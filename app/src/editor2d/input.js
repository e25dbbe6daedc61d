/* Pointer, touch, wheel and key input of the 2D editor: zoom and pan, the
   gestures that select, close, drag guides or move objects. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var Parts = V.editor2dParts = V.editor2dParts || {};
  var G = Parts.geometry;
  var S = Parts.state;

  var IN = {};

  function draw() { Parts.draw.draw(); }

  function local(ev) {
    var r = S.state.canvas.getBoundingClientRect();
    return { x: ev.clientX - r.left, y: ev.clientY - r.top };
  }

  function touchCount() { return Object.keys(S.state.pointers).length; }

  // A click on empty space: disarm the overlay, then drop the selection.
  function clickEmpty() {
    var st = S.state;
    if (S.armed()) {
      S.cancelDisarm();
      S.call3d('setMoveArmed', false);
    }
    if (st.selected) {
      var scope = S.tabNode() || root.document;
      scope.querySelectorAll('#elementList .item').forEach(function (i) { i.classList.remove('active', 'lastactive'); });
      st.selected = null;
      S.call3d('setObjectPriority', null);
      S.call3d('updateMoveUi');
    }
  }

  function hitAt(p) {
    var w = G.toWorld(S.state.view, p.x, p.y);
    return G.hitTest(S.objects(), S.state.cache, w.x, w.y);
  }

  function endPinch() { S.state.pinch = null; }

  function startPinch() {
    var st = S.state;
    var ids = Object.keys(st.pointers);
    var a = st.pointers[ids[0]], b = st.pointers[ids[1]];
    if (st.guide) Parts.guides.cancel();
    if (st.drag) Parts.moves.end();
    st.pan = null;
    st.pinched = true;
    st.pinch = {
      ids: [ids[0], ids[1]], dist: Math.max(1, Math.hypot(a.x - b.x, a.y - b.y)), scale: st.view.scale,
      mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, view: Object.assign({}, st.view)
    };
  }

  function onPointerDown(ev) {
    var st = S.state;
    if (!st.open) return;
    var p = local(ev);
    var touch = ev.pointerType === 'touch';
    if (touch) {
      st.pointers[ev.pointerId] = p;
      if (touchCount() === 2) { startPinch(); draw(); return; }
      if (touchCount() > 2) return;
      st.pinched = false;
    }
    var modifier = ev.ctrlKey || ev.metaKey || st.keys.ctrl || st.keys.meta;
    var usable = touch || ev.button === 0 || (ev.button === 2 && modifier);
    if (!usable) return;
    st.pressOnRuler = S.rulerAt(p.x, p.y) !== null;
    st.press = { x: p.x, y: p.y, touch: touch, id: ev.pointerId };
    if (Parts.guides.start(p.x, p.y)) { draw(); return; }
    if (!st.pressOnRuler && Parts.moves.start(p.x, p.y, !touch && modifier)) { draw(); return; }
    if (touch || ev.button === 0) st.pan = { moved: 0, last: p };
  }

  function onPointerMove(ev) {
    var st = S.state;
    if (!st.open) return;
    var p = local(ev);
    if (ev.pointerType === 'touch' && st.pointers[ev.pointerId]) st.pointers[ev.pointerId] = p;
    st.pointer = p;
    if (st.pinch) {
      var a = st.pointers[st.pinch.ids[0]], b = st.pointers[st.pinch.ids[1]];
      if (a && b) {
        var scale = st.pinch.scale * Math.hypot(a.x - b.x, a.y - b.y) / st.pinch.dist;
        st.view = G.zoomAt(st.pinch.view, scale, st.pinch.mid.x, st.pinch.mid.y);
        Parts.outlines.dropFit();
      }
    } else if (st.guide) {
      Parts.guides.move(p.x, p.y);
    } else if (st.drag) {
      Parts.moves.move(p.x, p.y);
    } else if (st.pan && st.press && st.press.id === ev.pointerId) {
      var dx = p.x - st.pan.last.x, dy = p.y - st.pan.last.y;
      st.pan.moved += Math.abs(dx) + Math.abs(dy);
      st.pan.last = p;
      if (dx || dy) Parts.outlines.dropFit();
      st.view.ox += dx;
      st.view.oy += dy;
    } else {
      var i = Parts.guides.guideAt(p.x, p.y);
      var doc = S.doc();
      st.canvas.style.cursor = i >= 0 ? Parts.guides.cursorFor(doc.guides[i].axis) : 'default';
    }
    draw();
  }

  // A click or tap that was not a pan, not begun on a ruler.
  function onTap(p, touch) {
    var st = S.state;
    var vid = hitAt(p);
    if (!touch) {
      if (vid) S.selectThroughList(vid);
      else clickEmpty();
      return;
    }
    var t = S.now();
    var last = st.lastTap;
    if (vid) {
      st.lastTap = null;
      S.selectThroughList(vid);
      return;
    }
    if (last && t - last.time <= S.C.TAP_MS && Math.hypot(p.x - last.x, p.y - last.y) <= S.C.TAP_PX) {
      st.lastTap = null;
      V.editor2d.close();
      return;
    }
    st.lastTap = { time: t, x: p.x, y: p.y };
    clickEmpty();
  }

  function onPointerUp(ev) {
    var st = S.state;
    if (!st.open) return;
    var p = local(ev);
    var touch = ev.pointerType === 'touch';
    if (touch) {
      delete st.pointers[ev.pointerId];
      if (st.pinch) {
        if (touchCount() < 2) endPinch();
        draw();
        return;
      }
    }
    var press = st.press;
    if (!press || press.id !== ev.pointerId) return;
    st.press = null;
    if (st.guide) {
      if (ev.type === 'pointercancel') Parts.guides.cancel();
      else Parts.guides.release(p.x, p.y);
      st.canvas.style.cursor = 'default';
    } else if (st.drag) {
      Parts.moves.end();
    } else if (st.pan) {
      var moved = st.pan.moved;
      st.pan = null;
      var limit = touch ? S.C.CLICK_PAN_TOUCH : S.C.CLICK_PAN_MOUSE;
      if (ev.type !== 'pointercancel' && !st.pressOnRuler && moved <= limit && !(touch && st.pinched)) onTap(p, touch);
    }
    draw();
  }

  // The mouse leaving: a guide drag is dropped, an object drag ends.
  function onPointerLeave(ev) {
    var st = S.state;
    if (!st.open || ev.pointerType === 'touch') return;
    st.pointer = null;
    if (st.guide) Parts.guides.cancel();
    if (st.drag) Parts.moves.end();
    st.pan = null;
    st.press = null;
    st.canvas.style.cursor = 'default';
    draw();
  }

  function onWheel(ev) {
    var st = S.state;
    if (!st.open) return;
    ev.preventDefault();
    if (!ev.deltaY) return;
    var p = local(ev);
    Parts.outlines.dropFit();
    st.view = G.zoomAt(st.view, st.view.scale * (ev.deltaY < 0 ? 1.1 : 0.9), p.x, p.y);
    draw();
  }

  function onContextMenu(ev) {
    ev.preventDefault();
    var st = S.state;
    if (!st.open || ev.ctrlKey || ev.metaKey) return;
    var p = local(ev);
    if (S.rulerAt(p.x, p.y) === null && !hitAt(p)) V.editor2d.close();
  }

  function inTextField(el) {
    if (!el) return false;
    var tag = String(el.tagName || '').toLowerCase();
    return tag === 'input' || tag === 'textarea' || tag === 'select' || !!el.isContentEditable;
  }

  function onKey(ev, down) {
    var st = S.state;
    var k = String(ev.key || '');
    var low = k.toLowerCase();
    if (low === 'x' || low === 'y' || low === 'z') {
      st.keys[low] = down;
      if (st.drag && st.pointer) { Parts.moves.move(st.pointer.x, st.pointer.y); draw(); }
      return;
    }
    if (k === 'Control') st.keys.ctrl = down;
    if (k === 'Meta') st.keys.meta = down;
    if (!down || !st.open || st.drag || !Parts.moves.isArrow(k)) return;
    if (inTextField(root.document.activeElement)) return;
    ev.preventDefault();
    var obj = S.object(st.selected);
    if (obj && obj.visible !== false) {
      Parts.moves.arrow(k, ev.shiftKey);
      return;
    }
    var W = st.width, H = st.height;
    Parts.outlines.dropFit();
    if (k === 'ArrowLeft') st.view.ox -= 0.1 * W;
    if (k === 'ArrowRight') st.view.ox += 0.1 * W;
    if (k === 'ArrowUp') st.view.oy += 0.1 * H;
    if (k === 'ArrowDown') st.view.oy -= 0.1 * H;
    draw();
  }

  function forgetKeys() {
    var k = S.state.keys;
    k.x = k.y = k.z = k.ctrl = k.meta = false;
  }

  IN.install = function (canvas) {
    canvas.addEventListener('pointerdown', onPointerDown);
    canvas.addEventListener('pointermove', onPointerMove);
    canvas.addEventListener('pointerup', onPointerUp);
    canvas.addEventListener('pointercancel', onPointerUp);
    canvas.addEventListener('pointerleave', onPointerLeave);
    canvas.addEventListener('wheel', onWheel, { passive: false });
    canvas.addEventListener('contextmenu', onContextMenu);
    // No browser gestures (scrolling, zoom, emulated mouse) over the drawing.
    canvas.addEventListener('touchstart', function (ev) { ev.preventDefault(); }, { passive: false });
    root.addEventListener('keydown', function (ev) { onKey(ev, true); });
    root.addEventListener('keyup', function (ev) { onKey(ev, false); });
    root.addEventListener('blur', forgetKeys);
  };

  Parts.input = IN;
})(typeof self !== 'undefined' ? self : this);
