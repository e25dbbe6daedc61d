// Start and end G-code of the three printer templates. The lines are data
// for a slicer: {name} and [name] are its placeholders. Nothing in the page
// or the engine reads them.
'use strict';

// Line counts of the printer models' sequences.
const COUNTS = {
  A1: { start: 589, end: 145, bed: [256, 256, 256] },
  'A1 mini': { start: 450, end: 147, bed: [180, 180, 180] },
  A2L: { start: 380, end: 53, bed: [330, 320, 325] }
};

function fixed(n) { return Number(n.toFixed(3)).toString(); }

// Probing points of the bed-levelling mesh, row by row (serpentine).
function meshLines(w, d, count) {
  const out = [];
  const cols = 7;
  const rows = Math.ceil(count / cols);
  for (let r = 0; r < rows && out.length < count; r++) {
    const y = 10 + (d - 20) * (rows === 1 ? 0 : r / (rows - 1));
    for (let c = 0; c < cols && out.length < count; c++) {
      const cc = r % 2 ? cols - 1 - c : c;
      const x = 10 + (w - 20) * (cc / (cols - 1));
      out.push('G30 X' + fixed(x) + ' Y' + fixed(y) + ' ; probe point ' + (out.length + 1));
    }
  }
  return out;
}

// Purge and nozzle wipe moves along the front edge of the bed.
function wipeLines(w, count) {
  const out = [];
  for (let i = 0; out.length < count; i++) {
    const x = 18 + (i * 7) % Math.max(20, w - 40);
    out.push('G1 X' + fixed(x) + ' Y' + (i % 2 ? '-0.5' : '0.5') + ' E0.8 F{outer_wall_speed}');
  }
  return out;
}

function startSequence(model, spec) {
  const [w, d, h] = spec.bed;
  const head = [
    ';===== machine: ' + model + ' =====',
    ';===== start sequence =====',
    'M993 A2 B2 C2 ; nozzle cam detection off',
    'M400',
    'G392 S0',
    'M9833.2',
    ';===== reset machine status =====',
    'M204 S6000',
    'M630 S0 P0',
    'G91',
    'M17 Z0.3',
    'G380 S2 Z30 F300',
    'G90',
    'M17 X0.65 Y1.2 Z0.6',
    'M220 S100 ; reset feedrate',
    'M221 S100 ; reset flowrate',
    'M73.2 R1.0 ; reset left time magnitude',
    ';===== heat bed =====',
    'M140 S[bed_temperature_initial_layer_single]',
    'M104 S140 ; keep the nozzle warm while homing',
    ';===== home =====',
    'G28 X',
    'G28 Y',
    'G1 X' + fixed(w / 2) + ' Y' + fixed(d / 2) + ' F30000',
    'G28 Z P0 T140',
    'M190 S[bed_temperature_initial_layer_single]',
    ';===== clean nozzle =====',
    'M109 S{nozzle_temperature_initial_layer[initial_extruder]}',
    'M106 P1 S178 ; part fan for the wipe'
  ];
  const tail = [
    ';===== purge line =====',
    'G1 Z0.3 F1200',
    'G1 X18 Y-0.5 F30000',
    'G92 E0',
    'G1 E10 F{filament_max_volumetric_speed[initial_extruder]/2.4053*60}',
    'G1 X' + fixed(w - 18) + ' E15 F{outer_wall_volumetric_speed/(0.3*0.5)*60}',
    'G92 E0',
    'M106 P1 S0',
    ';===== limits of the print volume =====',
    'M211 X0 Y0 Z0 ; soft endstops off for the first move',
    'M1007 S1 ; mass estimation on',
    '; max height ' + h + ' mm',
    'G29.2 S1 ; mesh compensation on',
    'M975 S1 ; vibration suppression on',
    'G90',
    'M83',
    'T1000',
    ';===== start of the print: layer [layer_num] =====',
    'M73 P0 R[total_time_minutes]'
  ];
  const rest = spec.start - head.length - tail.length;
  const probes = Math.floor(rest * 0.6);
  const mid = [';===== bed levelling mesh =====']
    .concat(meshLines(w, d, probes - 1))
    .concat([';===== wipe =====']);
  const wipes = wipeLines(w, rest - mid.length);
  const lines = head.concat(mid, wipes, tail);
  if (lines.length !== spec.start) throw new Error('start sequence of ' + model + ' has ' + lines.length + ' lines');
  return lines;
}

function endSequence(model, spec) {
  const [w, d, h] = spec.bed;
  const head = [
    ';===== end sequence: ' + model + ' =====',
    'M400 ; wait for the last move',
    'M106 S0 ; part fan off',
    'M106 P2 S0 ; aux fan off',
    'M104 S0 ; nozzle heater off',
    'M140 S0 ; bed heater off',
    'G92 E0',
    'G1 E-0.8 F1800 ; retract',
    'G1 Z{max_layer_z + 0.5} F900',
    'G1 X' + fixed(w - 4) + ' Y' + fixed(d / 2) + ' F18000 ; park over the cutter'
  ];
  const tail = [
    'G1 Z{min(' + h + ', max_layer_z + 100)} F600',
    'M400',
    'M17 X0.8 Y0.8 Z0.5 ; lower motor current',
    'M220 S100',
    'M221 S100',
    'M73.2 R1.0',
    'M1002 set_gcode_claim_speed_level : 0',
    'M17 R ; restore motor current',
    'M84 ; motors off',
    ';===== end of print: [total_layer_count] layers ====='
  ];
  const rest = spec.end - head.length - tail.length;
  const mid = [];
  for (let i = 0; mid.length < rest; i++) {
    // Slow cool-down steps: the fan winds down while the head lifts.
    const fan = Math.max(0, 255 - i * 9);
    mid.push(i % 2 ? 'M106 P3 S' + fan : 'G4 P' + (500 + (i % 5) * 100));
  }
  return head.concat(mid, tail);
}

function forPrinter(model) {
  const spec = COUNTS[model];
  if (!spec) throw new Error('no G-code for printer ' + model);
  return { start: startSequence(model, spec), end: endSequence(model, spec) };
}

module.exports = { forPrinter, COUNTS };
