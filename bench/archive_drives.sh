#!/usr/bin/env bash
# Drive files against the tools made for them: 5,000 GIFs (about 20 KB each,
# PICS/P0000.GIF..P4999.GIF) as a ZIP (deflate), a tar.gz, a solid 7z and a
# FAT16 image. Each row times the whole headless run of picbrowse with the
# file as drive C: to its file list, and to its last picture drawn, beside
# the tool a user would pick for the same job (unzip, bsdtar, 7zz, mtools,
# giftopnm), in alternating rounds; the medians and their ratio.
# BENCH_ROUNDS sets the number of rounds (default 7).
set -euo pipefail
build=${1:-build-bench}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) bin="$build/picbrowse" ;; *) bin="$top/$build/picbrowse" ;; esac
[ -x "$bin" ] || { echo "no $bin"; exit 1; }
for tool in unzip bsdtar 7zz mdir mcopy mkfs.fat giftopnm; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (make deps installs it): skipped"; exit 0; }
done
/usr/bin/python3 - "$bin" "${BENCH_ROUNDS:-7}" <<'PY'
import os, random, statistics, subprocess, sys, tarfile, tempfile, time, zipfile
from PIL import Image

binary, rounds = sys.argv[1], int(sys.argv[2])
count = 5000
tmp = tempfile.mkdtemp(prefix="picbrowse-bench-archives-")
pics = os.path.join(tmp, "PICS")
os.makedirs(pics)
rng = random.Random(1)
palette = [rng.randrange(256) for _ in range(768)]
names = [f"P{i:04d}.GIF" for i in range(count)]
for i, name in enumerate(names):
    # 64 colours of noise: about 19 KB a picture, 95 MB in all.
    img = Image.frombytes("P", (150, 120), bytes(b & 63 for b in rng.randbytes(150 * 120)))
    img.putpalette(palette)
    img.save(os.path.join(pics, name))
last = names[-1]

def q(path):
    return "'" + path.replace("'", "'\\''") + "'"

zip_path = os.path.join(tmp, "gallery.zip")
with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as z:
    for name in names:
        z.write(os.path.join(pics, name), "PICS/" + name)
tgz_path = os.path.join(tmp, "gallery.tar.gz")
with tarfile.open(tgz_path, "w:gz") as t:
    for name in names:
        t.add(os.path.join(pics, name), "PICS/" + name)
sz_path = os.path.join(tmp, "gallery.7z")
with open(os.path.join(tmp, "list"), "w") as f:
    f.write("".join("PICS/" + n + "\n" for n in names))
subprocess.run(f"cd {q(tmp)} && 7zz a -bd -ms=8m -mx=5 {q(sz_path)} @list", shell=True, check=True,
               stdout=subprocess.DEVNULL)
fat_path = os.path.join(tmp, "gallery.img")
subprocess.run(f"mkfs.fat -C -F 16 -n GALLERY {q(fat_path)} 262144 && mcopy -s -i {q(fat_path)} {q(pics)} ::/",
               shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

menu = "key Enter\nexpect 5 7 Select a drive\nkey Down\nkey Enter\nexpect 3 8 Select a directory\n"
to_list = menu + "key Down\nkey Enter\nexpect 8 6 P0000.GIF\n"
to_last = to_list + "key End\nkey Enter\nexpect 2 6 Please select\nkey Enter\nexpect-mode 13\npicture /dev/null\n"
scripts = {}
for name, text in (("list", to_list), ("last", to_last)):
    scripts[name] = os.path.join(tmp, name + ".txt")
    with open(scripts[name], "w") as f:
        f.write(text)

def ours(path, step):
    return [binary, "--drive", "C=" + path, "--script", scripts[step]]

rows = [
    ("ZIP: to the file list", ours(zip_path, "list"), f"unzip -l {q(zip_path)}"),
    ("ZIP: the last picture drawn", ours(zip_path, "last"), f"unzip -p {q(zip_path)} PICS/{last} | giftopnm"),
    ("tar.gz: to the file list", ours(tgz_path, "list"), f"bsdtar -tf {q(tgz_path)}"),
    ("tar.gz: the last picture drawn", ours(tgz_path, "last"), f"bsdtar -xOf {q(tgz_path)} PICS/{last} | giftopnm"),
    ("7z: to the file list", ours(sz_path, "list"), f"bsdtar -tf {q(sz_path)}"),
    ("7z: the last picture drawn", ours(sz_path, "last"), f"7zz e -so {q(sz_path)} PICS/{last} | giftopnm"),
    ("FAT16: to the file list", ours(fat_path, "list"), f"mdir -i {q(fat_path)} ::/PICS"),
    ("FAT16: the last picture drawn", ours(fat_path, "last"), f"mcopy -i {q(fat_path)} ::/PICS/{last} - | giftopnm"),
]

def timed(command):
    # Spawned straight, standard error into a file read only on failure: the
    # clock holds the run and as little of Python's own work as it can (a
    # pipe read back, or a fork of this process, is as much again as a short
    # run, on both sides alike).
    argv = command if isinstance(command, list) else ["bash", "-c", "set -o pipefail; " + command]
    with tempfile.TemporaryFile() as err:
        actions = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)]
        t = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
        elapsed = time.perf_counter() - t
        if status != 0:
            err.seek(0)
            sys.exit(f"failed ({status}): {command}\n{err.read().decode(errors='replace')}")
    return elapsed * 1000

sizes = {p: os.path.getsize(p) / 2**20 for p in (zip_path, tgz_path, sz_path, fat_path)}
print(f"{count} GIFs: ZIP {sizes[zip_path]:.0f} MB, tar.gz {sizes[tgz_path]:.0f} MB, "
      f"7z {sizes[sz_path]:.0f} MB, FAT16 image {sizes[fat_path]:.0f} MB; medians of {rounds} rounds")
print(f"{'job':34} {'picbrowse':>10} {'tool':>10} {'ratio':>6}  tool")
for label, mine, theirs in rows:
    timed(mine), timed(theirs)  # warm the page cache
    a, b = [], []
    for _ in range(rounds):
        a.append(timed(mine))
        b.append(timed(theirs))
    ma, mb = statistics.median(a), statistics.median(b)
    tool = theirs.replace(tmp + "/", "")
    print(f"{label:34} {ma:8.1f}ms {mb:8.1f}ms {ma / mb:5.2f}x  {tool}")
subprocess.run(["rm", "-rf", tmp])
PY
