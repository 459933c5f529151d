#!/usr/bin/env bash
# How long the viewer takes to show its window with a given main.swf beside
# it, and the most memory it held meanwhile:
#   bash bench/flash/start.sh [build-dir] [movie.swf | fifo | none]
# "fifo" puts a FIFO with no writer in the movie's place. Runs on a virtual
# screen with a window manager of its own, as the end-to-end checks do.
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
movie=${2:-none}
BIN_DIR=$build/bin RES_DIR=$root/resources SHOTS=$(mktemp -d)
# The start is timed by the window alone; the cursor is never read here.
CURSOR_NAME=$(find "$build/tests/e2e" -name cursorname -type f 2>/dev/null | head -n 1)
CURSOR_NAME=${CURSOR_NAME:-unused}
source "$root/tests/e2e/lib.sh"
rmdir "$SHOTS"
start_screen

dir=$(stage start)
case "$movie" in
none) ;;
fifo) mkfifo "$dir/main.swf" ;;
*) cp "$movie" "$dir/main.swf" ;;
esac
t0=$(date +%s%N)
launch "$dir"
shown=""
for _ in $(seq 3000); do  # a minute at most
    if xdotool search --onlyvisible --name '^Velmora Ostrevin $' >/dev/null 2>&1; then shown=yes; break; fi
    sleep 0.02
done
t1=$(date +%s%N)
peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$VIEWER_PID/status")
[ -n "$shown" ] || fail "no window within a minute (peak RSS ${peak} MiB)"
awk -v ns=$((t1 - t0)) -v m="$movie" -v p="$peak" \
    'BEGIN { printf "main.swf %s: window after %.2f s, peak RSS %s MiB\n", m, ns / 1e9, p }'
