#!/usr/bin/env bash
# Start-up to the first screen on a pseudo-terminal of 80 x 25: the real
# program on the demo drive (its path prompt) against nnn (Debian's nnn) on the
# same folder, in alternating rounds. A run is timed from the fork to the last
# byte of its first screen: the last byte before the program has been quiet
# for 100 ms. Goal: picbrowse at most 1.0 x nnn (the median of the rounds).
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$top/$build" ;; esac
bin="$build/picbrowse"
demo="$build/demo"
[ -x "$bin" ] && [ -d "$demo" ] || { echo "no $bin or $demo"; exit 1; }
nnn=$(command -v nnn || true)
[ -n "$nnn" ] || echo "nnn is not installed (Debian package nnn): picbrowse alone"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
/usr/bin/python3 - "$bin" "$demo" "$nnn" "$home" "${STARTUP_ROUNDS:-40}" <<'PY'
import fcntl, os, pty, select, statistics, struct, sys, termios, time

binary, demo, nnn, home, rounds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
QUIET = 0.1

def first_screen(argv, marker):
    """Milliseconds from the fork to the last byte of the first screen."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(TERM="xterm-256color", HOME=home, LANG="C.UTF-8")
        os.environ.pop("COLORTERM", None)
        os.execv(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen, last, out = False, None, b""
    while True:
        r, _, _ = select.select([fd], [], [], QUIET if seen else 5)
        if not r:
            break
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        last = time.perf_counter()
        out += data
        seen = seen or marker in out
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(fd)
    if not seen:
        raise SystemExit(f"{argv[0]}: no first screen ({out[-200:]!r})")
    return (last - start) * 1000

ours, theirs = [], []
for _ in range(rounds):
    ours.append(first_screen([binary, "--drive", "C=" + demo], b"Enter a drive and path"))
    if nnn:
        # nnn's first screen ends with its status line, "1/N" for the
        # first of N entries.
        theirs.append(first_screen([nnn, demo], b"1/"))
a = statistics.median(ours)
if theirs:
    b = statistics.median(theirs)
    print(f"start-up to the first screen in an 80 x 25 pty: picbrowse {a:.2f} ms, nnn {b:.2f} ms, "
          f"{a / b:.2f} x (medians of {rounds} alternating rounds)")
else:
    print(f"start-up to the first screen in an 80 x 25 pty: picbrowse {a:.2f} ms (median of {rounds})")
PY
