/* UI_andtitlebar: on Android in the shell, a title strip whose buttons send
   the app to the background or toggle split screen. */
(function (root) {
  'use strict';
  var entry = root.VEXA3D.addons.register('UI_andtitlebar', '1.0.0');
  var W = root.__WEMBRA__;
  if (!W || !W.core || !/Android/i.test(root.navigator.userAgent)) {
    entry.status = 'inactive';
    return;
  }
  var tb = root.VEXA3D_titlebar;

  function call(cmd) {
    W.core.invoke(cmd, {}).catch(function (e) { root.console.error('[UI_andtitlebar] ' + cmd + ':', e); });
  }

  function build() {
    var d = root.document;
    if (d.getElementById('vexa-andtitlebar')) return;
    var bar = d.createElement('div');
    bar.id = 'vexa-andtitlebar';
    bar.style.pointerEvents = 'none';
    tb.place(bar);
    var icon = tb.iconButton(d, 'vexa-at-icon', 'Minimieren');
    icon.addEventListener('click', function () { call('android_app_to_background'); });
    var name = tb.nameButton(d, 'vexa-at-name', 'Split-Screen umschalten');
    name.addEventListener('click', function () { call('android_toggle_split_screen'); });
    [icon, name].forEach(function (b) { b.style.pointerEvents = 'auto'; bar.appendChild(b); });
    d.body.appendChild(bar);
    entry.status = 'active';
  }

  if (root.document.body) build();
  else root.document.addEventListener('DOMContentLoaded', build);
})(window);
