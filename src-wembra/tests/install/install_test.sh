#!/usr/bin/env bash
# Installs into a temporary prefix and checks what a desktop needs: the
# program with its tool, the launcher entry, the .lumo type and the icon.
#   install_test.sh <build dir>
set -euo pipefail
BUILD=$1
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$PREFIX/lib/vexa3d/vexa3d" ] || fail "program missing"
[ -x "$PREFIX/lib/vexa3d/resources/manivexa-cli" ] || fail "engine tool missing beside the program"
[ "$(readlink -f "$PREFIX/bin/vexa3d")" = "$(readlink -f "$PREFIX/lib/vexa3d/vexa3d")" ] || fail "bin/vexa3d does not lead to the program"
grep -qx 'Exec=vexa3d %F' "$PREFIX/share/applications/de.lumo3d.brivo.desktop" || fail "launcher entry"
grep -qx 'MimeType=application/x-lumo3d;' "$PREFIX/share/applications/de.lumo3d.brivo.desktop" || fail "launcher type"
[ -s "$PREFIX/share/icons/hicolor/32x32/apps/de.lumo3d.brivo.png" ] || fail "icon"

# The type database built from the installed package knows .lumo files.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$PREFIX/share/mime" >/dev/null
  grep -q '^[0-9]*:application/x-lumo3d:\*\.lumo$' "$PREFIX/share/mime/globs2" || fail ".lumo not in the type database"
fi

# The installed program runs from its link and finds its tool: without a
# display it ends with 101, with the tool's probe answered beside it.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$PREFIX/bin/vexa3d" 2>/dev/null
rc=$?
set -e
[ "$rc" = 101 ] || fail "exit code $rc without a display"
[ "$("$PREFIX/lib/vexa3d/resources/manivexa-cli" probe </dev/null)" = '{"ok":true,"version":"1.0.0"}' ] || fail "installed tool"
echo "install ok"
