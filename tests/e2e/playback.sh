#!/usr/bin/env bash
# The demo clips on the real device: the Korean main clip plays on the
# panel and the Korean menu shows by itself at its end; a category clip
# plays and the menu returns at its end; Back during a clip shows the menu
# while the clip plays on; Close during a clip ends the viewer with 0.
source "$(dirname "$0")/lib.sh"
start_screen

dir=$(stage playback main.swf main.avi man.avi)
launch "$dir"
wid=$(wait_window "Velmora Ostrevin ")
sleep 1.5
layout "$wid"
convert "$RES_DIR/menu_kor.gif[0]" "$WORK/menu-ref.png"
menu_shown() {
    shot "$1"
    crop "$1" "$MENU_L" "$MENU_T" 650 491 "$WORK/menu.png"
    [ "$(differing "$WORK/menu.png" "$WORK/menu-ref.png")" = 0 ]
}
# wait_menu NAME SECONDS: the menu comes back by itself within that time.
wait_menu() {
    local i
    for i in $(seq $(($2 * 2))); do
        sleep 0.5
        menu_shown "$1" && return 0
    done
    return 1
}
panel_has_picture() {
    shot "$1"
    crop "$1" $((CL + 40)) $((CT + 40)) 560 400 "$WORK/panel.png"
    # A frame of a clip is many colours; an empty panel is one.
    local colours
    colours=$(convert "$WORK/panel.png" -format %k info:)
    [ "$colours" -gt 8 ]
}

click_korean
sleep 1.5
panel_has_picture playback-main || fail "no picture on the panel"
# 494 frames at 25 a second: the menu by itself about twenty seconds in.
wait_menu playback-menu 30 || fail "the Korean menu did not return at the end of the main clip"

click_man
sleep 1.5
panel_has_picture playback-man || fail "the category clip shows no picture"
# 849 frames: about 34 seconds.
wait_menu playback-menu-again 45 || fail "the menu did not return at the end of the category clip"

# Back during a clip: the menu at once, the clip plays on unseen.
click_man
sleep 1
click_back
sleep 0.3
menu_shown playback-back || fail "Back did not show the menu"

# Close during a clip.
click_man
sleep 1
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "Close during a clip: exit code $RC"
