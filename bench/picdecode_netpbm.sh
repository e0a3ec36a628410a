#!/usr/bin/env bash
# picdecode as a whole process (start, read, decode, PPM out) beside netpbm's
# pcxtoppm and giftopnm on the same files: the 1-bit and 8-bit 1024 x 768 PCX
# files that bench_pcx writes into <bench build>/bench-data, and the flat and
# photo GIFs that bench_gif writes there. Alternating rounds, the PPM to
# /dev/null, wall-clock medians. Goal: picdecode at most 1.0 x the netpbm tool.
set -euo pipefail
build=${1:-build-bench}
case "$build" in /*) ;; *) build="$(cd "$(dirname "$0")/.." && pwd)/$build" ;; esac
data="$build/bench-data"
for f in mono.pcx vga256.pcx; do
  [ -f "$data/$f" ] || { echo "picdecode_netpbm: run $build/bench_pcx first (it writes $data/$f)"; exit 1; }
done
command -v pcxtoppm >/dev/null || { echo "netpbm is not installed (Debian package netpbm)"; exit 0; }
/usr/bin/python3 - "$build/picdecode" "$data" "${PICDECODE_ROUNDS:-60}" <<'PY'
import os, statistics, sys, time

picdecode, data, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
null = os.open(os.devnull, os.O_WRONLY)

def run(argv):
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                                                  (os.POSIX_SPAWN_DUP2, null, 2)])
    _, status = os.waitpid(pid, 0)
    if status != 0:
        raise SystemExit(f"{argv} failed")
    return (time.perf_counter() - start) * 1000

cases = [("a 1-bit 1024 x 768 PCX", "mono.pcx", "/usr/bin/pcxtoppm"),
         ("an 8-bit 1024 x 768 PCX", "vga256.pcx", "/usr/bin/pcxtoppm"),
         ("a flat 1024 x 768 GIF", "flat1024x768.gif", "/usr/bin/giftopnm"),
         ("a 1165 x 859 photo GIF", "photo1165x859.gif", "/usr/bin/giftopnm")]
for label, name, tool in cases:
    path = os.path.join(data, name)
    if not os.path.exists(path) or not os.path.exists(tool):
        continue
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(run([picdecode, path]))
        theirs.append(run([tool, path]))
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"picdecode on {label}: {a:.2f} ms, {os.path.basename(tool)} {b:.2f} ms, "
          f"{a / b:.2f} x (medians of {rounds} alternating rounds)")
PY
