#!/bin/sh
# The Debian package, built the Debian way (dpkg-buildpackage, debhelper) in
# a copy of the source tree, so that the tree is left as it was:
#   tools/deb.sh OUT_DIR [VERSION]
# puts mdstation_VERSION_ARCH.deb into OUT_DIR. A VERSION above the
# changelog's builds the package again as that version (an upgrade to test).
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OUT_DIR [VERSION]" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$out/deb-build
tree=$work/mdstation
rm -rf "$work"
mkdir -p "$tree"
# The tree as it is, edits included, without builds and git's own files.
(cd "$source_dir" && tar --exclude=./.git --exclude='./build*' --exclude='./obj-*' -cf - .) |
  (cd "$tree" && tar -xf -)

if [ $# -eq 2 ]; then
  changelog=$tree/debian/changelog
  maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)
  {
    printf 'mdstation (%s) unstable; urgency=medium\n\n  * Rebuilt.\n\n' "$2"
    printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
    cat "$changelog"
  } >"$changelog.new"
  mv "$changelog.new" "$changelog"
fi

version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
(cd "$tree" && dpkg-buildpackage -b -us -uc)
cp "$work/mdstation_${version}_${arch}.deb" "$out/"
rm -rf "$work"
echo "$out/mdstation_${version}_${arch}.deb"
