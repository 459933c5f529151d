# Shared steps of the end-to-end checks: a virtual screen of their own with a
# window manager, the viewer staged in a folder of its own with the media we
# choose, clicks at the places where the viewer's layout puts its zones,
# screenshots, and waits with deadlines for what the screen must come to show.
# On any failure the logs of the X server, the window manager and the viewer
# are printed.
set -euo pipefail
shopt -s inherit_errexit

BIN_DIR=${BIN_DIR:?folder of the built viewer and its demo media}
RES_DIR=${RES_DIR:?folder of the viewer pictures}
CURSOR_NAME=${CURSOR_NAME:?the helper that names the cursor on show}
SHOTS=${SHOTS:-$PWD/e2e-shots}
mkdir -p "$SHOTS"
WORK=$(mktemp -d)
# Names the screenshots: a check that runs under several window managers
# runs side by side with itself.
CHECK=$(basename "$0" .sh)${1:+-$1}
# Started processes, ended in reverse order: the viewer before the window
# manager before the X server.
PIDS=()
XVFB_PID=""
VIEWER_PID=""

print_logs() {
    local f
    for f in "$WORK"/*.log; do
        [ -e "$f" ] || continue
        echo "----- $(basename "$f") -----" >&2
        tail -n 80 "$f" >&2
    done
    echo "----- screenshots: $SHOTS/$CHECK-* -----" >&2
}

cleanup() {
    local rc=$? i
    trap - EXIT
    [ "$rc" = 0 ] || print_logs
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; done
    # What does not end on its own within the deadline is killed outright:
    # a hung viewer must not hang the check.
    local end=$(($(now_us) + SOON * 1000000)) p
    for p in "${PIDS[@]}"; do
        while alive "$p" && [ "$(now_us)" -lt "$end" ]; do sleep 0.05; done
        kill -KILL "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
    exit "$rc"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($CHECK): $*" >&2
    exit 1
}

# How long the viewer, the window manager or the X server may take over what
# they do at once: ample for a machine busy with other work. A check that
# passes never waits this long.
SOON=10

now_us() { echo "${EPOCHREALTIME/./}"; }

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds; false when
# the deadline passes first. Fails at once when the X server or the viewer
# has gone, since nothing could change then.
wait_until() {
    local end=$(($(now_us) + $1 * 1000000))
    shift
    while :; do
        "$@" && return 0
        [ "$(now_us)" -lt "$end" ] || return 1
        alive "$XVFB_PID" || fail "the X server has ended"
        [ -z "$VIEWER_PID" ] || alive "$VIEWER_PID" || fail "the viewer has ended"
        sleep 0.05
    done
}

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

# start_screen [openbox|icewm]: a 1280x1024 virtual screen on a display the
# X server picks for itself, with the window manager running on it.
start_screen() {
    WM=${1:-openbox}
    : >"$WORK/displayfd"
    local fd
    exec {fd}>"$WORK/displayfd"
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
        >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    PIDS+=("$XVFB_PID")
    exec {fd}>&-
    display_named() { grep -q '^[0-9][0-9]*$' "$WORK/displayfd"; }
    wait_until 30 display_named || fail "the X server named no display"
    export DISPLAY=":$(head -n 1 "$WORK/displayfd")"
    xdpyinfo >/dev/null 2>&1 || fail "no X server on $DISPLAY"
    # Both give a maximised window the whole screen; icewm pushes its borders
    # off the screen then.
    case "$WM" in
    openbox)
        MAX_OUTER="0 0 1280 1024"
        XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable >"$WORK/wm.log" 2>&1 &
        ;;
    icewm)
        MAX_OUTER="-5 -5 1290 1034"
        mkdir -p "$WORK/icewm"
        # No task bar to take room from a maximised window, no workspace
        # name shown over the screen. icewm by default squeezes a window into
        # the screen and keeps its maximised size on restore when the normal
        # place does not fit (the designed window is 3 px wider than this
        # screen); the Limit settings let a window lie where it asks.
        printf 'ShowTaskBar=0\nShowWorkspaceStatus=0\nLimitSize=0\nLimitPosition=0\n' >"$WORK/icewm/preferences"
        ICEWM_PRIVCFG="$WORK/icewm" icewm >"$WORK/wm.log" 2>&1 &
        ;;
    *) fail "unknown window manager $WM" ;;
    esac
    WM_PID=$!
    PIDS+=("$WM_PID")
    wait_until 30 wm_ready || fail "the window manager $WM did not come up"
}

# The window manager announces itself: the root names a check window that
# names itself.
wm_ready() {
    alive "$WM_PID" || fail "the window manager $WM has ended"
    local check self
    check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*# *//p')
    [ -n "$check" ] || return 1
    self=$(xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*# *//p')
    [ "$self" = "$check" ]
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

# launch DIR [ARG...]: starts the viewer from another working folder; sets
# VIEWER_PID.
launch() {
    local dir=$1
    shift
    echo "===== ostrevin $* =====" >>"$WORK/viewer.log"
    (cd / && exec "$dir/ostrevin" "$@") >>"$WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    PIDS+=("$VIEWER_PID")
}

# open_viewer SHOT DIR [ARG...]: starts the viewer and waits until its window
# is maximised and shows the language screen; sets wid and the layout.
open_viewer() {
    local s=$1
    shift
    launch "$@"
    wid=$(wait_window "Velmora Ostrevin ")
    wait_maximised "$wid"
    layout "$wid"
    start_shown "$s" || fail "no start picture at $START_L,$START_T"
}

# viewer_windows NAME: the viewer's own visible windows with exactly this
# caption (a window of another program on the same screen never counts).
viewer_windows() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$VIEWER_PID" --name "^$1\$" 2>/dev/null || true); do
        [ "$(xprop -id "$w" -notype _NET_WM_PID 2>/dev/null | sed -n 's/.*= *//p')" = "$VIEWER_PID" ] && echo "$w"
    done
}

count_windows() { viewer_windows "$1" | wc -l; }

# wait_window NAME: the id of the viewer's visible window with this caption.
wait_window() {
    has_window() { [ -n "$(viewer_windows "$1")" ]; }
    wait_until $((2 * SOON)) has_window "$1" || fail "no window named '$1'"
    viewer_windows "$1" | head -n 1
}

# outer WID: sets CX CY CW CH (the client area on the screen), the frame
# extents, and OX OY OW OH (the window's outer rectangle: the client area
# plus the extents the window manager declares).
outer() {
    local info ext
    info=$(xwininfo -id "$1")
    CX=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    CY=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    CW=$(sed -n 's/.*Width: *//p' <<<"$info")
    CH=$(sed -n 's/.*Height: *//p' <<<"$info")
    ext=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    EL=0 ER=0 ET=0 EB=0
    [ -n "$ext" ] && IFS=, read -r EL ER ET EB <<<"$ext"
    OX=$((CX - EL))
    OY=$((CY - ET))
    OW=$((CW + EL + ER))
    OH=$((CH + ET + EB))
}

outer_is() {  # outer_is WID X Y W H
    outer "$1"
    [ "$OX $OY $OW $OH" = "$2 $3 $4 $5" ]
}

maximised() {  # maximised WID: in both maximised states, at the full size
    local state
    state=$(xprop -id "$1" -notype _NET_WM_STATE 2>/dev/null)
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] || return 1
    outer_is "$1" $MAX_OUTER
}

