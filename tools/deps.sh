#!/bin/sh
# The Debian packages that the demo and the tests need, in one place, and
# their installation where they are missing:
#   tools/deps.sh demo   the programs: a compiler, CMake, make, ncurses
#   tools/deps.sh test   everything the build, the tests, the package test,
#                        the benchmarks and the fuzz run use
#   tools/deps.sh list demo|test   only print the list
# It installs with apt-get as root, or through sudo where sudo needs no
# password; otherwise it stops with the one command to run.
set -eu

demo_packages="cmake make g++ libncurses-dev"
test_packages="$demo_packages ninja-build pkg-config gettext locales libgtest-dev libgmock-dev
  libbenchmark-dev libasound2-dev libmosquitto-dev mosquitto mosquitto-clients
  libpq-dev postgresql
  tmux python3 python3-jsonschema python3-jinja2 python3-yaml tzdata
  clang libclang-rt-14-dev chromium poppler-utils
  lintian groff man-db systemd strace iproute2 dpkg-dev debhelper fakeroot"

usage() {
  echo "usage: $0 [list] demo|test" >&2
  exit 2
}

packages_of() {
  case "$1" in
    demo) echo $demo_packages ;;
    test) echo $test_packages ;;
    *) usage ;;
  esac
}

# The demo needs only what builds the programs; a compiler or CMake that did
# not come from a Debian package counts as well.
demo_missing() {
  missing=""
  command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
  command -v make >/dev/null 2>&1 || missing="$missing make"
  if ! command -v c++ >/dev/null 2>&1; then
    missing="$missing g++"
  elif ! printf '#include <ncursesw/curses.h>\n' | c++ -E -x c++ - >/dev/null 2>&1 &&
       ! printf '#include <curses.h>\n' | c++ -E -x c++ - >/dev/null 2>&1; then
    missing="$missing libncurses-dev"
  fi
  echo $missing
}

test_missing() {
  missing=""
  for p in $test_packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $p"
  done
  echo $missing
}

[ $# -ge 1 ] || usage
if [ "$1" = list ]; then
  [ $# -eq 2 ] || usage
  packages_of "$2"
  exit 0
fi
what=$1
packages_of "$what" >/dev/null

if ! command -v dpkg-query >/dev/null 2>&1; then
  [ "$what" = demo ] && [ -z "$(demo_missing)" ] && exit 0
  echo "$0: not a Debian system; the $what needs (Debian's names): $(packages_of "$what")" >&2
  [ "$what" = demo ] && exit 1
  exit 0
fi
if [ "$what" = demo ]; then missing=$(demo_missing); else missing=$(test_missing); fi
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo"
else
  echo "The $what needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y $missing" >&2
  exit 1
fi
echo "installing for the $what: $missing"
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -qq
# shellcheck disable=SC2086
$as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
