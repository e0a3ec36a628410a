#!/usr/bin/env bash
# Times Debian's python3-pil decoding the PCX files that bench_pcx wrote into
# <bench build>/bench-data (one a layout), and compares with the kit's rates
# from that run. Goal: the kit at least 4 times Pillow on every layout.
set -euo pipefail
build=${1:-build-bench}
data="$build/bench-data"
if [ ! -f "$data/vga256.pcx" ]; then
  echo "pcx_pillow: run $build/bench_pcx first (it writes $data)"; exit 1
fi
/usr/bin/python3 - "$data" <<'PY'
import glob, os, sys, time
from PIL import Image
data = sys.argv[1]
for rate in sorted(glob.glob(f"{data}/*.rate")):
    name = os.path.basename(rate)[:-5]
    path = f"{data}/{name}.pcx"
    try:
        Image.open(path).load()
    except OSError as e:
        print(f"{name:9} Pillow cannot read it ({e})")
        continue
    best = float("inf")
    for _ in range(15):
        t = time.perf_counter()
        im = Image.open(path)
        im.load()
        best = min(best, time.perf_counter() - t)
    pixels = im.size[0] * im.size[1]
    pillow = pixels / best
    kit = float(open(rate).read())
    print(f"{name:9} Pillow {pillow / 1e6:.1f} Mpixels/s, kit {kit / 1e6:.1f} Mpixels/s, ratio {kit / pillow:.2f}")
PY
