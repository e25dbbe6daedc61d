/* EXPORT_qrcode, the encoder: QR Code Model 2 symbols in byte mode at
   error-correction level L, versions 1 to 40. Installs the `qr` member of
   the add-on's registry entry: encode, byteCapacity, versionForBytes. */
(function (root) {
  'use strict';

  // Level L of the block table, by version 1 to 40: error-correction
  // codewords per block, the number of blocks, and all codewords of the
  // symbol (data and error correction).
  var EC_PER_BLOCK = [7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
    28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30];
  var BLOCKS = [1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
    8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25];
  var CODEWORDS = [26, 44, 70, 100, 134, 172, 196, 242, 292, 346, 404, 466, 532, 581, 655, 733, 815, 901, 991, 1085,
    1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921, 2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706];

  var MIN_VERSION = 1;
  var MAX_VERSION = 40;
  var LEVEL_L = 1; // the two level bits of L in the format information
  var FORMAT_GENERATOR = 0x537;
  var FORMAT_MASK = 0x5412;
  var VERSION_GENERATOR = 0x1F25;
  var PAD_BYTES = [0xEC, 0x11];
  // The byte segment is led by an ECI designator for UTF-8, so that readers
  // read the bytes as UTF-8 instead of guessing a character set.
  var ECI_MODE = 7; // 0111
  var ECI_UTF8 = 26; // one designator byte (below 128)
  var ECI_BITS = 4 + 8;

  function sizeOf(version) { return 4 * version + 17; }
  function countBits(version) { return version <= 9 ? 8 : 16; }
  function dataCodewords(version) {
    return CODEWORDS[version - 1] - EC_PER_BLOCK[version - 1] * BLOCKS[version - 1];
  }

  function byteCapacity(version) {
    version = Number(version);
    if (!(version >= MIN_VERSION && version <= MAX_VERSION) || version !== Math.floor(version)) return 0;
    return Math.floor((8 * dataCodewords(version) - ECI_BITS - 4 - countBits(version)) / 8);
  }

  function versionForBytes(n) {
    for (var v = MIN_VERSION; v <= MAX_VERSION; v++) if (byteCapacity(v) >= n) return v;
    return 0;
  }

  // Centres of the alignment patterns along one axis.
  function alignmentPositions(version) {
    if (version === 1) return [];
    var count = Math.floor(version / 7) + 2;
    var step = version === 32 ? 26 : 2 * Math.ceil((4 * version + 4) / (2 * count - 2));
    var out = [6];
    for (var pos = sizeOf(version) - 7, i = 1; i < count; i++, pos -= step) out.splice(1, 0, pos);
    return out;
  }

  // --- Reed-Solomon over GF(256), reduction polynomial 0x11D -----------

  var EXP = new Array(512);
  var LOG = new Array(256);
  (function () {
    var x = 1;
    for (var i = 0; i < 255; i++) {
      EXP[i] = x;
      LOG[x] = i;
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (var j = 255; j < 512; j++) EXP[j] = EXP[j - 255];
  })();

  function gfMul(a, b) { return a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]]; }

  // Coefficients of the generator with roots 2^0 .. 2^(degree-1), highest
  // power first, the leading 1 left out.
  var generators = {};
  function generator(degree) {
    if (generators[degree]) return generators[degree];
    var poly = [1];
    for (var i = 0; i < degree; i++) {
      var next = new Array(poly.length + 1).fill(0);
      for (var k = 0; k < poly.length; k++) {
        next[k] ^= poly[k];
        next[k + 1] ^= gfMul(poly[k], EXP[i]);
      }
      poly = next;
    }
    generators[degree] = poly.slice(1);
    return generators[degree];
  }

  function errorCorrection(data, degree) {
    var gen = generator(degree);
    var rem = new Array(degree).fill(0);
    for (var i = 0; i < data.length; i++) {
      var factor = data[i] ^ rem[0];
      rem.shift();
      rem.push(0);
      for (var k = 0; k < degree; k++) rem[k] ^= gfMul(gen[k], factor);
    }
    return rem;
  }

  // --- Codewords --------------------------------------------------------

  function dataStream(bytes, version) {
    var bits = [];
    var put = function (value, length) {
      for (var i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1);
    };
    put(ECI_MODE, 4);
    put(ECI_UTF8, 8);
    put(4, 4); // byte mode 0100
    put(bytes.length, countBits(version));
    for (var i = 0; i < bytes.length; i++) put(bytes[i] & 0xFF, 8);
    var capacityBits = 8 * dataCodewords(version);
    put(0, Math.min(4, capacityBits - bits.length));
    put(0, (8 - bits.length % 8) % 8);
    var words = [];
    for (var b = 0; b < bits.length; b += 8) {
      var w = 0;
      for (var j = 0; j < 8; j++) w = (w << 1) | bits[b + j];
      words.push(w);
    }
    for (var p = 0; words.length < dataCodewords(version); p++) words.push(PAD_BYTES[p % 2]);
    return words;
  }

  // The data codewords split into blocks, each with its error correction,
  // interleaved column by column.
  function interleave(data, version) {
    var b = BLOCKS[version - 1];
    var e = EC_PER_BLOCK[version - 1];
    var total = CODEWORDS[version - 1];
    var shortCount = b - total % b;
    var shortLength = Math.floor(total / b);
    var blocks = [];
    for (var k = 0, at = 0; k < b; k++) {
      var n = shortLength - e + (k < shortCount ? 0 : 1);
      var words = data.slice(at, at + n);
      at += n;
      blocks.push({ data: words, ec: errorCorrection(words, e) });
    }
    var out = [];
    for (var i = 0; i <= shortLength - e; i++) {
      blocks.forEach(function (blk) { if (i < blk.data.length) out.push(blk.data[i]); });
    }
    for (var j = 0; j < e; j++) blocks.forEach(function (blk) { out.push(blk.ec[j]); });
    return out;
  }

  // --- Symbol -------------------------------------------------------------

  function Grid(version) {
    var size = sizeOf(version);
    this.version = version;
    this.size = size;
    this.dark = [];
    this.fn = [];
    for (var r = 0; r < size; r++) {
      this.dark.push(new Array(size).fill(false));
      this.fn.push(new Array(size).fill(false));
    }
  }

  Grid.prototype.set = function (row, col, dark) {
    this.dark[row][col] = !!dark;
    this.fn[row][col] = true;
  };

  function drawFinder(g, cRow, cCol) {
    for (var dr = -4; dr <= 4; dr++) {
      for (var dc = -4; dc <= 4; dc++) {
        var r = cRow + dr;
        var c = cCol + dc;
        if (r < 0 || c < 0 || r >= g.size || c >= g.size) continue;
        var ring = Math.max(Math.abs(dr), Math.abs(dc));
        g.set(r, c, ring !== 2 && ring !== 4); // ring 4 is the separator
      }
    }
  }

  function drawAlignment(g, cRow, cCol) {
    for (var dr = -2; dr <= 2; dr++) {
      for (var dc = -2; dc <= 2; dc++) g.set(cRow + dr, cCol + dc, Math.max(Math.abs(dr), Math.abs(dc)) !== 1);
    }
  }

  // Remainder of value * 2^checkBits divided by the generator, appended.
  function bchCode(value, checkBits, gen) {
    var rem = value << checkBits;
    var top = 31 - Math.clz32(gen);
    for (var bit = 31 - Math.clz32(rem); bit >= top; bit--) {
      if (rem & (1 << bit)) rem ^= gen << (bit - top);
    }
    return (value << checkBits) | rem;
  }

  function formatBits(mask) {
    return bchCode((LEVEL_L << 3) | mask, 10, FORMAT_GENERATOR) ^ FORMAT_MASK;
  }

  function versionBits(version) {
    return bchCode(version, 12, VERSION_GENERATOR);
  }

  // Both copies of the 15 format bits; bit 14 is the most significant.
  function drawFormat(g, mask) {
    var bits = formatBits(mask);
    var s = g.size;
    for (var i = 0; i < 15; i++) {
      var on = (bits >>> i) & 1;
      // Beside the top-left finder: bits 0 to 7 down column 8 (around the
      // timing row), 8 to 14 leftwards along row 8.
      if (i < 6) g.set(i, 8, on);
      else if (i < 8) g.set(i + 1, 8, on);
      else if (i === 8) g.set(8, 7, on);
      else g.set(8, 14 - i, on);
      // Split between the other finders: 0 to 7 along row 8 from the right
      // edge, 8 to 14 down column 8 to the bottom edge.
      if (i < 8) g.set(8, s - 1 - i, on);
      else g.set(s - 15 + i, 8, on);
    }
    g.set(s - 8, 8, true); // the dark module
  }

  function drawVersion(g) {
    if (g.version < 7) return;
    var bits = versionBits(g.version);
    for (var i = 0; i < 18; i++) {
      var on = (bits >>> i) & 1;
      var a = g.size - 11 + i % 3;
      var b = Math.floor(i / 3);
      g.set(b, a, on);
      g.set(a, b, on);
    }
  }

  function drawFunctionPatterns(g) {
    var s = g.size;
    for (var i = 0; i < s; i++) {
      g.set(6, i, i % 2 === 0);
      g.set(i, 6, i % 2 === 0);
    }
    drawFinder(g, 3, 3);
    drawFinder(g, 3, s - 4);
    drawFinder(g, s - 4, 3);
    var pos = alignmentPositions(g.version);
    var last = pos.length - 1;
    pos.forEach(function (r, ri) {
      pos.forEach(function (c, ci) {
        var corner = (ri === 0 && ci === 0) || (ri === 0 && ci === last) || (ri === last && ci === 0);
        if (!corner) drawAlignment(g, r, c);
      });
    });
    drawFormat(g, 0); // reserves the areas; the chosen mask rewrites them
    drawVersion(g);
  }

  function placeCodewords(g, words) {
    var s = g.size;
    var total = words.length * 8;
    var n = 0;
    for (var right = s - 1; right >= 1; right -= 2) {
      if (right === 6) right = 5;
      var upward = ((right + 1) & 2) === 0;
      for (var v = 0; v < s; v++) {
        var row = upward ? s - 1 - v : v;
        for (var j = 0; j < 2; j++) {
          var col = right - j;
          if (g.fn[row][col]) continue;
          if (n < total) g.dark[row][col] = ((words[n >>> 3] >>> (7 - (n & 7))) & 1) === 1;
          n++;
        }
      }
    }
  }

  var MASKS = [
    function (x, y) { return (x + y) % 2 === 0; },
    function (x, y) { return y % 2 === 0; },
    function (x) { return x % 3 === 0; },
    function (x, y) { return (x + y) % 3 === 0; },
    function (x, y) { return (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0; },
    function (x, y) { return (x * y) % 2 + (x * y) % 3 === 0; },
    function (x, y) { return ((x * y) % 2 + (x * y) % 3) % 2 === 0; },
    function (x, y) { return ((x + y) % 2 + (x * y) % 3) % 2 === 0; }
  ];

  // Masking twice restores the data modules.
  function applyMask(g, mask) {
    var test = MASKS[mask];
    for (var y = 0; y < g.size; y++) {
      for (var x = 0; x < g.size; x++) {
        if (!g.fn[y][x] && test(x, y)) g.dark[y][x] = !g.dark[y][x];
      }
    }
  }

  var FINDER_LIKE = [[0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1], [1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0]];

  function lineScore(line) {
    var score = 0;
    var run = 1;
    for (var i = 1; i <= line.length; i++) {
      if (i < line.length && line[i] === line[i - 1]) {
        run++;
      } else {
        if (run >= 5) score += 3 + run - 5;
        run = 1;
      }
    }
    var padded = [0, 0, 0, 0].concat(line.map(Number), [0, 0, 0, 0]);
    for (var at = 0; at + 11 <= padded.length; at++) {
      for (var p = 0; p < FINDER_LIKE.length; p++) {
        var pattern = FINDER_LIKE[p];
        var k = 0;
        while (k < 11 && padded[at + k] === pattern[k]) k++;
        if (k === 11) score += 40;
      }
    }
    return score;
  }

  // The score of a masked symbol's modules; lower is better.
  function penalty(m) {
    var s = m.length;
    var score = 0;
    var dark = 0;
    for (var y = 0; y < s; y++) {
      score += lineScore(m[y]);
      var column = [];
      for (var x = 0; x < s; x++) {
        column.push(m[x][y]);
        if (m[y][x]) dark++;
        if (y + 1 < s && x + 1 < s && m[y][x] === m[y][x + 1] && m[y][x] === m[y + 1][x] && m[y][x] === m[y + 1][x + 1]) score += 3;
      }
      score += lineScore(column);
    }
    var total = s * s;
    score += 10 * (Math.ceil(Math.abs(20 * dark - 10 * total) / total) - 1);
    return score;
  }

  // The symbol for the bytes, or null when they do not fit any version.
  function encode(bytes) {
    bytes = Array.prototype.slice.call(bytes || []);
    var version = versionForBytes(bytes.length);
    if (!version) return null;
    var g = new Grid(version);
    drawFunctionPatterns(g);
    placeCodewords(g, interleave(dataStream(bytes, version), version));
    var best = 0;
    var bestScore = Infinity;
    for (var mask = 0; mask < MASKS.length; mask++) {
      applyMask(g, mask);
      drawFormat(g, mask);
      var score = penalty(g.dark);
      if (score < bestScore) {
        bestScore = score;
        best = mask;
      }
      applyMask(g, mask);
    }
    applyMask(g, best);
    drawFormat(g, best);
    return { version: version, size: g.size, mask: best, modules: g.dark };
  }

  var qr = {
    encode: encode,
    byteCapacity: byteCapacity,
    versionForBytes: versionForBytes,
    // For checks against the published tables.
    alignmentPositions: alignmentPositions,
    penalty: penalty,
    formatBits: formatBits,
    versionBits: versionBits
  };

  root.VEXA3D.addons.register('EXPORT_qrcode', '0.1.0', { qr: qr });
})(typeof self !== 'undefined' ? self : this);
