/* The add-on registry: every add-on enters itself under its name before it
   does anything else, so start-up and other add-ons can see what is there. */
(function (root) {
  'use strict';
  var V = root.VEXA3D = root.VEXA3D || {};
  var registry = root.VEXA3Daddons = root.VEXA3Daddons || {};

  var STATUSES = ['loading', 'ready', 'active', 'inactive', 'failed', 'standalone'];

  V.addons = {
    statuses: STATUSES.slice(),

    // Creates the entry {status: "loading", version} and returns it; an
    // entry that already exists (the script ran twice) is kept and returned.
    register: function (name, version, members) {
      var reg = root.VEXA3Daddons = root.VEXA3Daddons || registry;
      var entry = Object.prototype.hasOwnProperty.call(reg, name) ? reg[name] : null;
      if (!entry) {
        entry = { status: 'loading', version: String(version) };
        reg[name] = entry;
      }
      Object.keys(members || {}).forEach(function (k) { entry[k] = members[k]; });
      return entry;
    },

    setStatus: function (name, status) {
      var entry = V.addons.get(name);
      if (entry && STATUSES.indexOf(status) >= 0) entry.status = status;
      return entry;
    },

    get: function (name) {
      var reg = root.VEXA3Daddons;
      return reg && Object.prototype.hasOwnProperty.call(reg, name) ? reg[name] : null;
    },

    has: function (name) {
      return V.addons.get(name) !== null;
    },

    // Engine add-ons make the first build of the start document themselves.
    engineNames: ['CSG_manivexa', 'CSG_manivexainapp', 'CSG_cadcore', 'CSG_opencascadejs'],

    hasEngine: function () {
      return V.addons.engineNames.some(V.addons.has);
    }
  };
})(typeof self !== 'undefined' ? self : this);
