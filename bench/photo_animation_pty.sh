#!/usr/bin/env bash
# A 100-frame 640 x 480 photo animation (a dithered 256-colour pan over a
# shaded photo-like scene, every pixel changing in every frame, 10 frames a
# second, looping) made in /tmp with Pillow, played by the real program on a
# pseudo-terminal of its own (100 x 30 cells of 10 x 20 pixels) as sixels and
# as character art, beside `chafa` playing the same file into the same cells
# (77 x 29 for sixels, 80 x 30 for character art) in alternating rounds: the
# CPU each used over 8 seconds of playing (all threads, from /proc), the
# bytes a second, and the ratio of the medians.
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/picbrowse"
[ -x "$bin" ] || { echo "no $bin"; exit 1; }
command -v chafa >/dev/null || echo "(chafa is not installed: picbrowse alone)"
work=$(mktemp -d /tmp/picbrowse-photo.XXXXXX)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/PHOTO.GIF" <<'PY'
import random, sys
from PIL import Image, ImageChops, ImageFilter
random.seed(7)
W, H = 1000, 800
def field(cells, sigma):
    # Noise on a coarse grid, enlarged smoothly: shapes of about W / cells.
    small = Image.effect_noise((cells, cells * H // W), sigma)
    return small.resize((W, H), Image.Resampling.BICUBIC)
def stretch(im):
    lo, hi = im.getextrema()
    return im.point(lambda v: (v - lo) * 255 // max(1, hi - lo))
channels = [stretch(ImageChops.add(field(8, 80), field(40, 40), 2.0)) for _ in range(3)]
scene = Image.merge("RGB", channels)
grain = Image.merge("RGB", [Image.effect_noise((W, H), 30)] * 3)
scene = ImageChops.blend(scene, grain, 0.08)
frames = [scene.crop((3 * i, 2 * i, 3 * i + 640, 2 * i + 480)) for i in range(100)]
first = frames[0].quantize(256)
out = [first] + [f.quantize(palette=first, dither=Image.Dither.FLOYDSTEINBERG) for f in frames[1:]]
out[0].save(sys.argv[1], save_all=True, append_images=out[1:], duration=100, loop=0, optimize=False)
PY
PYTHONPATH="$top/bench" /usr/bin/python3 - "$bin" "$work" <<'PY'
import os, shutil, statistics, sys
from pty_run import cpu, spawn as spawn_on, drain as read_for, stop

binary, folder = sys.argv[1], sys.argv[2]
SETTLE, SECONDS = 1.5, 8

def spawn(argv):
    return spawn_on(argv, 30, 100, (10, 20))

def drain(fd, seconds):
    return read_for(fd, seconds)[0]

def measure(pid, fd):
    drain(fd, SETTLE)
    c0 = cpu(pid)
    size = drain(fd, SECONDS)
    used = cpu(pid) - c0
    return 100 * used / SECONDS, size / SECONDS / 1000

def ours(graphics):
    pid, fd = spawn([binary, "--graphics", graphics, "--drive", "C=" + folder])
    def send(keys, settle=0.4):
        os.write(fd, keys)
        drain(fd, settle)
    drain(fd, 1.0)
    send(b"C:\\\r")
    send(b"\r")          # PHOTO.GIF, the only name
    send(b"\x1b[C", 0.2)  # Right: the Auto-detect line
    os.write(fd, b"\r")
    result = measure(pid, fd)
    stop(pid, fd)
    return result

def theirs(graphics):
    size = "77x29" if graphics == "sixel" else "80x30"
    fmt = "sixels" if graphics == "sixel" else "symbols"
    pid, fd = spawn(["chafa", "-f", fmt, "--size", size, "--duration", "60", os.path.join(folder, "PHOTO.GIF")])
    result = measure(pid, fd)
    stop(pid, fd)
    return result

have_chafa = shutil.which("chafa") is not None
for graphics, goal in (("sixel", 1.0), ("symbols", 0.5)):
    a, b = [], []
    for _ in range(3):
        c, kb = ours(graphics)
        print(f"PHOTO.GIF playing, picbrowse {graphics:8s} cpu {c:5.1f} % of a core, {kb:8.1f} kB/s", flush=True)
        a.append(c)
        if have_chafa:
            c, kb = theirs(graphics)
            print(f"PHOTO.GIF playing, chafa     {graphics:8s} cpu {c:5.1f} % of a core, {kb:8.1f} kB/s", flush=True)
            b.append(c)
    if b:
        x, y = statistics.median(a), statistics.median(b)
        print(f"photo animation as {graphics}, medians: picbrowse {x:.1f} %, chafa {y:.1f} %: "
              f"{x / max(y, 0.1):.2f} x (goal at most {goal} x)", flush=True)
PY
