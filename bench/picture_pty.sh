#!/usr/bin/env bash
# The real program on a pseudo-terminal of its own (160 x 50 cells of 8 x 16
# pixels, as a terminal emulator reports them): the time from Enter on the
# 1024 x 768 BIG.GIF (Auto-detect) to the last byte of the picture, as
# character art and as sixels.
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
demo="$top/$build/demo"
[ -x "$bin" ] && [ -d "$demo" ] || { echo "no $bin or $demo"; exit 1; }
/usr/bin/python3 - "$bin" "$demo" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time

binary, demo = sys.argv[1], sys.argv[2]

def run(graphics):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ["COLORTERM"] = "truecolor"
        os.environ.pop("TMUX", None)
        os.execv(binary, [binary, "--graphics", graphics, "--drive", "C=" + demo])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 160, 160 * 8, 50 * 16))
    def drain(seconds):
        got = 0
        end = time.monotonic() + seconds
        last = time.monotonic()
        while time.monotonic() < end:
            r, _, _ = select.select([fd], [], [], 0.005)
            if r:
                try:
                    data = os.read(fd, 1 << 16)
                except OSError:
                    break
                got += len(data)
                last = time.monotonic()
            elif got and time.monotonic() - last > 0.15:
                break
        return got, last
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
    print(f"Enter to the picture ({graphics}, 160 x 50 cells of 8 x 16 px): "
          f"{(last - start) * 1000:.0f} ms, {size} bytes")
    os.write(fd, b" ")
    drain(0.3)
    os.write(fd, b"\x1b")
    drain(0.3)
    os.kill(pid, 9)
    os.waitpid(pid, 0)

for g in ("symbols", "sixel"):
    for _ in range(3):
        run(g)
PY
