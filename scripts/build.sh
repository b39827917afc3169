#!/usr/bin/env bash
# Configures and builds one tree: build/ by default (executables in build/bin/), or the
# folder named by DUBDESK_BUILD_DIR. Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${DUBDESK_BUILD_DIR:-$root/build}
# The compiler cache keys paths relative to the checkout, so that a clean clone in another
# folder (as CI makes) reuses the objects of the developer's tree; the build folder is not
# hashed either, for the same reason. The size holds the main, fuzz and sanitizer builds.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
cmake -S "$root" -B "$dir" -G Ninja "$@"
cmake --build "$dir"
