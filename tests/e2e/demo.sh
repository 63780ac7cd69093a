#!/bin/sh
# The station against a simulated regulator whose clock runs an hour a minute:
#   tests/e2e/demo.sh <build dir> [mdsim options...]
# The month files are written to <build dir>/demo, not into the source tree.
# The regulator's clock starts early on the 1st of this month, so that the
# catch-up (the last day of the previous month, the first hours of this one)
# is over in some twenty seconds; options given here come later and win.
# Every run starts with no month files, as the simulated regulator starts
# over too: records of an earlier run would not fit its new ones.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 <build dir> [mdsim options...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
for binary in mdsim mdstation; do
  if [ ! -x "$build/$binary" ]; then
    echo "$0: $build/$binary is not built" >&2
    exit 1
  fi
done

work="$build/demo"
mkdir -p "$work"
rm -f "$work"/*.DAT "$work"/*.EVT
out=$(mktemp "${TMPDIR:-/tmp}/mdsim_demo.XXXXXX")
sim_pid=""
finish() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$out"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

"$build/mdsim" --rate 60 --start "$(date +%Y-%m)-01 06:00" --keep-days 1 "$@" \
  >"$out" 2>"$work/mdsim.log" &
sim_pid=$!

# mdsim prints the station's end of its pseudo-terminal as its first line.
line=""
tries=0
while [ -z "$line" ]; do
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "$0: mdsim ended early:" >&2
    cat "$work/mdsim.log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 50 ]; then
    echo "$0: mdsim printed no line path" >&2
    exit 1
  fi
  sleep 0.1
  line=$(head -n 1 "$out")
done

cd "$work"
status=0
"$build/mdstation" "$line" || status=$?
echo "Month files in $work"
exit "$status"
