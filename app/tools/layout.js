// What the delivered page is made of, in document order. Paths are relative
// to app/. Each script becomes one inline <script> under its id; a script
// may join several module files (one module per file).
'use strict';

module.exports = {
  title: 'LUMO3D',
  lang: 'de',
  iconFile: 'src/data/page-icon.png',

  styles: [
    { id: 'vexa-styles', files: ['src/styles/page.css', 'src/styles/frame.css', 'src/styles/panel.css', 'src/styles/attachments.css'] },
    { id: 'vexa-widget-styles', files: ['src/styles/widgets.css'] }
  ],

  // Libraries from node_modules, copied into the page by the build.
  libraries: [
    { id: 'three', files: ['node_modules/three/build/three.min.js'] },
    { id: 'three-orbitcontrols', files: ['node_modules/three/examples/js/controls/OrbitControls.js'] },
    { id: 'jszip', files: ['node_modules/jszip/dist/jszip.min.js'] },
    // The QR reader (ZXing-C++ built to WebAssembly); its .wasm file is
    // copied beside the scan add-on below.
    { id: 'zxing', files: ['node_modules/zxing-wasm/dist/iife/reader/index.js'] },
    // csg.js must stay a non-strict script: it exports through `this`.
    { id: 'csg-1', files: ['node_modules/jscad/csg.js'] },
    { id: 'csg-2-formats', files: ['node_modules/jscad/formats.js'] },
    { id: 'polygon-clipping', files: ['node_modules/polygon-clipping/dist/polygon-clipping.umd.min.js'] },
    // The SVG reader's path-data parser, its CommonJS files joined.
    { id: 'svgpath', files: ['tools/svgpath.js#svgpathScript'] },
    // The SVG reader's stroke outlines: Clipper's offsetting, ported to JavaScript.
    { id: 'clipper-lib', files: ['tools/clipper-lib.js#clipperScript'] },
    { id: 'opentype', files: ['node_modules/opentype.js/dist/opentype.min.js'] }
  ],

  // Core modules. Those that the evaluator worker also runs touch no DOM
  // while loading.
  modules: [
    { id: 'vexa-utils', worker: true, files: ['src/core/utils.js', 'src/core/base64.js', 'src/core/document.js', 'src/core/partvalues.js'] },
    { id: 'parameter', worker: true, files: ['src/core/arithmetic.js', 'src/core/parameter.js'] },
    { id: 'vexa-store', files: ['src/core/store.js'] },
    { id: 'vexa-hash', files: ['src/core/hash.js'] },
    { id: 'vexa-floating-menu', files: ['src/core/floating-menu.js'] },
    { id: 'vexa-docnav', files: ['src/core/docnav.js'] },
    { id: 'vexa-replace', files: ['src/core/replace.js'] },
    { id: 'vexa-3mf-package', files: ['src/export/threemf-package.js', 'src/export/threemf-writer.js'] },
    { id: 'stl-parser', worker: true, files: ['src/meshes/stl-reader.js'] },
    { id: 'vexa-mesh', files: ['src/meshes/mesh-from-csg.js'] },
    // The built-in font, then text, SVG, relief and section geometry.
    { id: 'engrave', worker: true, files: ['tools/default-font.js#fontScript', 'src/engrave/rings.js',
      'src/engrave/text.js', 'src/engrave/svg.js', 'src/engrave/svg-style.js', 'src/engrave/svg-stroke.js', 'src/engrave/svg-region.js',
      'src/engrave/svg-paint.js', 'src/engrave/heightmap.js', 'src/engrave/slice.js'] },
    { id: 'vexa-csg', worker: true, files: ['src/evaluator/dispatch.js', 'src/evaluator/limits.js', 'src/evaluator/multipolygon.js',
      'src/evaluator/outlines2d.js', 'src/evaluator/primitives.js', 'src/evaluator/booleans.js',
      'src/evaluator/loft.js', 'src/evaluator/threads.js', 'src/evaluator/lathe.js', 'src/evaluator/twist.js',
      'src/evaluator/copies.js', 'src/evaluator/reshape.js', 'src/evaluator/engraving.js',
      'src/evaluator/includes.js', 'src/evaluator/plates.js'] },
    { id: 'vexa-async', files: ['src/generation/view-queue.js', 'src/generation/worker-host.js',
      'src/generation/evaluator-handler.js', 'src/generation/builtin-backend.js'] },
    { id: 'vexa-doc', files: ['src/core/doc.js', 'src/core/maker-export.js'] },
    { id: 'vexa-addons', files: ['src/core/addons.js'] },
    { id: 'vexa-start', files: ['src/core/start.js'] },
    { id: 'vexa-frame', files: ['src/ui/icons.js', 'src/ui/themes.js', 'src/ui/dropdown.js', 'src/ui/centering.js',
      'src/ui/options-menu.js', 'src/ui/pagecolorsetter.js', 'src/ui/overlay.js', 'src/ui/frame.js'] },
    { id: 'vexa-threem', files: ['src/view/colors.js', 'src/view/depth.js', 'src/view/materials.js', 'src/view/matcap-images.js', 'src/view/threem.js', 'src/view/picking.js'] },
    { id: 'vexa-widgets', files: ['src/widgets/colorinput.js', 'src/widgets/numpad.js'] },
    { id: 'vexa-svg-outline', files: ['src/export/svg-outline.js'] },
    { id: 'vexa-panel', files: ['src/panel/inputs.js', 'src/panel/font-notes.js', 'src/panel/item.js', 'src/panel/edit.js', 'src/panel/fields.js', 'src/panel/list.js', 'src/panel/preview.js'] },
    { id: 'vexa-panel-actions', files: ['src/panel/keypad.js', 'src/panel/color-clipboard.js', 'src/panel/actions.js'] },
    { id: 'vexa-attachments', files: ['src/core/files.js', 'src/panel/attachments.js', 'src/panel/pickers.js'] },
    { id: 'vexa-commands', files: ['src/ui/commands.js'] },
    { id: 'vexa-editor2d', files: ['src/editor2d/geometry.js', 'src/editor2d/state.js', 'src/editor2d/outlines.js',
      'src/editor2d/draw.js', 'src/editor2d/guides.js', 'src/editor2d/moves.js', 'src/editor2d/input.js', 'src/editor2d/editor.js'] }
  ],

  // Page globals set from JSON files, each alone in its script as
  // "window.<global> = <json>;".
  data: [
    { id: 'vexa-template-json', global: 'VEXA3DtemplateJson', generate: 'tools/start-document.js#startDocument' },
    // The build profile in the build language, made by the locale generator.
    { id: 'vexa-locale-json', global: 'VEXA3DlocaleJson', generate: 'tools/locales/generate.js#inlineLocale' },
    { id: 'vexa-newfile-json', global: 'VEXA3DnewfileJson', file: 'src/data/newfile.json' }
  ],

  // Between the add-on markers: the build variables, then one script per
  // add-on, each announced by a comment with its name.
  addonVariables: { id: 'vexa-build-variables', files: ['src/addons/build-variables.js'] },
  addons: [
    { name: 'LANG_switch', id: 'addon-lang-switch', files: ['src/addons/LANG_switch.js'] },
    { name: 'CSG_manivexainapp', id: 'CSG_manivexainapp', files: [
      'src/addons/CSG_manivexainapp/bridge.js', 'src/addons/CSG_manivexainapp/prepare.js',
      'src/addons/CSG_manivexainapp/results.js', 'src/addons/CSG_manivexainapp/native.js',
      'src/addons/CSG_manivexainapp/engine-worker.js', 'src/addons/CSG_manivexainapp/wasm.js'] },
    { name: 'import_STLminify', id: 'addon-import_STLminify', files: [
      'src/addons/import_STLminify/worker/meshes.js', 'src/addons/import_STLminify/stlminify.js'] },
    { name: 'EXPORT_mp_limit', id: 'addon-EXPORT_mp_limit', files: ['src/addons/EXPORT_mp_limit.js'] },
    { name: 'UI_wembrasave', id: 'addon-UI_wembrasave', files: ['src/addons/UI_wembrasave.js'] },
    { name: 'UI_wintitlebar', id: 'addon-UI_wintitlebar', files: ['src/addons/UI_wintitlebar.js'] },
    { name: 'UI_hidelinks', id: 'addon-UI_hidelinks', files: ['src/addons/UI_hidelinks.js'] },
    { name: 'UI_andtitlebar', id: 'addon-UI_andtitlebar', files: ['src/addons/UI_andtitlebar.js'] },
    { name: 'UI_openfile', id: 'addon-UI_openfile', files: ['src/addons/UI_openfile.js'] },
    { name: 'EXPORT_qrcode', id: 'addon-EXPORT_qrcode', files: ['src/addons/EXPORT_qrcode/encoder.js', 'src/addons/EXPORT_qrcode/display.js'] },
    { name: 'scan_qr', id: 'addon-scan_qr', files: ['src/addons/scan_qr.js'] }
  ],

  // Folders copied as they are below app/brivo/addons/<name>/.
  addonFolders: [
    { name: 'CSG_manivexainapp/js', from: 'src/addons/CSG_manivexainapp/js' },
    { name: 'import_STLminify/vendor/meshfix-wasm', from: 'src/addons/import_STLminify/worker' },
    // The mesh worker's own copy of the page's base64 code.
    { name: 'import_STLminify/vendor/meshfix-wasm/base64.js', from: 'src/core/base64.js' },
    { name: 'scan_qr/zxing_reader.wasm', from: 'node_modules/zxing-wasm/dist/reader/zxing_reader.wasm' }
  ],

  // Node modules run after the page is written, each given { appDir, outDir }
  // (for files that are generated, such as locale files).
  generators: ['tools/locales/generate.js', 'tools/wasm-files.js'],

  start: { id: 'vexa-boot', files: ['src/boot.js'] },

  // Left in place by the build: written by the WebAssembly builds.
  keep: ['addons/CSG_manivexainapp/js', 'addons/import_STLminify/vendor/meshfix-wasm']
};
