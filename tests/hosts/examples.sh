#!/bin/sh
# Builds the worked examples against a tree installed from BUILD_DIR, as README shows, and runs
# them under the X server of DISPLAY: once with both pictures clicked (passed), once left alone
# and canceled by the example's own second thread.
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
cmake --install "$build" --prefix "$root/tree" >/dev/null
pc=$(find "$root/tree" -name zandrel.pc)
pkg() { PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --define-variable=prefix="$root/tree" "$@" zandrel; }
python_dir=$(dirname "$(find "$root/tree" -path '*/zandrel/__init__.py')")
clicker=$build/tests/hosts/click-pictures

# shellcheck disable=SC2046
cc -std=c99 -pedantic -Wall -Wextra -Werror $(pkg --cflags) -DMODULE="\"$(pkg --variable=module)\"" \
  -o "$root/minimal" "$here/examples/minimal.c" -ldl -lpthread
"$clicker" both & clicked=$!
"$root/minimal" 60 > "$root/c-passed" || fail "minimal.c: $(cat "$root/c-passed")"
wait $clicked
grep -q 'currentState="passed"' "$root/c-passed" || fail "minimal.c did not pass"
if "$root/minimal" 1 > "$root/c-canceled"; then fail "minimal.c passed unclicked"; fi
grep -q 'currentState="canceled"' "$root/c-canceled" || fail "minimal.c was not canceled: $(cat "$root/c-canceled")"
echo "examples/minimal.c: passed when clicked, canceled when not"

"$clicker" both & clicked=$!
env -u ZANDREL_LIBRARY PYTHONPATH="$(dirname "$python_dir")" /usr/bin/python3 "$here/examples/minimal.py" 60 \
  > "$root/py-passed" || fail "minimal.py: $(cat "$root/py-passed")"
wait $clicked
tail -1 "$root/py-passed" | grep -q '^passed' || fail "minimal.py did not pass"
if env -u ZANDREL_LIBRARY PYTHONPATH="$(dirname "$python_dir")" /usr/bin/python3 "$here/examples/minimal.py" 1 \
  > "$root/py-canceled"; then fail "minimal.py passed unclicked"; fi
tail -1 "$root/py-canceled" | grep -q '^canceled' || fail "minimal.py was not canceled: $(cat "$root/py-canceled")"
echo "examples/minimal.py: passed when clicked, canceled when not"
