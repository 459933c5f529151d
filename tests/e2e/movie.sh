#!/usr/bin/env bash
# The movie box plays its movie on every screen; without the movie file the
# window opens as usual and the box stays plain.
source "$(dirname "$0")/lib.sh"
start_screen

box() {  # box SHOT OUT: the 193x193 movie box
    crop "$1" 992 176 193 193 "$2"
}
moving() {  # two screenshots of the box, some time apart, differ
    shot "$1-a"
    sleep 0.6
    shot "$1-b"
    box "$1-a" "$WORK/$1-a.png"
    box "$1-b" "$WORK/$1-b.png"
    [ "$(differing "$WORK/$1-a.png" "$WORK/$1-b.png")" != 0 ]
}

dir=$(stage movie main.swf main_eng.avi)
launch "$dir"
wid=$(wait_window "Velmora Ostrevin ")
sleep 1.5
layout "$wid"
moving movie-language || fail "the box does not move on the language screen"
click_english
sleep 1
moving movie-clip || fail "the box does not move during a clip"
click_back
sleep 0.5
moving movie-menu || fail "the box does not move on a menu"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"

dir=$(stage nomovie)
launch "$dir"
wid=$(wait_window "Velmora Ostrevin ")
sleep 1.5
layout "$wid"
shot movie-missing
box movie-missing "$WORK/plain.png"
[ "$(convert "$WORK/plain.png" -format %k info:)" -le 2 ] || fail "the box is not plain without a movie"
click_close
wait_exit 10
[ "$RC" = 0 ] || fail "exit code $RC"
