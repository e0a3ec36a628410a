#!/usr/bin/env bash
# Run by CTest: the command lines of the tools. picdecode takes --frame N and
# --frame=N alike, has --help and --version, names the file in each error
# line (status 1) and answers a bad command line with one line and the usage
# (status 2); make_demo refuses an option instead of writing a folder of
# that name.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
picdecode=$build_dir/picdecode make_demo=$build_dir/make_demo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$build_dir/demo/ANIMATE/BALL.GIF" ball.gif
printf 'not a picture\n' > notes.txt
# Told by their first bytes, not their names: a GIF whose signature is in
# small letters, as older writers have it, and a PCX file cut short.
{ printf 'gif'; tail -c +4 ball.gif; } > small-letters.bin
printf '\x0a' > short.bin
mkdir folder
status=0
fail() { echo "$*"; status=1; }

"$picdecode" --frame 2 ball.gif > spaced.ppm
"$picdecode" --frame=2 ball.gif > joined.ppm
"$picdecode" ball.gif > first.ppm
cmp -s spaced.ppm joined.ppm || fail "--frame=2 and --frame 2 differ"
! cmp -s first.ppm joined.ppm || fail "--frame=2 gives the first image"
"$picdecode" small-letters.bin > small-letters.ppm
cmp -s first.ppm small-letters.ppm || fail "a GIF signature in small letters is not read as a GIF"
"$picdecode" --help | grep -q -- '--frame=N' || fail "--help does not name --frame=N"
"$picdecode" --version | grep -qx 'picdecode [0-9.]*' || fail "--version: $("$picdecode" --version)"

# ARGUMENTS|STATUS|FIRST LINE ON STANDARD ERROR
while IFS='|' read -r args want_status want_line; do
  read -ra argv <<<"$args"
  set +e
  "$picdecode" "${argv[@]}" > out.ppm 2> err.txt
  got_status=$?
  set -e
  got_line=$(head -n 1 err.txt)
  [ "$got_status" = "$want_status" ] && [ "$got_line" = "$want_line" ] ||
    fail "picdecode $args: status $got_status, '$got_line'; not $want_status, '$want_line'"
done <<'CASES'
no-such.gif|1|picdecode: no-such.gif: cannot open the file (No such file or directory)
notes.txt|1|picdecode: notes.txt: neither a GIF nor a PCX file
folder|1|picdecode: folder: a folder, not a picture file
--frames notes.txt|1|picdecode: notes.txt: not a GIF file
short.bin|1|picdecode: short.bin: the PCX header is cut short
--frames short.bin|1|picdecode: short.bin: not a GIF file
--frame=0 ball.gif|2|picdecode: --frame: '0' is not a frame number from 1
--frame|2|picdecode: --frame needs a number
--bogus ball.gif|2|picdecode: unknown option '--bogus' (see --help)
ball.gif notes.txt|2|picdecode: one FILE only
|2|picdecode: no FILE given
CASES
# A control character in a file name reaches the terminal as text.
set +e
"$picdecode" $'\e[2Jname.gif' 2> err.txt
set -e
[ "$(cat err.txt)" = 'picdecode: \x1B[2Jname.gif: cannot open the file (No such file or directory)' ] ||
  fail "a name with an escape: $(cat -v err.txt)"

set +e
"$make_demo" --help 2> err.txt
got_status=$?
set -e
[ "$got_status" = 2 ] && [ ! -e ./--help ] || fail "make_demo --help: status $got_status"
grep -q "^make_demo: '--help' is not a path" err.txt || fail "make_demo --help: $(cat err.txt)"
exit $status
