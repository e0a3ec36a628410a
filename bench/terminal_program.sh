#!/usr/bin/env bash
# The real program in a tmux pane on the demo drive: start-up time to the
# first full screen, bytes sent for one Down key and for ten typed at once in
# the file list, CPU used while idle in the file list for 10 seconds, and the
# time from Enter on a 1024 x 768 picture (two keys: Right to Auto-detect, Enter) to the picture.
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
demo="$top/$build/demo"
[ -x "$bin" ] || { echo "no $bin"; exit 1; }
[ -d "$demo" ] || { echo "no $demo"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 0; }
sock="pb-bench-$$"
out=$(mktemp)
t() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { t kill-server 2>/dev/null || true; rm -f "$out"; }
trap cleanup EXIT
now() { date +%s%N; }
wait_for() {  # text, timeout in seconds
  local end=$(( $(now) + ${2:-10} * 1000000000 ))
  while [ "$(now)" -lt "$end" ]; do
    t capture-pane -p -t b | grep -qF -- "$1" && return 0
    sleep 0.005
  done
  echo "timed out waiting for: $1"; return 1
}

for graphics in symbols sixel; do
  t kill-server 2>/dev/null || true
  sock="$sock-$graphics"
  t new-session -d -x 160 -y 50 -s b "sleep 600"
  start=$(now)
  t respawn-pane -k -t b "COLORTERM=truecolor $bin --graphics $graphics --drive C=$demo"
  wait_for "Enter a drive and path"
  echo "start-up to the first screen ($graphics): $(( ($(now) - start) / 1000000 )) ms (including tmux polling)"
  t send-keys -t b 'C:\GALLERY' Enter
  wait_for "PIC075.PCX" >/dev/null || wait_for "PIC069.GIF"
  sleep 0.3
  if [ "$graphics" = symbols ]; then
    t pipe-pane -t b -o "cat >> $out"
    sleep 0.2
    t send-keys -t b Down
    sleep 0.5
    t pipe-pane -t b
    echo "bytes sent for one Down key in the file list: $(stat -c %s "$out")"
    : > "$out"
    t pipe-pane -t b -o "cat >> $out"
    sleep 0.2
    t send-keys -t b Down Down Down Down Down Down Down Down Down Down
    sleep 0.5
    t pipe-pane -t b
    echo "bytes sent for ten Down keys typed at once in the file list: $(stat -c %s "$out")"
    pid=$(t display-message -p -t b '#{pane_pid}')
    ticks=$(getconf CLK_TCK)
    read -r u1 s1 < <(awk '{print $14, $15}' /proc/"$pid"/stat)
    sleep 10
    read -r u2 s2 < <(awk '{print $14, $15}' /proc/"$pid"/stat)
    awk -v d=$(( u2 + s2 - u1 - s1 )) -v hz="$ticks" 'BEGIN { printf "CPU idle in the file list for 10 s: %.2f %% of one core\n", d / hz / 10 * 100 }'
  fi
  # BIG.GIF is 1024 x 768; Auto-detect gives mode 27 on the default svga.
  t send-keys -t b Escape
  t kill-server
  sock="$sock-x"
  t new-session -d -x 160 -y 50 -s b "sleep 600"
  t respawn-pane -k -t b "COLORTERM=truecolor $bin --graphics $graphics --drive C=$demo"
  wait_for "Enter a drive and path"
  t send-keys -t b 'C:\GIF89' Enter
  wait_for "BIG.GIF"
  t send-keys -t b Enter
  wait_for "Auto-detect"
  t send-keys -t b Right
  sleep 0.3
  : > "$out"
  t pipe-pane -t b -o "cat >> $out"
  sleep 0.2
  start=$(now)
  t send-keys -t b Enter
  # The picture is out once the pane has received its bytes and gone quiet.
  last=0; size=0; quiet=0
  while [ $quiet -lt 20 ]; do
    sleep 0.005
    s=$(stat -c %s "$out")
    if [ "$s" != "$size" ]; then size=$s; last=$(now); quiet=0; else quiet=$((quiet + 1)); fi
  done
  t pipe-pane -t b
  echo "Enter to the picture in the terminal ($graphics): $(( (last - start) / 1000000 )) ms, $size bytes"
done
