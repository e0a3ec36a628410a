#!/usr/bin/env bash
# The real program on a pseudo-terminal read at 960 bytes a second (9,600
# baud), 100 x 30 cells, 256 colours: the bytes of the file list's first
# draw (C:\PCX from the path prompt), and the bytes the terminal still takes
# from the key that ends CGA.PCX (character art) until the file list stands
# again, for a terminal that answers status requests and for one that does
# not (which gets the picture unpaced).
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
demo="$top/$build/demo"
[ -x "$bin" ] && [ -d "$demo" ] || { echo "no $bin or $demo"; exit 1; }
/usr/bin/python3 - "$bin" "$demo" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time

binary, demo = sys.argv[1], sys.argv[2]
RATE = 960

def run(answers):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ.pop("COLORTERM", None)
        os.environ.pop("TMUX", None)
        os.execv(binary, [binary, "--graphics", "symbols", "--drive", "C=" + demo])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    seen = bytearray()
    def take(seconds, until=None):
        # What comes within the time, read at RATE; with `until`, up to a
        # second of quiet after it appeared.
        start, end = len(seen), time.monotonic() + seconds
        while time.monotonic() < end:
            r, _, _ = select.select([fd], [], [], 0.05)
            if not r:
                if until is None: break
                continue
            data = os.read(fd, RATE // 20)
            seen.extend(data)
            if answers:
                for _ in range(bytes(seen[-len(data) - 3:]).count(b"\x1b[5n")):
                    os.write(fd, b"\x1b[0n")
            time.sleep(len(data) / RATE)
            if until is not None and until in seen[start:]:
                until, end = None, time.monotonic() + 60
        return len(seen) - start
    take(5, b"Enter a drive")
    os.write(fd, b"C:\\PCX\r")
    first = take(60, b"Select a file")
    os.write(fd, b"\r")
    take(3)                    # part of the picture
    os.write(fd, b" ")
    after = take(60, b"Select a file")
    print(f"{'answers' if answers else 'no answers'}: file list first drawn {first} bytes, "
          f"after the picture {after} bytes")
    os.kill(pid, 9)
    os.waitpid(pid, 0)

for answers in (True, False):
    run(answers)
PY
