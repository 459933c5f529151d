# Shared steps of the end-to-end checks: a virtual screen with a window
# manager, the viewer staged in a folder of its own with the media we choose,
# clicks at the places where the viewer's layout puts its zones, screenshots.
set -euo pipefail
shopt -s inherit_errexit

BIN_DIR=${BIN_DIR:?folder of the built viewer and its demo media}
RES_DIR=${RES_DIR:?folder of the viewer pictures}
SHOTS=${SHOTS:-$PWD/e2e-shots}
mkdir -p "$SHOTS"
WORK=$(mktemp -d)
PIDS=()

cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_screen() {
    local n
    for n in $(seq $((100 + RANDOM % 300)) 999); do
        [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || fail "no X server"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    PIDS+=($!)
    sleep 1
}

# stage NAME FILE...: a folder with the viewer and the named media files.
stage() {
    local dir="$WORK/$1"
    shift
    mkdir -p "$dir"
    cp "$BIN_DIR/ostrevin" "$dir/"
    local f
    for f in "$@"; do cp "$BIN_DIR/$f" "$dir/"; done
    echo "$dir"
}

# launch DIR: starts the viewer from another working folder; sets VIEWER_PID.
launch() {
    (cd / && exec "$1/ostrevin") >"$WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    PIDS+=($VIEWER_PID)
}

# wait_window NAME: the id of the visible window with exactly this caption.
wait_window() {
    local wid=""
    for _ in $(seq 150); do
        wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window named '$1'"
    echo "$wid"
}

count_windows() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l
}

# layout WID: the outer size as the window manager frames it, and the places
# the viewer's layout derives from it (client coordinates).
layout() {
    WID=$1
    local info
    info=$(xwininfo -id "$WID")
    CX=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    CY=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    CW=$(sed -n 's/.*Width: *//p' <<<"$info")
    CH=$(sed -n 's/.*Height: *//p' <<<"$info")
    local ext
    ext=$(xprop -id "$WID" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    local l=0 r=0 t=0 b=0
    [ -n "$ext" ] && IFS=, read -r l r t b <<<"$ext"
    OW=$((CW + l + r))
    OH=$((CH + t + b))
    MW=$((OW - 9))
    MH=$((OH - 36))
    CL=$(((MW - 700) / 2))
    CT=$(((MH - 628) / 2))
    START_L=$(((MW - 650) / 2))
    START_T=$(((MH - 504) / 2))
    MENU_L=$(((MW - 650) / 2))
    MENU_T=$(((MH - 491) / 2))
}

# click_at X Y: a left click at client coordinates of the viewer's window.
click_at() {
    xdotool mousemove --window "$WID" "$1" "$2"
    sleep 0.2
    xdotool click 1
    sleep 0.4
}

click_korean() { click_at $((CL + 326 + 72)) $((CT + 448 + 14)); }
click_english() { click_at $((CL + 493 + 73)) $((CT + 448 + 14)); }
click_back() { click_at $((CL + 192 + 50)) $((CT + 651 + 14)); }
click_close() { click_at $((CL + 402 + 50)) $((CT + 651 + 14)); }
click_man_eng() { click_at $((CL + 457 + 20)) $((CT + 504 + 8)); }
click_man() { click_at $((CL + 369 + 22)) $((CT + 507 + 9)); }

shot() {
    import -window root "$SHOTS/$1.png"
}

# crop SHOT X Y W H OUT: a client-area rectangle of a screenshot.
crop() {
    convert "$SHOTS/$1.png" -crop "$4x$5+$((CX + $2))+$((CY + $3))" +repage "$6"
}

# differing PNG_A PNG_B: the number of pixels in which two images differ.
differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true
}

pixel() {
    convert "$SHOTS/$1.png" -format "%[pixel:p{$((CX + $2)),$((CY + $3))}]" info:
}

# wait_exit SECONDS: waits for the viewer to end; sets RC to its exit code.
wait_exit() {
    local i
    for i in $(seq $(($1 * 10))); do
        kill -0 "$VIEWER_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$VIEWER_PID" 2>/dev/null; then
        fail "the viewer did not end"
    fi
    RC=0
    wait "$VIEWER_PID" || RC=$?
}
