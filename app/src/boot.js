/* Last script of the page: keeps the page's markup as parsed (the web copy
   is made from it) and starts the page in its container. */
var VEXA3D_HTML_SOURCE = 'unset';
document.addEventListener('DOMContentLoaded', function () {
  VEXA3D_HTML_SOURCE = document.documentElement.outerHTML;
  VEXA3D.init('app');
});
