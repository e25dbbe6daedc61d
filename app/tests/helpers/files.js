// Tiny files for upload and drop tests, made in node.
'use strict';

const zlib = require('zlib');

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(td) >>> 0);
  return Buffer.concat([len, td, crc]);
}

// An RGBA PNG of the given pixels ([r, g, b, a] per pixel, rows from the top).
function png(width, height, pixels) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = [];
  for (let y = 0; y < height; y++) {
    raw.push(0); // no filter
    for (let x = 0; x < width; x++) raw.push(...pixels[y * width + x]);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(Buffer.from(raw))), chunk('IEND', Buffer.alloc(0))
  ]);
}

const STL = 'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\nendloop\nendfacet\nendsolid t\n';

// A small design with one important parameter.
function design(name) {
  return {
    vid: 'vidInner', lastmodify: 0, fileformat: 'vexa3d', name, visible: true, attachments: [],
    objects: [
      { vid: 'vidBreite', type: 'parameter', name: 'Breite', visible: true, color: { color: '#ffa500ff' },
        value: { value: 12, min: 0, max: 0 }, info: { icon: '', inputstyle: 'number', isimportant: 2 } },
      { vid: 'vidKlotz', type: 'cube', name: 'Klotz', visible: true, color: { color: '#3366ffff' },
        move: { x: 0, y: 0, z: 0 }, rotate: { x: 0, y: 0, z: 0 }, size: { x: '={{vidBreite}}', y: 5, z: 5 } }
    ]
  };
}

module.exports = { png, STL, design };
