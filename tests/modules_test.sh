#!/usr/bin/env bash
# Run by CTest: picbrowse starts without SDL2 and libarchive and loads them
# through its modules when they are needed: every symbol of each module
# resolves against the program (they are loaded with every symbol bound at
# once), from beside the program and from lib/picbrowse as installed, and a
# program without its modules says so instead of failing otherwise.
set -euo pipefail
build=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fail() { echo "$*"; exit 1; }

needed=$(readelf -d "$build/picbrowse" | grep NEEDED || true)
for lib in libSDL2 libarchive; do
  ! grep -q "$lib" <<<"$needed" || fail "picbrowse itself needs $lib"
done

mkdir -p "$t/pics" && printf 'GIF89a' > "$t/pics/A.GIF"
(cd "$t/pics" && zip -q ../pics.zip A.GIF)
# A screen with the archive's one file in the file list.
printf 'type D:\\\nkey Enter\nwait 3\nexpect 8 6 A.GIF\n' > "$t/list.txt"

archive() {  # program: lists the ZIP's file
  "$1" --drive D="$t/pics.zip" --script "$t/list.txt" 2>&1
}
window() {  # program: gets as far as asking SDL2 for the window
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=none-such "$1" --window 2>&1 || true
}

out=$(archive "$build/picbrowse") || fail "the ZIP through the module beside the program: $out"
out=$(window "$build/picbrowse")
grep -q "cannot open a window" <<<"$out" || fail "the window module beside the program: $out"

mkdir -p "$t/usr/bin" "$t/usr/lib/picbrowse" "$t/alone"
cp "$build/picbrowse" "$t/usr/bin/" && cp "$build"/picbrowse-*.so "$t/usr/lib/picbrowse/"
out=$(archive "$t/usr/bin/picbrowse") || fail "the ZIP through the installed module: $out"
out=$(window "$t/usr/bin/picbrowse")
grep -q "cannot open a window" <<<"$out" || fail "the installed window module: $out"

cp "$build/picbrowse" "$t/alone/"
if out=$(archive "$t/alone/picbrowse"); then fail "a ZIP read without the archive module"; fi
out=$(window "$t/alone/picbrowse")
grep -q "picbrowse-window.so is not installed beside the program" <<<"$out" || fail "without the window module: $out"
