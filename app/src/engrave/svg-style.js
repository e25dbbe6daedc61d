/* Styles of the SVG reader: the properties that decide what a viewer
   paints, from presentation attributes, a simple <style> sheet (selectors
   by tag, class and id) and the style attribute, inherited as SVG inherits
   them. Colours only matter as "painted or not". */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var E = V.engrave = V.engrave || {};
  var S = E._svg = E._svg || {};

  var INHERITED = ['fill', 'fill-opacity', 'fill-rule', 'stroke', 'stroke-width', 'stroke-opacity', 'stroke-linecap',
    'stroke-linejoin', 'stroke-miterlimit', 'visibility', 'clip-rule', 'color', 'stroke-dasharray', 'marker', 'marker-start',
    'marker-mid', 'marker-end'];
  var OWN = ['display', 'opacity', 'clip-path', 'overflow', 'mask', 'filter'];
  var KNOWN = {};
  INHERITED.concat(OWN).forEach(function (p) { KNOWN[p] = true; });

  S.INITIAL = {
    fill: 'black', 'fill-opacity': '1', 'fill-rule': 'nonzero', stroke: 'none', 'stroke-width': '1', 'stroke-opacity': '1',
    'stroke-linecap': 'butt', 'stroke-linejoin': 'miter', 'stroke-miterlimit': '4', visibility: 'visible',
    'clip-rule': 'nonzero', color: 'black', display: 'inline', opacity: '1', 'clip-path': 'none', overflow: '',
    'stroke-dasharray': 'none', marker: 'none', 'marker-start': 'none', 'marker-mid': 'none', 'marker-end': 'none', mask: 'none', filter: 'none'
  };

  // "a: b; c: d !important" as [name, value, important] triples.
  function declarations(text) {
    var out = [];
    String(text || '').replace(/\/\*[\s\S]*?\*\//g, '').split(';').forEach(function (d) {
      var colon = d.indexOf(':');
      if (colon < 0) return;
      var name = d.slice(0, colon).trim().toLowerCase();
      var value = d.slice(colon + 1).trim();
      var important = /!\s*important\s*$/i.test(value);
      if (important) value = value.replace(/!\s*important\s*$/i, '').trim();
      if (KNOWN[name] && value !== '') out.push([name, value, important]);
    });
    return out;
  }

  // One compound selector (tag, classes, id, in any order, no combinators)
  // with its specificity, or null for what the sheet does not read.
  function selector(text) {
    var t = text.trim();
    var m = /^([A-Za-z][\w-]*|\*)?((?:[.#][\w-]+)*)$/.exec(t);
    if (!t || !m) return null;
    var s = { tag: m[1] && m[1] !== '*' ? m[1].toLowerCase() : null, classes: [], ids: [] };
    (m[2].match(/[.#][\w-]+/g) || []).forEach(function (p) {
      (p.charAt(0) === '.' ? s.classes : s.ids).push(p.slice(1));
    });
    s.weight = 100 * s.ids.length + 10 * s.classes.length + (s.tag ? 1 : 0);
    return s;
  }

  // The rules of every <style> element, in document order. At-rules
  // (media queries, fonts) are left out.
  S.sheet = function (docRoot) {
    var rules = [];
    (function walk(el) {
      if (el.tag === 'style' && typeof el.text === 'string') {
        var css = el.text.replace(/\/\*[\s\S]*?\*\//g, '');
        var i = 0;
        while (i < css.length) {
          var open = css.indexOf('{', i);
          if (open < 0) break;
          var head = css.slice(i, open).trim();
          var depth = 1, k = open + 1;
          while (k < css.length && depth > 0) {
            if (css.charAt(k) === '{') depth++;
            else if (css.charAt(k) === '}') depth--;
            k++;
          }
          var body = css.slice(open + 1, k - 1);
          i = k;
          if (head.charAt(0) === '@' || body.indexOf('{') >= 0) continue;
          var decls = declarations(body);
          if (!decls.length) continue;
          head.split(',').forEach(function (h) {
            var s = selector(h);
            if (s) rules.push({ sel: s, decls: decls, order: rules.length });
          });
        }
      }
      el.children.forEach(walk);
    })(docRoot);
    rules.sort(function (a, b) { return a.sel.weight - b.sel.weight || a.order - b.order; });
    return rules;
  };

  function matches(sel, el) {
    if (sel.tag && sel.tag !== el.tag) return false;
    if (sel.ids.length && sel.ids.some(function (id) { return id !== el.attrs.id; })) return false;
    if (sel.classes.length) {
      var own = String(el.attrs['class'] || '').split(/\s+/);
      if (sel.classes.some(function (c) { return own.indexOf(c) < 0; })) return false;
    }
    return true;
  }

  // The element's own values by the cascade: attributes, then the sheet,
  // then the style attribute; !important ones above those.
  function declared(el, rules) {
    var values = {};
    var level = {};
    function put(name, value, rank) {
      if (level[name] === undefined || rank >= level[name]) {
        values[name] = value;
        level[name] = rank;
      }
    }
    Object.keys(el.attrs).forEach(function (k) {
      var name = k.toLowerCase();
      if (KNOWN[name]) put(name, String(el.attrs[k]).trim(), 0);
    });
    (rules || []).forEach(function (r) {
      if (matches(r.sel, el)) r.decls.forEach(function (d) { put(d[0], d[1], d[2] ? 3 : 1); });
    });
    if (el.attrs.style !== undefined) declarations(el.attrs.style).forEach(function (d) { put(d[0], d[1], d[2] ? 4 : 2); });
    return values;
  }

  // The computed properties of an element below a parent's (null: the
  // root's parent).
  S.styleOf = function (el, parent, rules) {
    var own = declared(el, rules);
    var out = {};
    INHERITED.forEach(function (p) {
      var v = own[p];
      out[p] = v === undefined || v === 'inherit' ? (parent ? parent[p] : S.INITIAL[p]) : v;
    });
    OWN.forEach(function (p) {
      var v = own[p];
      out[p] = v === undefined ? S.INITIAL[p] : v === 'inherit' ? (parent ? parent[p] : S.INITIAL[p]) : v;
    });
    return out;
  };

  // An opacity as a number from 0 to 1 (percent allowed); 1 when unreadable.
  S.opacity = function (value) {
    var t = String(value).trim();
    var n = parseFloat(t);
    if (!Number.isFinite(n)) return 1;
    if (/%$/.test(t)) n /= 100;
    return Math.max(0, Math.min(1, n));
  };

  // Whether a colour shows: not "none", not "transparent", not a colour
  // whose alpha is 0.
  function colourShows(v) {
    var t = String(v).trim().toLowerCase();
    if (t === 'none' || t === 'transparent' || t === '') return false;
    var hex = /^#([0-9a-f]+)$/.exec(t);
    if (hex && (hex[1].length === 4 || hex[1].length === 8)) return !/^0+$/.test(hex[1].length === 4 ? hex[1].charAt(3) : hex[1].slice(6));
    var fn = /^(rgba?|hsla?)\(([^)]*)\)$/.exec(t);
    if (fn) {
      var parts = fn[2].split(/[\s,\/]+/).filter(function (x) { return x !== ''; });
      if (parts.length === 4) return S.opacity(parts[3]) > 0;
    }
    return true;
  }

  // Whether a paint (fill or stroke value) paints anything, given the
  // element's current colour and the ids of the drawing (a paint server
  // that does not exist paints its fallback, or nothing).
  S.paints = function (value, style, byId) {
    var t = String(value).trim();
    var url = /^url\(\s*['"]?#([^'")\s]+)['"]?\s*\)\s*(.*)$/i.exec(t);
    if (url) {
      if (byId && byId[url[1]]) return true;
      return url[2] ? S.paints(url[2], style, byId) : false;
    }
    if (/^currentcolor$/i.test(t)) return colourShows(style.color);
    return colourShows(t);
  };

  // The id a url(#id) reference names, or null.
  S.reference = function (value) {
    var m = /^\s*url\(\s*['"]?#([^'")\s]+)['"]?\s*\)/i.exec(String(value || ''));
    return m ? m[1] : null;
  };
})(typeof self !== 'undefined' ? self : this);
