#!/usr/bin/env bash
# Measures the built application on a private virtual desktop (Xvfb + openbox, session bus,
# unlocked keyring): start→ready with an empty history and with 10,000 persisted entries,
# copy→history latency, idle CPU and memory, and one 10 MB text. Use a Release build:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/release --target wrenfold wrenfold_app_measure
#   bench/app_measure.sh build/release [IDLE_SECONDS=60] [COPIES=100]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
shift || true
exec "$root/scripts/with-desktop" "$build/bench/wrenfold_app_measure" "$build/src/app/wrenfold" "$@"
