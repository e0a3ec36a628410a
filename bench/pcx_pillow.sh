#!/usr/bin/env bash
# Times Debian's python3-pil decoding the PCX files that bench_pcx wrote into
# <bench build>/bench-data, and compares with the kit's rates from that run.
set -euo pipefail
build=${1:-build-bench}
data="$build/bench-data"
if [ ! -f "$data/vga256.pcx" ]; then
  echo "pcx_pillow: run $build/bench_pcx first (it writes $data)"; exit 1
fi
/usr/bin/python3 - "$data" <<'PY'
import sys, time
from PIL import Image
data = sys.argv[1]
for name in ("vga256", "planar16"):
    path = f"{data}/{name}.pcx"
    best = float("inf")
    for _ in range(15):
        t = time.perf_counter()
        im = Image.open(path)
        im.load()
        best = min(best, time.perf_counter() - t)
    pixels = im.size[0] * im.size[1]
    pillow = pixels / best
    kit = float(open(f"{data}/{name}.rate").read())
    print(f"{name}: Pillow {pillow / 1e6:.1f} Mpixels/s, kit {kit / 1e6:.1f} Mpixels/s, ratio {kit / pillow:.2f}")
PY
