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
# The processes of session $1 that have not ended (zombies have), read from
# /proc without starting a process per entry.
session_pids() {
  local f stat rest state session
  for f in /proc/[0-9]*/stat; do
    { read -r stat <"$f"; } 2>/dev/null || continue
    rest=${stat##*) }
    # After the name: state, parent, group, session.
    read -r state _ _ session _ <<<"$rest"
    if [ "$session" = "$1" ] && [ "$state" != Z ]; then
      f=${f#/proc/}
      echo "${f%/stat}"
    fi
  done
}
# The run leads a session of its own, so every process it starts is known by
# it, also those that outlive the program (WebKit's, the bus's). The folder
# goes only once they have ended: they may still be writing into it. They
# get 30 s, then are killed; a folder that still cannot go is left with a
# warning, never turning a test that passed into a failure.
cleanup() {
  local sid left waited=0
  sid=$(cat "$work/session" 2>/dev/null || true)
  if [ -n "$sid" ]; then
    while left=$(session_pids "$sid") && [ -n "$left" ] && [ "$waited" -lt 300 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if [ -n "$left" ]; then
      echo "as_user.sh: processes of the run still there after 30 s, killed:" $left >&2
      kill -KILL $left 2>/dev/null || true
      waited=0
      while [ -n "$(session_pids "$sid")" ] && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
    fi
  fi
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; } || echo "as_user.sh: could not remove $work" >&2
}
trap cleanup EXIT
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
status=0
TMPDIR="$work/tmp" HOME="$work/tmp" VEXA3D_TEST_FOREIGN_FILE="$work/shared/fremd.lumo" \
  setsid --wait sh -c 'echo $$ >"$0"; exec "$@"' "$work/session" \
  setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$program" "$@" || status=$?
exit "$status"