restored() {  # restored WID X Y W H: in neither maximised state, at this place
    local state
    state=$(xprop -id "$1" -notype _NET_WM_STATE 2>/dev/null)
    [[ $state != *_NET_WM_STATE_MAXIMIZED_* ]] || return 1
    outer_is "$@"
}

wait_maximised() {
    wait_until $((2 * SOON)) maximised "$1" || fail "the window is not maximised: outer ${OW}x${OH} at $OX,$OY"
}

# layout WID: the places the viewer's layout derives from the window's outer
# size (client coordinates).
layout() {
    WID=$1
    outer "$WID"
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
    xdotool mousemove --window "$WID" "$1" "$2" click 1
}

click_korean() { click_at $((CL + 326 + 72)) $((CT + 448 + 14)); }
click_english() { click_at $((CL + 493 + 73)) $((CT + 448 + 14)); }
click_back() { click_at $((CL + 192 + 50)) $((CT + 651 + 14)); }
click_close() { click_at $((CL + 402 + 50)) $((CT + 651 + 14)); }
click_man_eng() { click_at $((CL + 457 + 20)) $((CT + 504 + 8)); }
click_man() { click_at $((CL + 369 + 22)) $((CT + 507 + 9)); }

shot() {
    import -window root "$SHOTS/$CHECK-$1.png"
}

# crop SHOT X Y W H OUT: a client-area rectangle of a screenshot.
crop() {
    convert "$SHOTS/$CHECK-$1.png" -crop "$4x$5+$((CX + $2))+$((CY + $3))" +repage "$6"
}

# differing PNG_A PNG_B: the number of pixels in which two images differ.
differing() {
    compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true
}

