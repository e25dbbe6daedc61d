#!/usr/bin/env bash
# Runs a test command as an ordinary user, since root may write every file:
# under root it drops to "nobody" with setpriv, with a temporary folder of
# its own and a file of root's there that this user may write.
#   as_user.sh [--copy] [--reach DIR]... <program> [arguments...]
# --copy runs a copy of the program, so that no folder on the way to the
# build needs to be open to others. --reach names a folder the user must be
# able to read; when a folder on its way is closed to others (a checkout
# under /root), the test is skipped with exit code 77 instead of failing.
set -euo pipefail
copy=0
reach=()
while :; do
  case "${1:-}" in
    --copy) copy=1; shift ;;
    --reach) reach+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
command -v setpriv >/dev/null || { echo "setpriv is missing: the permission cases cannot run" >&2; exit 1; }
for dir in "${reach[@]}"; do
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups -- test -r "$dir" -a -x "$dir"; then
    echo "skipped: $dir is closed to other users, so nobody cannot run this test from it" >&2
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
program=$1
shift
if [ "$copy" = 1 ]; then
  cp "$program" "$work/program"
  program=$work/program
fi
mkdir "$work/tmp" "$work/shared"
echo alt >"$work/shared/fremd.lumo"
chmod 0666 "$work/shared/fremd.lumo"
chown nobody:nogroup "$work/tmp" "$work/shared"
TMPDIR="$work/tmp" HOME="$work/tmp" VEXA3D_TEST_FOREIGN_FILE="$work/shared/fremd.lumo" \
  setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$program" "$@"
