#!/usr/bin/env bash
# Installs the library into a scratch prefix, moves the whole tree elsewhere, and checks that
# pkg-config, pointed at the moved tree, names the moved headers and library and nothing of
# the first prefix.
# Usage: check_pkg_config.sh CMAKE PKG_CONFIG BUILD_DIR WORK_DIR
set -euo pipefail
cmake=$1
pkg_config=$2
build=$3
work=$4

fail() {
    echo "check_pkg_config: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
for component in runtime dev; do
    "$cmake" --install "$build" --component "$component" --prefix "$work/first" >/dev/null
done
pc=$(cd "$work/first" && find . -path '*/pkgconfig/comms.pc' | head -n 1)
[[ -n "$pc" ]] || fail "no comms.pc installed"
mv "$work/first" "$work/moved"
pcdir=$(dirname "$work/moved/${pc#./}")

flags=$(PKG_CONFIG_PATH="$pcdir" PKG_CONFIG_LIBDIR="" "$pkg_config" --cflags --libs comms) ||
    fail "pkg-config does not find comms in $pcdir"
echo "pkg-config: $flags"
[[ "$flags" != *"$work/first"* ]] || fail "the flags name the first prefix: $flags"

include=""
libdir=""
for flag in $flags; do
    case "$flag" in
        -I*) include=${flag#-I} ;;
        -L*) libdir=${flag#-L} ;;
    esac
done
[[ -n "$include" && -n "$libdir" ]] || fail "no -I or -L in: $flags"
moved=$(realpath "$work/moved")
[[ "$(realpath -m "$include")" == "$moved/"* ]] || fail "-I$include is outside the moved tree"
[[ "$(realpath -m "$libdir")" == "$(realpath "$pcdir/..")" ]] || fail "-L$libdir is not the moved library's directory"
[[ -f "$include/comms.h" ]] || fail "no comms.h in $include"
[[ -e "$libdir/libcomms.so" ]] || fail "no libcomms.so in $libdir"
echo "check_pkg_config: the moved install's comms.pc names the moved tree"
