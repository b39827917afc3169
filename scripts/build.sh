#!/usr/bin/env bash
# Configures and builds one tree: build/ by default (executables in build/bin/), or the
# folder named by DUBDESK_BUILD_DIR; all of it, or the targets DUBDESK_BUILD_TARGET lists.
# DUBDESK_UNIT_TESTS=OFF leaves the native unit tests out of `all` (the test script's main
# build); every other build has them. Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${DUBDESK_BUILD_DIR:-$root/build}
# The compiler cache keys paths relative to the checkout, so that a clean clone in another
# folder (as CI makes) reuses the objects of the developer's tree; the build folder is not
# hashed either, for the same reason. The size holds the main and the sanitizer builds.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
cmake -S "$root" -B "$dir" -G Ninja -DDUBDESK_UNIT_TESTS="${DUBDESK_UNIT_TESTS:-ON}" "$@"
# shellcheck disable=SC2086  # the list splits into targets
cmake --build "$dir" ${DUBDESK_BUILD_TARGET:+--target $DUBDESK_BUILD_TARGET}
