#!/usr/bin/env bash
# How long the viewer takes to show its window with a given main.swf beside
# it, and the most memory it held meanwhile:
#   bash bench/flash/start.sh [build-dir] [movie.swf | fifo | none]
# "fifo" puts a FIFO with no writer in the movie's place. Starts its own
# virtual screen with a window manager.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
movie=${2:-none}
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp "$build/bin/ostrevin" "$work/"
case "$movie" in
none) ;;
fifo) mkfifo "$work/main.swf" ;;
*) cp "$movie" "$work/main.swf" ;;
esac

for n in $(seq $((100 + RANDOM % 300)) 999); do [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

t0=$(date +%s%N)
"$work/ostrevin" >/dev/null 2>&1 &
viewer=$!
pids+=($viewer)
shown=""
for _ in $(seq 3000); do  # a minute at most
    if xdotool search --onlyvisible --name '^Velmora Ostrevin $' >/dev/null 2>&1; then shown=yes; break; fi
    sleep 0.02
done
t1=$(date +%s%N)
peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$viewer/status")
if [ -z "$shown" ]; then
    echo "no window within a minute (peak RSS ${peak} MiB)"
    exit 1
fi
awk -v ns=$((t1 - t0)) -v m="$movie" -v p="$peak" \
    'BEGIN { printf "main.swf %s: window after %.2f s, peak RSS %s MiB\n", m, ns / 1e9, p }'
