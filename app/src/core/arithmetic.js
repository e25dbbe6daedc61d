/* Arithmetic of page expressions: decimal numbers, + - * / with the usual
   precedence, ** (right-associative, no sign directly before its base),
   unary signs (never two equal ones written together), parentheses and the
   comma as a sequence operator. A real parser: nothing is handed to eval. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};

  function tokenize(text) {
    var tokens = [];
    var i = 0;
    while (i < text.length) {
      var c = text.charAt(i);
      if (c === ' ') { i++; continue; }
      var m = /^(?:\d+\.?\d*|\.\d+)/.exec(text.slice(i));
      if (m) {
        var num = m[0];
        if (/^0\d/.test(num)) throw new Error('leading zero');
        tokens.push({ t: 'num', v: parseFloat(num) });
        i += num.length;
        continue;
      }
      var two = text.substr(i, 2);
      if (two === '**') { tokens.push({ t: '**' }); i += 2; continue; }
      if (two === '--' || two === '++') throw new Error('double sign');
      if ('+-*/(),'.indexOf(c) >= 0) { tokens.push({ t: c }); i++; continue; }
      throw new Error('unexpected character');
    }
    return tokens;
  }

  function Parser(tokens) {
    this.tokens = tokens;
    this.pos = 0;
  }
  Parser.prototype.peek = function () { var t = this.tokens[this.pos]; return t ? t.t : null; };
  Parser.prototype.take = function (type) {
    var t = this.tokens[this.pos];
    if (!t || (type && t.t !== type)) throw new Error('syntax');
    this.pos++;
    return t;
  };
  Parser.prototype.sequence = function () {
    var v = this.additive();
    while (this.peek() === ',') { this.take(','); v = this.additive(); }
    return v;
  };
  Parser.prototype.additive = function () {
    var v = this.multiplicative();
    for (;;) {
      var op = this.peek();
      if (op === '+') { this.take(); v = v + this.multiplicative(); }
      else if (op === '-') { this.take(); v = v - this.multiplicative(); }
      else return v;
    }
  };
  Parser.prototype.multiplicative = function () {
    var v = this.unary();
    for (;;) {
      var op = this.peek();
      if (op === '*') { this.take(); v = v * this.unary(); }
      else if (op === '/') { this.take(); v = v / this.unary(); }
      else return v;
    }
  };
  Parser.prototype.unary = function () {
    var op = this.peek();
    if (op === '+' || op === '-') {
      var v = this.signed();
      if (this.peek() === '**') throw new Error('sign before power base');
      return v;
    }
    var base = this.primary();
    if (this.peek() === '**') { this.take(); return Math.pow(base, this.unary()); }
    return base;
  };
  // A chain of signs and its operand, without a following power.
  Parser.prototype.signed = function () {
    var op = this.peek();
    if (op === '+') { this.take(); return +this.signed(); }
    if (op === '-') { this.take(); return -this.signed(); }
    return this.primary();
  };
  Parser.prototype.primary = function () {
    var t = this.take();
    if (t.t === 'num') return t.v;
    if (t.t === '(') {
      var v = this.sequence();
      this.take(')');
      return v;
    }
    throw new Error('syntax');
  };

  // {ok: true, value} for an arithmetic text, {ok: false} otherwise.
  function evaluate(text) {
    try {
      var tokens = tokenize(String(text));
      if (tokens.length === 0) return { ok: false };
      var p = new Parser(tokens);
      var value = p.sequence();
      if (p.pos !== tokens.length) return { ok: false };
      return { ok: true, value: value };
    } catch (e) {
      return { ok: false };
    }
  }

  V.arithmetic = { evaluate: evaluate };
})(typeof self !== 'undefined' ? self : this);
