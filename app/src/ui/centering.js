/* Keeps the active item of the object list in the middle of the part of
   the scrolling frame that sticky bars leave visible. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var UI = V.ui = V.ui || {};

  var EDGE = 1.5;

  function scrollerOf(list) {
    for (var p = list.parentElement; p; p = p.parentElement) {
      var oy = root.getComputedStyle(p).overflowY;
      if ((oy === 'auto' || oy === 'scroll') && p.scrollHeight > p.clientHeight) return p;
    }
    return null;
  }

  // The scroller's visible band, narrowed by its sticky or fixed children.
  UI.visibleBand = function (box, bars) {
    var top = box.top, bottom = box.bottom;
    bars.forEach(function (r) {
      if (r.bottom < box.top - EDGE || r.top > box.bottom + EDGE) return;
      if (r.top <= box.top + EDGE && r.bottom > top) top = r.bottom;
      if (r.bottom >= box.bottom - EDGE && r.top < bottom) bottom = r.top;
    });
    return { top: top, bottom: bottom };
  };

  // The shift that brings the item to the target line of the band.
  UI.centerShift = function (band, item) {
    var h = item.bottom - item.top;
    var size = band.bottom - band.top;
    var target = size >= 1.1 * h ? band.top + size / 2 : band.top + h / 2 + 4;
    return (item.top + h / 2) - target;
  };

  UI.centerActiveInList = function (force) {
    if (!UI.autoCenterActive && !force) return;
    var d = root.document;
    if (!d) return;
    var item = d.querySelector('#elementList .item.active');
    if (!item && force) item = d.querySelector('#elementList .item.lastactive');
    if (!item) return;
    var scroller = scrollerOf(d.getElementById('elementList'));
    if (!scroller) return;
    if (!force && !scroller.closest('.right-pane')) return;
    var bars = [];
    Array.prototype.forEach.call(scroller.children, function (c) {
      var pos = root.getComputedStyle(c).position;
      if (pos === 'sticky' || pos === 'fixed') bars.push(c.getBoundingClientRect());
    });
    var band = UI.visibleBand(scroller.getBoundingClientRect(), bars);
    if (band.bottom - band.top <= 0) return;
    var shift = UI.centerShift(band, item.getBoundingClientRect());
    if (Math.abs(shift) < 1) return;
    var max = scroller.scrollHeight - scroller.clientHeight;
    var next = Math.max(0, Math.min(max, scroller.scrollTop + shift));
    var clamped = next - scroller.scrollTop;
    if (Math.abs(clamped) < 1) return;
    root.requestAnimationFrame(function () {
      root.requestAnimationFrame(function () { scroller.scrollBy({ top: clamped, behavior: 'smooth' }); });
    });
  };
})(typeof self !== 'undefined' ? self : this);
