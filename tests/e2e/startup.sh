#!/usr/bin/env bash
# The viewer opens maximised on the language screen and ends with exit code 0
# on Close and on closing its window.
source "$(dirname "$0")/lib.sh"
start_screen

dir=$(stage startup main.swf)
launch "$dir"
wid=$(wait_window "Velmora Ostrevin ")
sleep 1.5
layout "$wid"
[ "$OW" -eq 1280 ] && [ "$OH" -eq 1024 ] || fail "not maximised: outer ${OW}x${OH}"
[ "$(count_windows "Velmora Ostrevin ")" -eq 1 ] || fail "more than one window"
shot startup-language
# The start picture, drawn opaque at its natural size where the layout put it.
crop startup-language "$START_L" "$START_T" 650 504 "$WORK/start.png"
convert "$RES_DIR/start.gif[0]" "$WORK/start-ref.png"
d=$(differing "$WORK/start.png" "$WORK/start-ref.png")
[ "$d" = 0 ] || fail "start picture differs in $d pixels"
# The background at the top left.
crop startup-language 0 0 200 100 "$WORK/bg.png"
convert "$RES_DIR/background.gif[0]" -crop 200x100+0+0 +repage "$WORK/bg-ref.png"
d=$(differing "$WORK/bg.png" "$WORK/bg-ref.png")
[ "$d" = 0 ] || fail "background differs in $d pixels"
# Back is greyed: no pixel of its face in the font's grey; Close has them.
crop startup-language $((CL + 192)) $((CT + 651)) 100 28 "$WORK/back.png"
crop startup-language $((CL + 402)) $((CT + 651)) 100 28 "$WORK/close.png"
grey() { convert "$1" -format %c histogram:info: | grep -c '#808080' || true; }
[ "$(grey "$WORK/back.png")" = 0 ] || fail "Back is not greyed"
[ "$(grey "$WORK/close.png")" != 0 ] || fail "Close has no grey caption"
# A click on the disabled Back changes nothing.
click_back
shot startup-after-back
crop startup-after-back "$START_L" "$START_T" 650 504 "$WORK/start2.png"
[ "$(differing "$WORK/start2.png" "$WORK/start-ref.png")" = 0 ] || fail "Back acted on the language screen"

click_close
wait_exit 10
[ "$RC" = 0 ] || fail "Close: exit code $RC"

# Closing the window through the window manager ends it the same way.
launch "$dir"
wid=$(wait_window "Velmora Ostrevin ")
sleep 1
wmctrl -i -c "$wid"
wait_exit 10
[ "$RC" = 0 ] || fail "closing the window: exit code $RC"
