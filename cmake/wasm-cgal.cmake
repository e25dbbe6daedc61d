# Settings shared by the WebAssembly builds that compile CGAL with emscripten (the engine's
# and the STL reduction's mesh module). Each project sets WASM_BUILD_SCRIPT, the script that
# configures it, before including this file; it then finds:
#   THIRD_PARTY_DIR        the folder filled by scripts/wasm-deps
#   WASM_CGAL_INCLUDE_DIRS Boost 1.81 and the host's CGAL and nlohmann headers, in that order
#   wasm_require(files...) stops the configure with a hint when a file is missing

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "configure this project with emcmake (${WASM_BUILD_SCRIPT})")
endif()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
# -O3 inlines the interval arithmetic into CGAL's predicates, which -O2 leaves as calls.
set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")

set(THIRD_PARTY_DIR "" CACHE PATH "folder filled by scripts/wasm-deps")
set(CGAL_HOST_INCLUDE_DIR /usr/include CACHE PATH "folder that holds Debian's CGAL headers")

function(wasm_require)
  foreach(f ${ARGN})
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "missing ${f}: run scripts/wasm-deps (and scripts/setup)")
    endif()
  endforeach()
endfunction()

wasm_require(${THIRD_PARTY_DIR}/boost/include/boost/version.hpp ${CGAL_HOST_INCLUDE_DIR}/CGAL/version.h)

# Only CGAL and nlohmann are taken from the host's include folder: the rest of it is glibc
# and the host's Boost 1.74, which must stay out of a WebAssembly build.
set(HOST_HEADERS ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${HOST_HEADERS})
file(CREATE_LINK ${CGAL_HOST_INCLUDE_DIR}/CGAL ${HOST_HEADERS}/CGAL SYMBOLIC)
file(CREATE_LINK ${CGAL_HOST_INCLUDE_DIR}/nlohmann ${HOST_HEADERS}/nlohmann SYMBOLIC)
# Boost 1.81 first, so CGAL finds it before anything else called boost.
set(WASM_CGAL_INCLUDE_DIRS ${THIRD_PARTY_DIR}/boost/include ${HOST_HEADERS})

# No GMP or MPFR in WebAssembly, and no rounding modes: CGAL then uses Boost.Multiprecision
# (fast from Boost 1.79 on) and its round-to-nearest interval arithmetic. CGAL's filtered
# predicates throw internally, so exceptions must be on, in compiling and in linking.
set(WASM_FLAGS -fwasm-exceptions)
add_compile_options(${WASM_FLAGS})
add_compile_definitions(CGAL_DISABLE_GMP CGAL_DISABLE_MPFR CGAL_ALWAYS_ROUND_TO_NEAREST)
add_link_options(${WASM_FLAGS} -sALLOW_MEMORY_GROWTH=1)
