/* The colour clipboard of the object list: a right click (or a long touch)
   on an item's colour chip copies its colour, one on a colour slider
   pastes it into that widget. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var P = V.panel = V.panel || {};
  var O = P.object = P.object || {};

  var PRESS_MS = 500;
  var MOVE_PX = 10;

  O.colorClipboard = '';

  function flash(el) {
    if (typeof O.flash === 'function') O.flash(el);
  }

  O.copyItemColor = function (chip) {
    var item = chip && chip.closest('.item');
    if (!item) return false;
    var member = chip.getAttribute('data-color') || 'color';
    var hex = null;
    item.querySelectorAll('.colorinput .ci-hex').forEach(function (h) {
      if (!hex && h.getAttribute('data-key') === 'color.' + member) hex = h;
    });
    var value = hex ? String(hex.value) : '';
    if (value.charAt(0) !== '#') return false;
    O.colorClipboard = value;
    flash(chip);
    return true;
  };

  O.pasteColor = function (slider) {
    var box = slider && slider.closest('.colorinput');
    if (!box || !O.colorClipboard || !V.colorinput) return false;
    V.colorinput.setSliders(box, O.colorClipboard);
    V.colorinput(slider);
    flash(slider);
    return true;
  };

  function targetOf(t) {
    if (!t || !t.closest) return null;
    var chip = t.closest('.item-head .color-chip');
    if (chip) return { kind: 'copy', el: chip };
    var slider = t.closest('.colorinput .ci-slider');
    if (slider) return { kind: 'paste', el: slider };
    return null;
  }

  function act(target) {
    return target.kind === 'copy' ? O.copyItemColor(target.el) : O.pasteColor(target.el);
  }

  O.initColorClipboard = function (list) {
    if (!list || list.getAttribute('data-color-clipboard') === '1') return;
    list.setAttribute('data-color-clipboard', '1');
    list.addEventListener('contextmenu', function (e) {
      var target = targetOf(e.target);
      if (!target) return;
      e.preventDefault();
      act(target);
    });

    var press = null;
    var swallowClick = false;
    function cancel() {
      if (press) root.clearTimeout(press.timer);
      press = null;
    }
    list.addEventListener('touchstart', function (e) {
      var target = targetOf(e.target);
      var touch = e.touches && e.touches[0];
      cancel();
      if (!target || !touch || e.touches.length > 1) return;
      press = { target: target, x: touch.clientX, y: touch.clientY, done: false };
      var mine = press;
      press.timer = root.setTimeout(function () {
        if (press !== mine) return;
        mine.done = true;
        // The slider must not move under the finger that pasted.
        if (target.kind === 'paste') target.el.disabled = true;
        act(target);
      }, PRESS_MS);
    }, { passive: true });
    list.addEventListener('touchmove', function (e) {
      var touch = e.touches && e.touches[0];
      if (!press || press.done || !touch) return;
      if (Math.abs(touch.clientX - press.x) > MOVE_PX || Math.abs(touch.clientY - press.y) > MOVE_PX) cancel();
    }, { passive: true });
    ['touchend', 'touchcancel'].forEach(function (type) {
      list.addEventListener(type, function () {
        if (press && press.done) {
          if (press.target.kind === 'paste') press.target.el.disabled = false;
          swallowClick = true;
          root.setTimeout(function () { swallowClick = false; }, 800);
        }
        cancel();
      });
    });
    list.addEventListener('click', function (e) {
      if (!swallowClick) return;
      swallowClick = false;
      e.preventDefault();
      e.stopPropagation();
    }, true);
  };
})(typeof self !== 'undefined' ? self : this);
