#!/bin/bash
# Plays one 640x480 25 fps clip to its end with the viewer's media device, mpv
# and ffplay under Xvfb, and decodes it with ffmpeg alone as the floor; prints
# whole-process CPU time and peak memory side by side.
#
#   bench/media/run.sh BUILD_DIR [CLIP]
#
# CLIP defaults to the demo clip BUILD_DIR/bin/main.avi (494 frames).
#
# When pulseaudio is installed, the device then plays the clip with its sound
# through a sound server of the script's own (a null sink, on a socket no other
# program looks at): once as it is, once with the sink suspended for a second
# mid-clip. Each prints how long the first frame stayed up, the longest hold
# of a later frame and the end delay.
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR [CLIP]}
clip=${2:-$build/bin/main.avi}
bench=$build/bench/media/mediabench
[ -x "$bench" ] || { echo "build the target mediabench first" >&2; exit 1; }
[ -f "$clip" ] || { echo "no clip $clip (build the target democlips)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

out=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT

# name, then the command; /usr/bin/time writes user, system seconds and peak KiB.
measure() {
  local name=$1; shift
  /usr/bin/time -f "%U %S %M" -o "$out/$name.time" "$@" >"$out/$name.out" 2>"$out/$name.err" || {
    echo "$name failed:" >&2; cat "$out/$name.err" >&2; return 1; }
}

measure floor ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$clip" -pix_fmt bgra -f null -
measure ours "$bench" "$clip"
measure mpv mpv --no-config --really-quiet --vo=x11 --ao=null "$clip"
SDL_AUDIODRIVER=dummy measure ffplay ffplay -hide_banner -loglevel error -autoexit "$clip"

read -r fu fs fm <"$out/floor.time"
floor=$(echo "$fu + $fs" | bc -l)
printf "%-8s %10s %10s %12s\n" player "cpu s" "x floor" "peak MiB"
for name in floor ours mpv ffplay; do
  read -r u s m <"$out/$name.time"
  cpu=$(echo "$u + $s" | bc -l)
  printf "%-8s %10.2f %10.2f %12.1f\n" "$name" "$cpu" "$(echo "$cpu / $floor" | bc -l)" "$(echo "$m / 1024" | bc -l)"
done
read -r _ _ mm <"$out/mpv.time"
read -r _ _ om <"$out/ours.time"
echo "ours: $(cat "$out/ours.out")"
printf "ours peak memory / mpv's: %.2f\n" "$(echo "$om / $mm" | bc -l)"

command -v pulseaudio >/dev/null || { echo "no pulseaudio: no run through a sound server"; exit 0; }
cat >"$out/null.pa" <<EOF
load-module module-null-sink sink_name=bench
set-default-sink bench
load-module module-native-protocol-unix auth-anonymous=1 socket=$out/native
EOF
# A home and runtime folder of its own, so that it neither reads nor disturbs a
# desktop's sound server; the superuser may run it this way too.
HOME=$out XDG_RUNTIME_DIR=$out pulseaudio -n -F "$out/null.pa" --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --system=false >"$out/pulse.log" 2>&1 &
server=$!
export PULSE_SERVER=unix:$out/native
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "the sound server did not start:" >&2; cat "$out/pulse.log" >&2; exit 1; }
# While a server answers, ALSA's default device is its pulse plugin.
"$bench" "$clip" --sound --times >"$out/pulse.out"
echo "through a sound server: $(cat "$out/pulse.out")"
"$bench" "$clip" --sound --times >"$out/suspend.out" &
player=$!
sleep 4
pactl suspend-sink bench 1
sleep 1
pactl suspend-sink bench 0
wait "$player"
echo "sink suspended 1 s mid-clip: $(cat "$out/suspend.out")"
