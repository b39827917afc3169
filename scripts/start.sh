#!/usr/bin/env bash
# Sets up the machine, builds, and starts the studio application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/bin/dubdesk"
