#!/usr/bin/env bash
# The real program on a pseudo-terminal of its own (100 x 30 cells of 10 x 20
# pixels): 10 seconds of the demo's EIGHT.GIF (320 x 200, 8 frames at 10 a
# second, in mode 19 by Auto-detect) as character art and as sixels, against
# 10 seconds idle on the still WELCOME.GIF. For each: the CPU the program
# used (all its threads, from /proc), the bytes it sent a second and a frame,
# the frames shown a second against the 10 asked for, and how far the frames
# came from 10 a second (the gaps between them).
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
demo="$top/$build/demo"
[ -x "$bin" ] && [ -d "$demo" ] || { echo "no $bin or $demo"; exit 1; }
PYTHONPATH="$top/bench" /usr/bin/python3 - "$bin" "$demo" <<'PY'
import os, sys, time
from pty_run import cpu, spawn, drain as read_for, stop

binary, demo = sys.argv[1], sys.argv[2]
PARK = b"\x1b[1;1H"  # every frame ends with the cursor parked at the top left
SECONDS = 10

def run(graphics, folder, down, label):
    pid, fd = spawn([binary, "--graphics", graphics, "--drive", "C=" + demo], 30, 100, (10, 20))
    def drain(seconds, stamps=None):
        count = (lambda data: stamps.extend([time.monotonic()] * data.count(PARK))) if stamps is not None else None
        return read_for(fd, seconds, on_data=count)[0]
    def send(keys, settle=0.4):
        os.write(fd, keys)
        drain(settle)
    drain(1.0)
    send(folder + b"\r")
    send(b"\x1b[B" * down + b"\r")
    send(b"\x1b[C", 0.2)   # Right: the Auto-detect line
    send(b"\r", 1.5)       # the picture, and the first frames
    stamps = []
    c0 = cpu(pid)
    size = drain(SECONDS, stamps)
    used = cpu(pid) - c0
    frames = len(stamps)
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    line = (f"{label:28s} {graphics:8s} cpu {100 * used / SECONDS:5.1f} % of a core, "
            f"{size / SECONDS / 1000:8.1f} kB/s, {frames / SECONDS:5.1f} frames/s")
    if frames:
        gaps.sort()
        line += (f" (asked 10), {size / frames / 1000:7.1f} kB a frame, gaps ms: median "
                 f"{1000 * gaps[len(gaps) // 2]:.0f}, longest {1000 * gaps[-1]:.0f}")
    print(line, flush=True)
    os.write(fd, b" ")
    drain(0.3)
    os.write(fd, b"\x1b")
    drain(0.3)
    stop(pid, fd)

for g in ("symbols", "sixel"):
    run(g, b"C:\\ANIMATE", 1, "EIGHT.GIF playing")
    run(g, b"C:\\", 1, "WELCOME.GIF still, idle")
PY
