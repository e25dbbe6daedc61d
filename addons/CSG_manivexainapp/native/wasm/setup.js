// Appended to the loader inside its factory (emscripten --post-js): `Module` is the engine
// module. setup() is called once after loading and completes the script side of the
// kernel's classes.
Module['setup'] = function () {
  if (Module['_setupDone']) return;
  Module['_setupDone'] = true;
  var Manifold = Module['Manifold'];
  // The mesh as plain typed arrays of its own (transferable): numProp values per vertex,
  // position first, then colour when the solid has one.
  Manifold.prototype['getMesh'] = function () {
    return this['_meshGL']();
  };
};
