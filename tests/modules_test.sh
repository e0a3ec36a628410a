#!/usr/bin/env bash
# Run by CTest: picbrowse starts without SDL2, libarchive, liblzma, chafa with
# GLib, libpng, the web host's code and libsodium (the last it opens at the
# first name it hashes) and loads them through its modules when they are
# needed (the window, a drive file that is neither a ZIP of stored and
# deflated files nor a disk image, a 7z, a terminal picture, a PNG written,
# --serve): every symbol of each module resolves against the program (they
# are loaded with every symbol bound at once), from beside the program and
# from lib/picbrowse as installed, and a program without its modules says so
# instead of failing otherwise.
set -euo pipefail
build=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "$*"; exit 1; }

needed=$(readelf -d "$build/picbrowse" | grep NEEDED || true)
for lib in libSDL2 libarchive libisal liblzma libchafa libglib libpng libsodium; do
  ! grep -q "$lib" <<<"$needed" || fail "picbrowse itself needs $lib"
done
# With libstdc++ linked in, it needs neither zlib (linked in too) nor
# libgcc_s, whose unwinder it opens at the first exception.
if ! grep -q libstdc++ <<<"$needed"; then
  for lib in libz libgcc_s; do
    ! grep -q "$lib" <<<"$needed" || fail "picbrowse itself needs $lib"
  done
fi
for pair in window:libSDL2 archive:libarchive archive:libisal 7z:liblzma chafa:libchafa png:libpng; do
  module="$build/picbrowse-${pair%%:*}.so"
  readelf -d "$module" | grep NEEDED | grep -q "${pair#*:}" || fail "$module does not need ${pair#*:}"
done

mkdir -p "$t/pics" && printf 'GIF89a' > "$t/pics/A.GIF"
(cd "$t/pics" && zip -q ../pics.zip A.GIF && tar -cf ../pics.tar A.GIF)
# A screen with the archive's one file in the file list.
printf 'type D:\\\nkey Enter\nwait 3\nexpect 8 6 A.GIF\n' > "$t/list.txt"

archive() {  # program [file]: lists the archive's file (a tar, which only the module reads)
  "$1" --drive D="${2:-$t/pics.tar}" --script "$t/list.txt" 2>&1
}
window() {  # program: gets as far as asking SDL2 for the window
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none-such "$1" --window 2>&1 || true
}

out=$(archive "$build/picbrowse") || fail "the tar through the module beside the program: $out"
# A check that fails once the archive module, with the C++ runtime it
# brings, is in: its exception ends the run with status 1 and the message.
printf 'type D:\\\nkey Enter\nwait 3\nexpect 8 6 B.GIF\n' > "$t/fail.txt"
status=0
out=$("$build/picbrowse" --drive D="$t/pics.tar" --script "$t/fail.txt" 2>&1) || status=$?
[ "$status" = 1 ] && grep -q '^script line 4: expect 8 6 B.GIF$' <<<"$out" ||
  fail "a failed check after the archive module ($status): $out"
# A 7z through the 7z module, and through the archive module without it.
if command -v 7zz >/dev/null; then
  (cd "$t/pics" && 7zz a -bd ../pics.7z A.GIF >/dev/null)
  out=$(archive "$build/picbrowse" "$t/pics.7z") || fail "the 7z through the module beside the program: $out"
  mkdir -p "$t/no7z" && cp "$build/picbrowse" "$build/picbrowse-archive.so" "$t/no7z/"
  out=$(archive "$t/no7z/picbrowse" "$t/pics.7z") || fail "the 7z through the archive module: $out"
  grep -q "^picbrowse: 7z archives read through the archive module: picbrowse-7z.so is not installed beside the program$" <<<"$out" ||
    fail "a 7z without the 7z module: $out"
