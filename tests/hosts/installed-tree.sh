#!/bin/sh
# A tree installed under a prefix the build was not configured for: a host built with
# pkg-config links the installed library through the run path it gives, InitializeTCTranslator("")
# finds that tree's catalogues, the binaries are stripped with their debug information kept
# apart under their build IDs.
set -eu
build=$1 cmake=$2 source=$3 sanitize=${4:-}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
"$cmake" --install "$build" --prefix "$root/tree" >/dev/null
pc=$(find "$root/tree" -name zandrel.pc)
pkg() { PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --define-variable=prefix="$root/tree" "$@" zandrel; }

for variable in module helper localedir; do
  path=$(pkg --variable=$variable)
  [ -e "$path" ] || fail "zandrel.pc names $variable $path, which is not there"
done
# shellcheck disable=SC2046
# A library built with sanitizers needs their runtime in the host too.
cc -std=c99 -Wall -Werror ${sanitize:+-fsanitize=$sanitize} -o "$root/host" "$source" $(pkg --cflags --libs)
LANGUAGE=de LC_ALL= LANG= LC_MESSAGES= "$root/host" > "$root/reply" || fail "the linked host failed"
grep -q 'caption="Mauszeigertest"' "$root/reply" || fail "no German texts from the installed catalogues: $(cat "$root/reply")"
"$root/host" | grep -q 'caption="Mouse Pointer Test"' || fail "no English texts without LANGUAGE"

for binary in "$(pkg --variable=module)" "$(pkg --variable=helper)" "$root/tree/bin/zandrel"; do
  if readelf -S "$binary" | grep -Eq '\.(symtab|debug_info)'; then fail "$binary is not stripped"; fi
  id=$(readelf -n "$binary" | sed -n 's/.*Build ID: //p')
  debug="$root/tree/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug"
  readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' || fail "no debug information for $binary at $debug"
done
echo "installed tree: linked host, installed catalogues, stripped binaries with their debug files"
