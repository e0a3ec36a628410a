#!/usr/bin/env bash
# The real program in a window under Xvfb (SDL's X11 driver) on the demo
# drive: start-up to the first frame presented (the path prompt's cyan on
# the screen), and the CPU it uses while idle in the file list for 10 seconds
# (clock ticks of user and system time, from /proc, and the time on the CPU
# to the microsecond, from /proc/PID/task/*/schedstat), likewise in the drive
# menu and while a still picture shows.
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
demo="$top/$build/demo"
[ -x "$bin" ] || { echo "no $bin"; exit 1; }
[ -d "$demo" ] || { echo "no $demo"; exit 1; }
for tool in Xvfb xdotool xwd xwdtopnm pamdepth; do
  command -v $tool >/dev/null || { echo "$tool is not installed: window benchmarks skipped"; exit 0; }
done
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
prog=
# The program ends before its X server does.
cleanup() { [ -n "$prog" ] && kill "$prog" 2>/dev/null && wait "$prog" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$tmp/display")
now() { date +%s%N; }
# The colour of the root window's pixel at x, y as r g b (0..255).
pixel() { xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255 | pamcut "$1" "$2" 1 1 | pamtopnm -plain 2>/dev/null | tail -1 | xargs; }

start=$(now)
SDL_VIDEODRIVER=x11 "$bin" --window --drive C="$demo" --label C=DEMO &
prog=$!
shown=
for _ in $(seq 400); do
  [ "$(pixel 640 140)" = "0 170 170" ] && { shown=1; break; }
done
[ -n "$shown" ] || { echo "the window never showed the path prompt"; exit 1; }
echo "start-up to the first frame presented: $(( ($(now) - start) / 1000000 )) ms (including the screen polling)"

ticks() { awk '{print $14 + $15}' "/proc/$prog/stat"; }
cpu_ns() { cat "/proc/$prog"/task/*/schedstat | awk '{s += $1} END {print s}'; }
# Ten seconds of the program idle: ticks, and ms on the CPU.
idle() {
  local t0 c0
  t0=$(ticks) c0=$(cpu_ns)
  sleep 10
  echo "$(( $(ticks) - t0 )) ticks of $(getconf CLK_TCK) a second ($(( ($(cpu_ns) - c0) / 1000 )) µs on the CPU)"
}

win=$(xdotool search --sync --name '^picbrowse$' | head -1)
xdotool key --window "$win" Return
sleep 1
echo "CPU while idle in the drive menu for 10 s (cursor blinking): $(idle)"
for key in Down Return Return; do xdotool key --window "$win" "$key"; sleep 0.4; done
sleep 1
echo "CPU while idle in the file list for 10 s (cursor blinking): $(idle)"

# A still picture: nothing blinks, so the host sleeps until input comes.
xdotool key --window "$win" Return
sleep 1.5
echo "CPU while a still picture (SUNSET.PCX) shows for 10 s: $(idle)"
