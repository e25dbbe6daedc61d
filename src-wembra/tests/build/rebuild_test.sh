#!/usr/bin/env bash
# A second build of an unchanged tree writes no file: the page, the asset
# table and the programs keep their times, so `make run` starts at once.
#   rebuild_test.sh <source dir> <build dir>
set -euo pipefail
SRC=$1
BUILD=$2
build() {
  node "$SRC/app/tools/build.js" >/dev/null
  cmake --build "$BUILD" --target vexa3d vexa3d_fixture shell_tests >/dev/null
}
snapshot() {
  find "$SRC/app/brivo" "$BUILD/bin" "$BUILD/src-wembra/generated" -type f -printf '%T@ %p\n' | sort -k2
}
build  # brings the tree up to date, whatever changed before
before=$(snapshot)
build
after=$(snapshot)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") | head -20 >&2 || true
  echo "FAIL: the second build wrote files" >&2
  exit 1
fi
echo "rebuild ok: $(echo "$after" | wc -l) files untouched"
