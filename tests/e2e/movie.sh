#!/usr/bin/env bash
# The movie box plays its movie on every screen; without the movie file the
# window opens as usual and the box stays plain.
source "$(dirname "$0")/lib.sh"
start_screen

box() {  # box SHOT OUT: the 193x193 movie box
    crop "$1" 992 176 193 193 "$2"
}
box_changed() {  # box_changed NAME: the box differs from its first shot
    shot "$1-b"
    box "$1-b" "$WORK/$1-b.png"
    [ "$(differing "$WORK/$1-a.png" "$WORK/$1-b.png")" != 0 ]
}
moving() {  # moving NAME: the box shows something else before long
    shot "$1-a"
    box "$1-a" "$WORK/$1-a.png"
    wait_until "$SOON" box_changed "$1"
}

dir=$(stage movie main.swf main_eng.avi)
open_viewer language "$dir"
moving language || fail "the box does not move on the language screen"
click_english
wait_clip clip
moving clip || fail "the box does not move during a clip"
click_back
menu_shown menu "$SOON" menu_eng || fail "no English menu after Back"
moving menu || fail "the box does not move on a menu"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"

dir=$(stage nomovie)
open_viewer missing "$dir"
box missing "$WORK/plain.png"
[ "$(convert "$WORK/plain.png" -format %k info:)" -le 2 ] || fail "the box is not plain without a movie"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
