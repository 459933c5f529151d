#!/usr/bin/env bash
# The demo clips on the real device: the Korean main clip plays on the
# panel and the Korean menu shows by itself at its end; a category clip
# plays and the menu returns at its end; Back during a clip shows the menu
# while the clip plays on; Close during a clip ends the viewer with 0.
source "$(dirname "$0")/lib.sh"
start_screen

dir=$(stage playback main.swf main.avi man.avi)
open_viewer language "$dir"

click_korean
wait_clip main
# 494 frames at 25 a second: the menu by itself about twenty seconds in.
menu_shown menu 40 || fail "the Korean menu did not return at the end of the main clip"

click_man
wait_clip man
# 849 frames: about 34 seconds.
menu_shown menu-again 60 || fail "the menu did not return at the end of the category clip"

# Back during a clip: the menu at once, the clip plays on unseen.
click_man
wait_clip man-again
click_back
menu_shown back "$SOON" || fail "Back did not show the menu"

# Close during a clip.
click_man
wait_clip man-closed
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "Close during a clip: exit code $RC"
