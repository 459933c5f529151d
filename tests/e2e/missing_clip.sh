#!/usr/bin/env bash
# Korean with its main clip missing: one error box; after OK, Back leads to
# the Korean menu.
source "$(dirname "$0")/lib.sh"
start_screen

dir=$(stage missing main.swf man.avi)
launch "$dir"
wid=$(wait_window "Velmora Ostrevin ")
sleep 1.5
layout "$wid"
click_korean
box=$(wait_window "ostrevin")
sleep 0.5
shot missing-clip-box
[ "$(count_windows "ostrevin")" -eq 1 ] || fail "not exactly one error box"
# The box is modal: a click on Back waits until it is dismissed.
# OK is the box's default button; the box has the keyboard focus.
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
sleep 0.7
[ "$(count_windows "ostrevin")" -eq 0 ] || fail "the box is still up"
click_back
sleep 0.5
shot missing-clip-menu
crop missing-clip-menu "$MENU_L" "$MENU_T" 650 491 "$WORK/menu.png"
convert "$RES_DIR/menu_kor.gif[0]" "$WORK/menu-ref.png"
d=$(differing "$WORK/menu.png" "$WORK/menu-ref.png")
[ "$d" = 0 ] || fail "the Korean menu differs in $d pixels"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
