#!/usr/bin/env bash
# Runs a test program as an ordinary user, since root may write every file:
# under root it drops to "nobody" with setpriv, in a temporary folder of its
# own, beside a file of root's that this user may write.
#   as_user.sh <program> [arguments...]
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
command -v setpriv >/dev/null || { echo "setpriv is missing: the permission cases cannot run" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program is copied, so no folder on the way to the build needs to be
# open to others.
cp "$1" "$work/program"
shift
mkdir "$work/tmp" "$work/shared"
echo alt >"$work/shared/fremd.lumo"
chmod 0666 "$work/shared/fremd.lumo"
chown nobody:nogroup "$work/tmp" "$work/shared"
chmod 0755 "$work" "$work/program"
TMPDIR="$work/tmp" HOME="$work/tmp" VEXA3D_TEST_FOREIGN_FILE="$work/shared/fremd.lumo" \
  setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$work/program" "$@"
