#!/usr/bin/env bash
# The real program on a pseudo-terminal of its own (160 x 50 cells of 8 x 16
# pixels, as a terminal emulator reports them): the time from Enter on the
# 1024 x 768 BIG.GIF (Auto-detect) to the last byte of the picture, as
# character art, as an iTerm2 image and as sixels; beside the sixels, in alternating rounds,
# `chafa -f sixels` from its start to its last byte, drawing the same file
# into the same cells (125 x 47: the largest 4:3 area within xterm's 1000 x
# 1000 pixels), and the ratio of the medians.
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
demo="$top/$build/demo"
[ -x "$bin" ] && [ -d "$demo" ] || { echo "no $bin or $demo"; exit 1; }
PYTHONPATH="$top/bench" /usr/bin/python3 - "$bin" "$demo" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time
from pty_run import spawn, drain as read_for, stop

binary, demo = sys.argv[1], sys.argv[2]

def chafa(path):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ.pop("TMUX", None)
        os.execvp("chafa", ["chafa", "-f", "sixels", "--size", "125x47", path])
    start = time.monotonic()
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 160, 160 * 8, 50 * 16))
    got, last = 0, start
    while True:
        try:
            data = os.read(fd, 1 << 16)
        except OSError:
            break
        if not data:
            break
        got += len(data)
        last = time.monotonic()
    os.waitpid(pid, 0)
    return (last - start) * 1000, got

def run(graphics):
    pid, fd = spawn([binary, "--graphics", graphics, "--drive", "C=" + demo], 50, 160, (8, 16))
    def drain(seconds):
        return read_for(fd, seconds, quiet=0.15)
    def send(keys, settle=0.3):
        os.write(fd, keys)
        drain(settle)
    drain(1.0)
    send(b"C:\\GIF89\r")
    send(b"\r")                 # BIG.GIF, the first name
    send(b"\x1b[C", 0.2)        # Right: the Auto-detect line
    start = time.monotonic()
    os.write(fd, b"\r")
    size, last = drain(3.0)
    ms = (last - start) * 1000
    print(f"Enter to the picture ({graphics}, 160 x 50 cells of 8 x 16 px): "
          f"{ms:.0f} ms, {size} bytes")
    if size < 10000:  # the keys came before the list was up: not counted
        print("  (no picture: not counted)")
        ms = None
    os.write(fd, b" ")
    drain(0.3)
    os.write(fd, b"\x1b")
    drain(0.3)
    stop(pid, fd)
    return ms

for g in ("symbols", "iterm"):
    for _ in range(3):
        run(g)
import shutil, statistics
ours, theirs = [], []
for _ in range(5):
    ms = run("sixel")
    if ms is not None:
        ours.append(ms)
    if shutil.which("chafa"):
        ms, size = chafa(os.path.join(demo, "GIF89", "BIG.GIF"))
        print(f"chafa -f sixels, the same file and cells: {ms:.0f} ms, {size} bytes")
        theirs.append(ms)
if theirs:
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"sixel picture, medians: picbrowse {a:.0f} ms, chafa {b:.0f} ms: {a / b:.2f} x (goal at most 0.5 x)")
PY
