#!/usr/bin/env bash
# The movie box's CPU cost under a virtual screen with a window manager:
#   bash bench/flash/run.sh [build-dir] [seconds]
# 1. the control alone in a plain Qt window (flash_bench), movie against none;
# 2. when the viewer is built, the whole program on its language screen for
#    the same time, with main.swf beside it and without.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
work=$(mktemp -d)
cleanup() {
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$display
    sleep 1
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
fi
export QT_QPA_PLATFORM=xcb

echo "== the control alone =="
"$build/bench/flash/flash_bench" "$seconds" "$build/bin/main.swf"

viewer="$build/bin/ostrevin"
[ -x "$viewer" ] || { echo "(no viewer built: whole-program figures skipped)"; exit 0; }

cpu_ticks() {  # utime + stime of a process, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
whole() {  # whole LABEL WITH_MOVIE
    local dir="$work/$1"
    mkdir -p "$dir"
    cp "$viewer" "$dir/"
    cp "$build"/bin/*.avi "$dir/" 2>/dev/null || true
    [ "$2" = yes ] && cp "$build/bin/main.swf" "$dir/"
    "$dir/ostrevin" >/dev/null 2>&1 &
    local pid=$!
    sleep 2  # start-up is not what we measure
    local t0 t1 hz
    hz=$(getconf CLK_TCK)
    t0=$(cpu_ticks "$pid")
    sleep "$seconds"
    t1=$(cpu_ticks "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" -v l="$1" \
        'BEGIN { printf "%-10s %.2f s CPU in %d s  (%.2f %% of one core)\n", l, d / hz, s, 100 * d / hz / s }'
}
echo "== the whole viewer on its language screen =="
whole "no-movie" no
whole "movie" yes
