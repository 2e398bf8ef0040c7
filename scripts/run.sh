#!/usr/bin/env bash
# Builds the spreadsheet and starts it on $DISPLAY: scripts/run.sh [file]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELL_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
# The help file is read from this checkout.
exec build/qellite -xrm "*helpFile: $PWD/help/qllite4-help.html" "$@"
