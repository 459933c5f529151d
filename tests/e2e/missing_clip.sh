#!/usr/bin/env bash
# Korean with its main clip missing: one error box; after OK, Back leads to
# the Korean menu.
source "$(dirname "$0")/lib.sh"
start_screen

dir=$(stage missing main.swf man.avi)
open_viewer language "$dir"
click_korean
box=$(wait_window "ostrevin")
shot box
[ "$(count_windows "ostrevin")" -eq 1 ] || fail "not exactly one error box"
# The box is modal: a click on Back waits until it is dismissed.
# OK is the box's default button; the box has the keyboard focus.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ]; }
xdotool windowactivate "$box" >/dev/null 2>&1 || true
wait_until "$SOON" has_focus || fail "the error box has no keyboard focus"
xdotool key Return
box_gone() { [ "$(count_windows "ostrevin")" -eq 0 ]; }
wait_until "$SOON" box_gone || fail "the box is still up"
click_back
menu_shown menu || fail "no Korean menu after Back"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
