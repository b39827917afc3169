#!/usr/bin/env bash
# Configures and builds the project into build/ (executables in build/bin/).
# Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja "$@"
cmake --build "$root/build"