# colours FILE DX DY X Y...: the colours (hex) of an image at these points,
# each moved by DX, DY; one a line.
colours() {
    local f=$1 dx=$2 dy=$3 fmt=""
    shift 3
    while [ $# -gt 0 ]; do
        fmt+="%[hex:p{$((dx + $1)),$((dy + $2))}]\n"
        shift 2
    done
    convert "$f" -format "$fmt" info:
}

# pixels SHOT X Y...: the colours at these client points of a screenshot.
pixels() {
    local s=$1
    shift
    colours "$SHOTS/$CHECK-$s.png" "$CX" "$CY" "$@"
}

# ref_pixels NAME X Y...: the colours at these points of a reference picture.
ref_pixels() {
    local r
    r=$(ref "$1")
    shift
    colours "$r" 0 0 "$@"
}

# The reference pictures, first frames as PNG.
ref() {
    [ -e "$WORK/$1.png" ] || convert "$RES_DIR/$1.gif[0]" "$WORK/$1.png"
    echo "$WORK/$1.png"
}

# picture_at SHOT NAME X Y: a screenshot shows the picture NAME whole and
# unchanged with its top-left corner at this client point.
picture_at() {
    local r w h
    r=$(ref "$2")
    read -r w h < <(identify -format '%w %h\n' "$r")
    crop "$1" "$3" "$4" "$w" "$h" "$WORK/crop.png" 2>/dev/null &&
        [ "$(differing "$WORK/crop.png" "$r")" = 0 ]
}

# shows NAME PICTURE X Y: takes a screenshot NAME and checks picture_at.
shows() {
    shot "$1"
    picture_at "$@"
}

# wait_picture SECONDS NAME PICTURE X Y: the screen comes to show the picture
# there within the time.
wait_picture() {
    local t=$1
    shift
    wait_until "$t" shows "$@"
}

start_shown() { wait_picture "$SOON" "$1" start "$START_L" "$START_T"; }
menu_shown() { wait_picture "${2:-$SOON}" "$1" "${3:-menu_kor}" "$MENU_L" "$MENU_T"; }

# panel_has_picture SHOT: a clip's frame on the panel; a frame is many
# colours, an empty panel one.
panel_has_picture() {
    shot "$1"
    crop "$1" $((CL + 40)) $((CT + 40)) 560 400 "$WORK/panel.png"
    [ "$(convert "$WORK/panel.png" -format %k info:)" -gt 8 ]
}

wait_clip() {
    wait_until $((2 * SOON)) panel_has_picture "$1" || fail "no picture on the panel ($1)"
}

# cursor: hand, arrow, or the cursor's own name when it is neither. The
# names are those of the freedesktop cursor themes that Qt asks for.
cursor() {
    local name
    name=$("$CURSOR_NAME")
    case "$name" in
    pointer | pointing_hand | hand | hand1 | hand2 | e29285e634086352946a0e7090d73106 | 9d800788f1b08800ae810202380a0822) echo hand ;;
    left_ptr | arrow | default | top_left_arrow | dnd-none | op_left_arrow) echo arrow ;;
    *) echo "${name:-unnamed}" ;;
    esac
}

cursor_is() { [ "$(cursor)" = "$1" ]; }

# expect_cursor KIND WHAT: the cursor comes to be KIND (the viewer may still
# be handling the last motion).
expect_cursor() {
    wait_until "$SOON" cursor_is "$1" || fail "the cursor is $(cursor), not $1, $2"
}

# cursor_at X Y KIND WHAT: the pointer moved to this client point shows KIND.
cursor_at() {
    xdotool mousemove --window "$WID" "$1" "$2"
    expect_cursor "$3" "$4 (at $1,$2)"
}

# zone_cursor X Y W H WHAT: the hand inside the rectangle at both of its
# corners, the arrow just outside them. The probes alternate, so each one
# shows the viewer's answer to that very move.
zone_cursor() {
    local x=$1 y=$2 w=$3 h=$4
    cursor_at "$x" "$y" hand "inside $5"
    cursor_at $((x - 1)) $((y - 1)) arrow "above left of $5"
    cursor_at $((x + w - 1)) $((y + h - 1)) hand "inside $5"
    cursor_at $((x + w)) $((y + h)) arrow "below right of $5"
}

# wait_exit SECONDS: waits for the viewer to end; sets RC to its exit code.
wait_exit() {
    local pid=$VIEWER_PID
    # Its end is what we wait for now, not a reason to stop waiting.
    VIEWER_PID=""
    ended() { ! alive "$pid"; }
    wait_until "$1" ended || fail "the viewer did not end"
    RC=0
    wait "$pid" || RC=$?
}

# panel_at SHOT L T: the video panel (700x628) has its top-left corner at
# this client point: the background shows just outside two opposite
# corners, and the panel (the clip's frame, the panel's bevel) just inside.
panel_at() {
    local s=$1 l=$2 t=$3 seen bg
    local points=($((l - 1)) $((t - 1)) "$l" "$t" $((l + 699)) $((t + 627)) $((l + 700)) $((t + 628)))
    mapfile -t seen < <(pixels "$s" "${points[@]}")
    mapfile -t bg < <(ref_pixels background "${points[@]}")
    [ "${seen[0]}" = "${bg[0]}" ] && [ "${seen[1]}" != "${bg[1]}" ] &&
        [ "${seen[2]}" != "${bg[2]}" ] && [ "${seen[3]}" = "${bg[3]}" ]
}
