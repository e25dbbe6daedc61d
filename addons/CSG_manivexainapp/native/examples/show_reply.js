// Prints a short summary of a manivexa-cli reply read from standard input.
'use strict';

const chunks = [];
process.stdin.on('data', (c) => chunks.push(c));
process.stdin.on('end', () => {
  const text = Buffer.concat(chunks).toString('utf8');
  let reply;
  try {
    reply = JSON.parse(text);
  } catch (e) {
    console.error('no JSON reply: ' + e.message);
    process.exit(1);
  }
  if (reply.empty) return console.log('nothing built (empty)');
  if (reply.ok) return console.log('engine version ' + reply.version);
  if (reply.xml !== undefined) return console.log('3MF model XML, ' + reply.xml.length + ' characters');
  if (!reply.vp || !reply.tv) return console.log(text.trim());

  const vp = Buffer.from(reply.vp, 'base64');
  const tv = Buffer.from(reply.tv, 'base64');
  const n = reply.numProp;
  const verts = vp.length / (4 * n);
  const p = (v, a) => vp.readFloatLE(4 * (v * n + a));
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (let v = 0; v < verts; v++) {
    for (let a = 0; a < 3; a++) {
      lo[a] = Math.min(lo[a], p(v, a));
      hi[a] = Math.max(hi[a], p(v, a));
    }
  }
  let six = 0;
  for (let t = 0; t < reply.numTri; t++) {
    const [i, j, k] = [0, 1, 2].map((c) => tv.readUInt32LE(4 * (3 * t + c)));
    six += p(i, 0) * (p(j, 1) * p(k, 2) - p(j, 2) * p(k, 1)) -
           p(i, 1) * (p(j, 0) * p(k, 2) - p(j, 2) * p(k, 0)) +
           p(i, 2) * (p(j, 0) * p(k, 1) - p(j, 1) * p(k, 0));
  }
  const volume = (reply.flipWinding ? -six : six) / 6;
  const f = (xs) => '(' + xs.map((x) => x.toFixed(3)).join(', ') + ')';
  console.log(`triangles ${reply.numTri}, vertices ${verts}, properties per vertex ${n}`);
  console.log(`bounding box ${f(lo)} to ${f(hi)} mm`);
  console.log(`volume ${volume.toFixed(3)} mm^3`);
});
