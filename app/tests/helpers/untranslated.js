// The inspector's labels, tooltips and options that show a key instead of a
// text of the page's language: what the check finds in the page.
'use strict';

// Adds one object of each type from the locale's templates to the list and
// returns what is shown untranslated in their items, and on the preview's
// button.
function untranslated(page, types) {
  return page.evaluate((types) => {
    const O = VEXA3D.panel.object;
    const d = VEXA3D.locale.data;
    const ctx = VEXA3D.get(document.getElementById('app'));
    const last = (k) => k.slice(k.lastIndexOf('.') + 1);
    const own = (s, k) => (s && Object.prototype.hasOwnProperty.call(s, k) ? s[k] : undefined);
    const label = (k) => typeof own(d.paramLabels, k) === 'string' || typeof own(d.paramLabels, last(k)) === 'string';
    const found = [];
    // Vids of their own for every call in the same page.
    const run = window.__labelRuns = (window.__labelRuns || 0) + 1;
    types.forEach((type, i) => {
      const tpl = d.defaults.find((o) => o.type === type);
      if (!tpl) return found.push('no template: ' + type);
      const obj = Object.assign(JSON.parse(JSON.stringify(tpl)), { vid: 'vidLabels' + run + '_' + i });
      VEXA3D.tabfile.addobject(ctx, obj);
      O.addObjectToPanel(ctx, obj);
      const item = document.querySelector('#elementList .item[data-vid="vidLabels' + run + '_' + i + '"]');
      item.querySelectorAll('label.param-label:not(.label-icon)').forEach((l) => {
        const k = l.dataset.key;
        if (!label(k) && k.indexOf('partvalues.') !== 0) found.push(type + ' label ' + k + ': ' + l.textContent);
      });
      item.querySelectorAll('.icon-row .icon-btn[data-sub]').forEach((b) => {
        const k = b.dataset.sub === 'X' ? 'more' : b.dataset.sub;
        if (!label(k)) found.push(type + ' tooltip ' + k + ': ' + b.title);
      });
      const icon = item.querySelector('.type-icon');
      if (icon.title !== own(d.objectTypes, type).label) found.push(type + ' type tooltip: ' + icon.title);
      item.querySelectorAll('select[data-key]').forEach((s) => {
        const k = s.dataset.key;
        const table = own(d.dropdownLabels, k) || own(d.dropdownLabels, last(k));
        O.dropdownOptions(s.dataset.value).forEach((o) => {
          if (typeof own(table, o.option) !== 'string') found.push(type + ' option ' + k + ': ' + o.option);
        });
      });
    });
    VEXA3D.panel.preview.toggle();
    const button = document.querySelector('.preview-download-btn').textContent;
    VEXA3D.panel.preview.toggle();
    if (button !== own(d.paramLabels, 'previewDownload')) found.push('preview button: ' + button);
    return found;
  }, types);
}

module.exports = { untranslated };