fi
printf 'snapshot %s\n' "$t/shot.png" > "$t/shot.txt"
out=$("$build/picbrowse" --drive C="$t/pics" --script "$t/shot.txt" 2>&1) || fail "a screenshot: $out"
[ "$(head -c 4 "$t/shot.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "the screenshot is not a PNG file"
out=$(window "$build/picbrowse")
grep -q "cannot open a window" <<<"$out" || fail "the window module beside the program: $out"
serve() {  # program: what it says in its first two seconds of serving
  timeout 2 "$1" --drive C="$t/pics" --serve 127.0.0.1:0 2>&1 || true
}
nm -C "$build/picbrowse" | grep -q "frontend::web::RunServer" && fail "picbrowse itself carries the web host"
out=$(serve "$build/picbrowse")
grep -q "^picbrowse: serving on http://127.0.0.1:" <<<"$out" || fail "the web module beside the program: $out"

mkdir -p "$t/usr/bin" "$t/usr/lib/picbrowse" "$t/alone"
cp "$build/picbrowse" "$t/usr/bin/" && cp "$build"/picbrowse-*.so "$t/usr/lib/picbrowse/"
out=$(archive "$t/usr/bin/picbrowse") || fail "the tar through the installed module: $out"
rm -f "$t/shot.png"
out=$("$t/usr/bin/picbrowse" --drive C="$t/pics" --script "$t/shot.txt" 2>&1) || fail "a screenshot installed: $out"
[ "$(head -c 4 "$t/shot.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "the installed screenshot is not a PNG file"
out=$(window "$t/usr/bin/picbrowse")
grep -q "cannot open a window" <<<"$out" || fail "the installed window module: $out"
out=$(serve "$t/usr/bin/picbrowse")
grep -q "^picbrowse: serving on http://127.0.0.1:" <<<"$out" || fail "the installed web module: $out"

cp "$build/picbrowse" "$t/alone/"
if out=$(archive "$t/alone/picbrowse"); then fail "a tar read without the archive module"; fi
grep -q "^picbrowse: archives other than ZIPs of stored and deflated files not read: picbrowse-archive.so is not installed beside the program$" <<<"$out" ||
  fail "a tar without the module: $out"
# A ZIP of stored and deflated files is the program's own to read.
out=$(archive "$t/alone/picbrowse" "$t/pics.zip") || fail "the ZIP without the archive module: $out"
out=$(window "$t/alone/picbrowse")
grep -q "picbrowse-window.so is not installed beside the program" <<<"$out" || fail "without the window module: $out"
out=$(serve "$t/alone/picbrowse")
grep -q "^picbrowse: picbrowse-web.so is not installed beside the program$" <<<"$out" || fail "without the web module: $out"
if out=$("$t/alone/picbrowse" --drive C="$t/pics" --script "$t/shot.txt" 2>&1); then fail "a screenshot without the PNG module"; fi
grep -q "cannot write $t/shot.png: picbrowse-png.so is not installed beside the program" <<<"$out" ||
  fail "a screenshot without the PNG module: $out"

# Character art of a picture in a terminal, with the modules beside the
# program, installed, and without them.
art() {  # program [quit]: how many cells of colour the picture of BIG.GIF sent;
         # quit: then Esc until the program ends, and what it wrote after the picture
  /usr/bin/python3 - "$1" "$build/demo" "${2:-}" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time
binary, demo, quit = sys.argv[1], sys.argv[2], sys.argv[3] == "quit"
pid, fd = pty.fork()
if pid == 0:
    os.environ.update(TERM="xterm-256color", COLORTERM="truecolor")
    os.execv(binary, [binary, "--graphics", "symbols", "--drive", "C=" + demo])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
out = b""
def wait_for(text, seconds=10, count=1):
    global out
    end = time.time() + seconds
    while time.time() < end:
        if out.count(text) >= count:
            return True
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                out += os.read(fd, 1 << 16)
            except OSError:
                break
    return False
for keys, text in [(b"", b"Enter a drive"), (b"C:\\GIF89\r", b"BIG.GIF"), (b"\r", b"Auto-detect")]:
    os.write(fd, keys)
    if not wait_for(text):
        sys.exit("no " + text.decode())
# Right to Auto-detect, Enter: the picture, until 100 cells of colour came.
out = b""
os.write(fd, b"\x1b[C\r")
wait_for(b"48;2;", 10, 100)
cells = out.count(b"48;2;")
if quit:
    # A key ends the picture, Esc goes back to the file list and quits from it.
    for keys in [b" ", b"\x1b", b"\x1b", b"\x1b"]:
        if os.waitpid(pid, os.WNOHANG)[0]:
            break
        os.write(fd, keys)
        wait_for(b"\x1b[?1049l", 2)
    wait_for(b"\n", 5)
    end = out.rfind(b"\x1b[?1049l")
    after = out[end + 8:].decode(errors="replace") if end >= 0 else "(never ended)"
    # What the program wrote after the screen, not the Esc echoed once it ended.
    print(cells, " | ".join(line[line.find("picbrowse:"):].strip() for line in after.splitlines() if "picbrowse:" in line) or after)
    sys.exit(0)
os.kill(pid, 9)
os.waitpid(pid, 0)
print(cells)
PY
}
[ -d "$build/demo/GIF89" ] || fail "no demo drive in $build"
n=$(art "$build/picbrowse") || fail "the picture as character art: $n"
[ "$n" -ge 100 ] || fail "the picture as character art sent $n cells of colour"
n=$(art "$t/usr/bin/picbrowse") || fail "the picture as character art, installed: $n"
[ "$n" -ge 100 ] || fail "the picture as character art, installed, sent $n cells of colour"
out=$(art "$t/alone/picbrowse" quit) || fail "the picture without the chafa module: $out"
[ "$out" = "0 picbrowse: pictures through chafa not drawn: picbrowse-chafa.so is not installed beside the program" ] ||
  fail "the picture without the chafa module: $out"
