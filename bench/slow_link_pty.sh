#!/usr/bin/env bash
# The real program on a pseudo-terminal read at 960 bytes a second (9,600
# baud), 100 x 30 cells, 256 colours: the bytes of the file list's first
# draw (C:\PCX from the path prompt), and the bytes the terminal still takes
# from the key that ends CGA.PCX (character art) until the file list stands
# again, for a terminal that answers status requests and for one that does
# not (which gets the picture unpaced); then the time a picture takes on a
# fast terminal whose answers come late, as over a remote link.
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
demo="$top/$build/demo"
[ -x "$bin" ] && [ -d "$demo" ] || { echo "no $bin or $demo"; exit 1; }
PYTHONPATH="$top/bench" /usr/bin/python3 - "$bin" "$demo" <<'PY'
import os, select, sys, time
from pty_run import spawn

binary, demo = sys.argv[1], sys.argv[2]
RATE = 960

def run(answers):
    pid, fd = spawn([binary, "--graphics", "symbols", "--drive", "C=" + demo], 30, 100, colour=False)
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

def late(delay):
    # A fast terminal, 160 x 50 cells, 24-bit colour, whose answers come
    # `delay` seconds late (a remote link), None: no answers. The time from
    # Enter on VGA256.PCX (character art) to its last byte.
    pid, fd = spawn([binary, "--graphics", "symbols", "--drive", "C=" + demo], 50, 160)
    due = []
    def take(quiet):
        got, start, last = 0, time.monotonic(), time.monotonic()
        while True:
            now = time.monotonic()
            while due and now - due[0] >= delay:
                os.write(fd, b"\x1b[0n")
                due.pop(0)
            r, _, _ = select.select([fd], [], [], 0.002 if due else quiet)
            if not r:
                if due: continue
                return got, last - start
            data = os.read(fd, 1 << 16)
            got += len(data)
            last = time.monotonic()
            if delay is not None:
                due.extend([last] * data.count(b"\x1b[5n"))
    take(1.0)
    os.write(fd, b"C:\\PCX\r")
    take(0.5)
    os.write(fd, b"\x1b[F")    # End: the last name
    take(0.3)
    os.write(fd, b"\r")
    size, seconds = take(0.5)
    print(f"answers {'never' if delay is None else f'{delay * 1000:.0f} ms late'}: "
          f"VGA256.PCX as art, {size} bytes in {seconds * 1000:.0f} ms")
    os.kill(pid, 9)
    os.waitpid(pid, 0)

for delay in (None, 0.0, 0.03):
    late(delay)
PY
