#!/usr/bin/env bash
# A second build of an unchanged tree writes no file: the page, the asset
# table, the programs and the build files keep their times, so `make run`
# starts at once.
#   rebuild_test.sh <source dir> <build dir>
set -euo pipefail
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
build() {
  if [ "$BUILD" = "$SRC/build" ]; then
    # What `make build` runs, the WebAssembly build included.
    BUILD_QUIET=1 "$SRC/scripts/build" >/dev/null
  else
    node "$SRC/app/tools/build.js" >/dev/null
    cmake --build "$BUILD" >/dev/null
  fi
}
snapshot() {
  find "$SRC/app/brivo" "$BUILD/bin" "$BUILD/src-wembra/generated" -type f -printf '%T@ %p\n'
  find "$BUILD/wasm" -maxdepth 1 -type f -name 'manivexa.*' -printf '%T@ %p\n' 2>/dev/null || true
  # The build files: an unchanged tree is not configured again.
  find "$BUILD" -path "$BUILD/wasm" -prune -o -type f \( -name Makefile -o -name '*.make' -o -name CMakeCache.txt \) \
    -printf '%T@ %p\n'
}
build  # brings the tree up to date, whatever changed before
before=$(snapshot | sort -k2)
build
after=$(snapshot | sort -k2)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") | head -20 >&2 || true
  echo "FAIL: the second build wrote files" >&2
  exit 1
fi
echo "rebuild ok: $(echo "$after" | wc -l) files untouched"
