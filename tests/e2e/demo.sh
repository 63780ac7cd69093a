#!/bin/sh
# The station against a simulated regulator whose clock runs an hour a minute:
#   tests/e2e/demo.sh <build dir> [mdsim options...]
# The month files are written to <build dir>/demo, not into the source tree.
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

"$build/mdsim" --rate 60 "$@" >"$out" 2>"$work/mdsim.log" &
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
