#!/usr/bin/env bash
# The real program on a pseudo-terminal of its own (160 x 50 cells of 8 x 16
# pixels): the time from Enter on a 1024 x 768 24-bit colour PCX (quantised
# into mode 27) to the last byte of the picture, against a 256-colour PCX of
# the same size, as character art and as sixels; the best of three each.
# The files are the ones bench_pcx wrote into <bench build>/bench-data.
# The picture is out when the terminal has had nothing for half a second
# (the sixel encoder may pause before its first band). Goal: colour under
# 1.5 times 256 colours.
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
data="$top/$build/bench-data"
[ -x "$bin" ] || { echo "no $bin"; exit 1; }
if [ ! -f "$data/rgb24.pcx" ] || [ ! -f "$data/vga256.pcx" ]; then
  echo "pcx_colour_pty: run $build/bench_pcx first (it writes $data)"; exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$data/rgb24.pcx" "$dir/RGB24.PCX"
cp "$data/vga256.pcx" "$dir/VGA256.PCX"
PYTHONPATH="$top/bench" /usr/bin/python3 - "$bin" "$dir" <<'PY'
import os, sys, time
from pty_run import spawn, drain as read_for, stop

binary, folder = sys.argv[1], sys.argv[2]

def run(graphics, down):
    pid, fd = spawn([binary, "--graphics", graphics, "--drive", "C=" + folder], 50, 160, (8, 16))
    def drain(seconds):
        return read_for(fd, seconds, quiet=0.5)
    def send(keys, settle=0.3):
        os.write(fd, keys)
        drain(settle)
    drain(1.0)
    send(b"C:\\\r")
    send(b"\x1b[B" * down, 0.3)
    start = time.monotonic()
    os.write(fd, b"\r")
    size, last = drain(4.0)
    os.write(fd, b" ")
    drain(0.3)
    os.write(fd, b"\x1b")
    drain(0.3)
    stop(pid, fd)
    return (last - start) * 1000, size

for g in ("symbols", "sixel"):
    best = {}
    for name, down in (("RGB24.PCX", 0), ("VGA256.PCX", 1)):
        runs = [run(g, down) for _ in range(3)]
        best[name] = min(runs)
        print(f"Enter to the picture, {name} ({g}, 160 x 50 cells of 8 x 16 px): "
              f"{best[name][0]:.0f} ms, {best[name][1]} bytes")
    print(f"colour against 256 colours ({g}): {best['RGB24.PCX'][0] / best['VGA256.PCX'][0]:.2f} times")
PY
