#!/bin/sh
# The header as installed compiles as C99 and as C++17 with every warning an error.
set -eu
build=$1 cmake=$2 source=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$cmake" --install "$build" --prefix "$root" --component dev >/dev/null
warnings="-pedantic -Wall -Wextra -Werror"
cc -std=c99 $warnings -Wstrict-prototypes -Wmissing-prototypes -I"$root/include" -c "$source" -o "$root/c.o"
c++ -std=c++17 $warnings -I"$root/include" -x c++ -c "$source" -o "$root/cxx.o"
echo "installed header: C99 and C++17 without a warning"
