// 32-bit limbs for Boost's cpp_int in WebAssembly, the exact numbers behind CGAL's exact
// constructions here (no GMP). With 64-bit limbs every limb product and quotient goes
// through unsigned __int128, which WebAssembly lacks: each becomes a library call
// (__multi3, __udivmodti4). 32-bit limbs need only 64-bit arithmetic, which it has.
// Included before anything else in every kernel file of the wasm build.
#ifndef VEXA_WASM_CPP_INT_LIMBS_H
#define VEXA_WASM_CPP_INT_LIMBS_H

#include <boost/config.hpp>
#undef BOOST_HAS_INT128

#endif
