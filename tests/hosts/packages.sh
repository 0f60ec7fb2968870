#!/bin/sh
# The Debian packages in PACKAGE_DIR, unpacked into a scratch root: the unpacked zandrel answers
# version and id and passes a pointer test clicked through XTest (CLICKER, under the X server of
# DISPLAY), the C example builds against the unpacked header and pkg-config file and passes,
# the unpacked Python package loads the unpacked library, and lintian finds no error (its
# warnings are printed).
set -eu
packages=$(cd "$1" && pwd) clicker=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
for name in zandrel zandrel-dev python3-zandrel; do
  deb=$(ls "$packages/${name}_"*.deb)
  dpkg-deb -x "$deb" "$root"
done
zandrel=$root/usr/bin/zandrel

"$zandrel" version | grep -q '8.5.0.3625A' || fail "the unpacked zandrel gives no version"
"$zandrel" --help | grep -q "Default library: $root/usr/lib/.*/zandrel/libzandrel.so" ||
  fail "the unpacked zandrel does not use the unpacked library: $("$zandrel" --help | grep Default)"
# This machine may have no mouse at all: the classic identification always gives one to test.
"$zandrel" --classic id 2>/dev/null | grep -q mouse0 || fail "the unpacked zandrel identifies no mouse"
"$clicker" both & clicked=$!
"$zandrel" --classic run --answer 0 > "$root/run" 2>&1 || fail "the unpacked zandrel's pointer test: $(cat "$root/run")"
wait $clicked
grep -q 'pointerTest: passed' "$root/run" || fail "the pointer test did not pass: $(cat "$root/run")"
echo "unpacked zandrel: version, id and a pointer test passed"

pc_dir=$(dirname "$(find "$root" -name zandrel.pc)")
pkg() { PKG_CONFIG_PATH=$pc_dir pkg-config --define-variable=prefix="$root/usr" "$@" zandrel; }
# shellcheck disable=SC2046
cc -std=c99 -pedantic -Wall -Wextra -Werror $(pkg --cflags) -DMODULE="\"$(pkg --variable=module)\"" \
  -o "$root/minimal" "$here/examples/minimal.c" -ldl -lpthread
"$clicker" both & clicked=$!
"$root/minimal" 60 > "$root/minimal.out" || fail "minimal.c against the packages: $(cat "$root/minimal.out")"
wait $clicked
echo "examples/minimal.c built against the unpacked header and zandrel.pc: passed"

found=$(PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
  'import zandrel; print(zandrel.default_library()); print(zandrel.Component().version)') ||
  fail "the unpacked Python package: $found"
[ "$found" = "$(pkg --variable=module)
1.0.0" ] || fail "the unpacked Python package loads another library: $found"
echo "python3-zandrel: the unpacked package loads the unpacked library"

lintian --fail-on error --tag-display-limit 0 "$packages"/*.deb 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$packages"/*.deb >/dev/null 2>&1 || fail "lintian reports errors"
echo "lintian: no error"
