#!/usr/bin/env bash
# window.sh WM: the window's outer rectangle under a window manager with its
# own frame sizes. Restored from its maximised start the window lies at its
# designed bounds, frame included, and everything stands where the layout
# puts it for that size; after restoring, resizing and maximising again, the
# layout is that of the maximised window, every time.
source "$(dirname "$0")/lib.sh"
start_screen "${1:?window manager}"

dir=$(stage window main.swf main.avi main_eng.avi)
open_viewer maximised "$dir"

unmaximise() { wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz; }
maximise() { wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz; }
rect() { echo "outer ${OW}x${OH} at $OX,$OY (client ${CW}x${CH} at $CX,$CY, extents $EL,$ER,$ET,$EB)"; }

unmaximise
wait_until "$SOON" restored "$wid" -4 1 1283 988 || fail "restored: $(rect), not 1283x988 at -4,1"
layout "$wid"

# The places for a window of 1283 by 988, as fixed numbers; zones by the
# cursor at their corners, clicks at their outermost pixels.
wait_picture "$SOON" designed-language start 312 224 || fail "the start picture is not at 312,224"
zone_cursor 613 610 144 29 "Korean"
zone_cursor 780 610 147 29 "English"
zone_cursor 689 813 100 28 "Close"
cursor_at 689 813 hand "inside Close"
cursor_at 528 826 arrow "over the disabled Back"

click_at 613 610
wait_clip designed-korean
panel_at designed-korean 287 162 || fail "the panel is not at 287,162"
click_at 479 813
wait_picture "$SOON" designed-menu menu_kor 312 230 || fail "the Korean menu is not at 312,230"
zone_cursor 683 618 276 34 "the Korean entry for all categories"
zone_cursor 656 669 45 18 "Korean man"
zone_cursor 808 669 66 18 "Korean woman"
zone_cursor 656 697 50 18 "Korean child"
zone_cursor 808 697 53 17 "Korean baby"
zone_cursor 479 813 100 28 "Back"

click_at 578 840
wait_picture "$SOON" designed-language-again start 312 224 || fail "Back did not lead to the language screen"
click_at 926 638
wait_clip designed-english
panel_at designed-english 287 162 || fail "the panel is not at 287,162 for English"
click_at 479 813
wait_picture "$SOON" designed-menu-eng menu_eng 312 230 || fail "the English menu is not at 312,230"
zone_cursor 696 623 268 32 "the English entry for all categories"
zone_cursor 744 666 40 16 "English man"
zone_cursor 850 666 58 16 "English woman"
zone_cursor 744 685 46 16 "English child"
zone_cursor 850 685 50 16 "English baby"

# Restore, resize, maximise, again and again: the English menu stands where
# the layout puts it for each size the window has now.
nx=-4 ny=1 nw=1283 nh=988
client_is() { outer "$wid"; [ "$CW $CH" = "$1 $2" ]; }
for i in $(seq 10); do
    if [ "$i" -gt 1 ]; then
        unmaximise
        wait_until "$SOON" restored "$wid" "$nx" "$ny" "$nw" "$nh" || fail "cycle $i, restored: $(rect), not ${nw}x${nh} at $nx,$ny"
    fi
    w=$((1190 + 9 * i)) h=$((900 + 7 * i))
    wmctrl -i -r "$wid" -e "0,$((3 * i)),$((2 * i)),$w,$h"
    wait_until "$SOON" client_is "$w" "$h" || fail "cycle $i: resized to client ${CW}x${CH}, not ${w}x${h}"
    layout "$wid"
    nx=$OX ny=$OY nw=$OW nh=$OH
    menu_shown "resized-$i" "$SOON" menu_eng || fail "cycle $i: the English menu is not at $MENU_L,$MENU_T for the $(rect)"
    maximise
    wait_maximised "$wid"
    layout "$wid"
    menu_shown "maximised-$i" "$SOON" menu_eng || fail "cycle $i: the English menu is not at $MENU_L,$MENU_T for the maximised $(rect)"
done

click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
