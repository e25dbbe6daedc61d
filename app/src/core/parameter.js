/* The page's evaluator of expressions over parameter objects. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var U = V.utils = V.utils || {};

  var MAX_DEPTH = 100;

  function findObject(doc, vid) {
    if (!doc || !Array.isArray(doc.objects)) return undefined;
    for (var i = 0; i < doc.objects.length; i++) {
      var o = doc.objects[i];
      if (o && o.vid === vid) return o;
    }
    return undefined;
  }

  // Plain decimal notation, never an exponent, so the text stays arithmetic.
  function plainDecimal(n) {
    if (Object.is(n, -0)) return '0';
    var s = String(n);
    var m = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(s);
    if (!m) return s;
    var digits = m[2] + (m[3] || '');
    var exp = Number(m[4]);
    var point = 1 + exp;
    if (point <= 0) s = '0.' + new Array(1 - point).join('0') + digits;
    else if (point >= digits.length) s = digits + new Array(point - digits.length + 1).join('0');
    else s = digits.slice(0, point) + '.' + digits.slice(point);
    return m[1] + s;
  }

  function roundTo(n, places) {
    if (!Number.isFinite(n)) return n;
    return Number(n.toFixed(places));
  }

  function decimals(text) {
    if (text === undefined) return 15;
    var n = Math.trunc(Number(text));
    if (!Number.isFinite(n) || String(text).trim() === '') return 0;
    // Outside this range the rounding step has no meaning.
    return Math.max(0, Math.min(100, n));
  }

  // The number a reference stands for; references back into the chain that
  // is being solved count as unreadable, so a cycle ends. Values are kept
  // for the rest of one evaluation, so parameters that use others several
  // times cost no more than once each.
  function referenceValue(doc, vid, stack, cache) {
    var o = findObject(doc, vid);
    if (o === undefined) return undefined;
    if (o.type !== 'parameter' || !o.value || typeof o.value !== 'object' ||
        !Object.prototype.hasOwnProperty.call(o.value, 'value') || o.value.value === undefined) {
      return 0;
    }
    if (stack.indexOf(vid) >= 0 || stack.length >= MAX_DEPTH) return 0;
    if (cache.has(vid)) return cache.get(vid);
    var solved = solve(doc, o.value.value, stack.concat([vid]), cache);
    var n = typeof solved === 'number' ? solved : parseFloat(String(solved));
    if (Number.isNaN(n)) n = 0;
    cache.set(vid, n);
    return n;
  }

  function evaluateExpression(doc, text, stack, cache) {
    var body = text.slice(1).trim();
    var plain = '';
    var grouped = '';
    var last = 0;
    var m;
    var REF = /\{\{([^}]+)\}\}/g;
    while ((m = REF.exec(body)) !== null) {
      var parts = m[1].split('|');
      var vid = parts[0];
      var value = referenceValue(doc, vid, stack, cache);
      var before = body.slice(last, m.index);
      plain += before;
      grouped += before;
      if (value === undefined) {
        plain += m[0];
        grouped += m[0];
      } else {
        var s = plainDecimal(roundTo(value, decimals(parts.length > 1 ? parts[1] : undefined)));
        plain += s;
        // A negative value is one operand: 5-{{a}} with a = -3 is 5-(-3).
        grouped += s.charAt(0) === '-' ? '(' + s + ')' : s;
      }
      last = m.index + m[0].length;
    }
    plain += body.slice(last);
    grouped += body.slice(last);

    if (plain === '') return '';
    if (/[^0-9+\-*/()., \t\n\r]/.test(plain)) return plain;
    var tries = grouped === plain ? [plain] : [grouped, plain];
    for (var i = 0; i < tries.length; i++) {
      var r = V.arithmetic.evaluate(tries[i].replace(/[\t\n\r]/g, ''));
      if (r.ok) return r.value;
    }
    return plain;
  }

  function solve(doc, value, stack, cache) {
    if (typeof value === 'string') {
      return value.charAt(0) === '=' ? evaluateExpression(doc, value, stack, cache) : value;
    }
    if (Array.isArray(value)) {
      return value.map(function (v) { return solve(doc, v, stack, cache); });
    }
    if (value && typeof value === 'object') {
      var out = {};
      Object.keys(value).forEach(function (k) {
        var v = k === 'vid' ? value[k] : solve(doc, value[k], stack, cache);
        Object.defineProperty(out, k, { value: v, enumerable: true, writable: true, configurable: true });
      });
      return out;
    }
    return value;
  }

  V.parameter = function (doc, value) {
    return solve(doc, U.cp(value), [], new Map());
  };

  // Why an expression cannot be read, in the user's words; null when it
  // can (a text that is no expression is none of this reading's business).
  V.parameter.problem = function (doc, value) {
    if (typeof value !== 'string' || value.charAt(0) !== '=') return null;
    var say = U.localText;
    var REF = /\{\{([^}]+)\}\}/g;
    var m;
    while ((m = REF.exec(value)) !== null) {
      if (findObject(doc, m[1].split('|')[0]) === undefined) {
        return say('messages.exprMissingRef', 'Der Bezug {ref} zeigt auf kein Objekt.', { ref: m[0] });
      }
    }
    var result = solve(doc, value, [], new Map());
    if (typeof result === 'number') {
      return Number.isFinite(result) ? null : say('messages.exprNoNumber', 'Die Rechnung „{text}“ ergibt keine Zahl.', { text: value.slice(1).trim() });
    }
    var word = /[^0-9+\-*\/()., \t\n\r]+/.exec(String(result));
    if (word) return say('messages.exprWord', '„{word}“ ist weder eine Zahl noch ein Parameter.', { word: word[0] });
    return say('messages.exprSyntax', 'Die Rechnung „{text}“ ist unvollständig oder falsch.', { text: String(result) });
  };

  V.parameter.solveObject = function (doc, object) {
    return V.parameter(doc, object);
  };

  V.parameter.solveAllObjects = function (doc) {
    var copy = U.cp(doc);
    if (!copy || !Array.isArray(copy.objects)) return copy;
    var base = U.cp(doc);
    copy.objects = base.objects.map(function (o) { return V.parameter.solveObject(base, o); });
    return copy;
  };
})(typeof self !== 'undefined' ? self : this);
