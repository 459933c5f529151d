#!/usr/bin/env bash
# Builds the viewer with its demo media and starts it (needs a desktop, or
# DISPLAY set to a running X server).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_DEPS:-}" != 1 ]; then bash tools/deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built build/bin/ostrevin; no desktop session to show it in (DISPLAY is not set)." >&2
    exit 1
fi
exec build/bin/ostrevin
