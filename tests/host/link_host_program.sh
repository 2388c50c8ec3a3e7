#!/usr/bin/env bash
# Installs the engine from the build folder into a fresh prefix, then compiles and links the host
# program against that prefix alone (its pkg-config file, headers and libraries) and runs it.
#   link_host_program.sh BUILD_DIR SOURCE CXX "EXTRA FLAGS"
set -euo pipefail
build_dir=$1 source=$2 cxx=$3 extra_flags=${4:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" --component pelorus >/dev/null
pc_dir=$(dirname "$(find "$prefix" -name pelorus.pc)")
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $extra_flags "$source" -o "$prefix/host_program" \
    $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs pelorus)
TIVOROWIFI_HOME="$prefix/home" "$prefix/host_program"
