#!/usr/bin/env bash
# The cursor the X server shows: the hand over every visible zone and over an
# enabled Back or Close, the arrow elsewhere. Also after a clip that ends by
# itself under a pointer at rest, and after Back.
source "$(dirname "$0")/lib.sh"
start_screen

# The English menu's zones and the two buttons: left, top, width, height
# from the top-left corner of the layout's anchor.
english_zones() {
    zone_cursor $((CL + 409)) $((CT + 461)) 268 32 "the English entry for all categories"
    zone_cursor $((CL + 457)) $((CT + 504)) 40 16 "English man"
    zone_cursor $((CL + 563)) $((CT + 504)) 58 16 "English woman"
    zone_cursor $((CL + 457)) $((CT + 523)) 46 16 "English child"
    zone_cursor $((CL + 563)) $((CT + 523)) 50 16 "English baby"
    zone_cursor $((CL + 192)) $((CT + 651)) 100 28 "Back"
    zone_cursor $((CL + 402)) $((CT + 651)) 100 28 "Close"
}

dir=$(stage cursor main.swf main_eng.avi man_eng.avi)
open_viewer language "$dir"

# English, and the pointer stays where it clicked until the menu has come:
# it then rests over the English entry for all categories.
click_english
wait_clip main
menu_shown menu 30 menu_eng || fail "the English menu did not come at the end of the main clip"
expect_cursor hand "at rest over a zone of the menu that came by itself"
english_zones

# A zone clicked: the arrow over the panel under the pointer at rest, and
# the hand as soon as the pointer jumps straight to Back.
click_man_eng
wait_clip man
expect_cursor arrow "over the panel under the pointer at rest"
cursor_at $((CL + 192 + 50)) $((CT + 651 + 14)) hand "over Back, straight from the panel"

# Back on the clip: the menu, the hand still over Back, and over every zone.
click_back
menu_shown back "$SOON" menu_eng || fail "Back did not show the English menu"
cursor_at $((CL + 457 + 20)) $((CT + 504 + 8)) hand "over English man after Back"
english_zones

# Back on the menu: the language screen, where Back is disabled.
click_back
start_shown back-to-language || fail "Back did not lead to the language screen"
expect_cursor arrow "over the disabled Back"
zone_cursor $((CL + 326)) $((CT + 448)) 144 29 "Korean"
zone_cursor $((CL + 493)) $((CT + 448)) 147 29 "English"
cursor_at $((CL + 402 + 50)) $((CT + 651 + 14)) hand "over Close"
cursor_at $((CL + 192 + 50)) $((CT + 651 + 14)) arrow "over the disabled Back"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
