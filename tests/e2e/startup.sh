#!/usr/bin/env bash
# The viewer opens maximised on the language screen and ends with exit code 0
# on Close and on closing its window; options on its command line change
# nothing.
source "$(dirname "$0")/lib.sh"
start_screen

dir=$(stage startup main.swf)
# The start picture, drawn opaque at its natural size where the layout put it.
open_viewer language "$dir"
[ "$(count_windows "Velmora Ostrevin ")" -eq 1 ] || fail "more than one window"
# The background at the top left.
crop language 0 0 200 100 "$WORK/bg.png"
convert "$(ref background)" -crop 200x100+0+0 +repage "$WORK/bg-ref.png"
d=$(differing "$WORK/bg.png" "$WORK/bg-ref.png")
[ "$d" = 0 ] || fail "background differs in $d pixels"
# Back is greyed: no pixel of its face in the font's grey; Close has them.
crop language $((CL + 192)) $((CT + 651)) 100 28 "$WORK/back.png"
crop language $((CL + 402)) $((CT + 651)) 100 28 "$WORK/close.png"
grey() { convert "$1" -format %c histogram:info: | grep -c '#808080' || true; }
[ "$(grey "$WORK/back.png")" = 0 ] || fail "Back is not greyed"
[ "$(grey "$WORK/close.png")" != 0 ] || fail "Close has no grey caption"
# A click on the disabled Back changes nothing. The pointer shows the arrow
# there and the hand over Close; once the hand shows again over Close the
# viewer has handled the click.
cursor_at $((CL + 402 + 50)) $((CT + 651 + 14)) hand "over Close"
click_back
expect_cursor arrow "over the disabled Back"
cursor_at $((CL + 402 + 50)) $((CT + 651 + 14)) hand "over Close"
start_shown after-back || fail "Back acted on the language screen"

click_close
wait_exit 10
[ "$RC" = 0 ] || fail "Close: exit code $RC"

# Closing the window through the window manager ends it the same way.
launch "$dir"
wid=$(wait_window "Velmora Ostrevin ")
wait_maximised "$wid"
wmctrl -i -c "$wid"
wait_exit 10
[ "$RC" = 0 ] || fail "closing the window: exit code $RC"

# Qt's own options are none of the viewer's: the caption stays the designed
# one, trailing blank included.
launch "$dir" -qwindowtitle Other
wid=$(wait_window ".*")
wait_maximised "$wid"
layout "$wid"
start_shown caption || fail "no start picture with options given"
caption=$(xprop -id "$wid" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = //p')
[ "$caption" = '"Velmora Ostrevin "' ] || fail "caption $caption with -qwindowtitle"
[ "$(count_windows "Other")" = 0 ] || fail "a window named Other"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC with options given"
