#!/usr/bin/env bash
# make lint: the layout of every C++ file of src/, tests/, tools/, bench/ and
# fuzz/ against .clang-format, and the house rules of .clang-tidy over every
# source of the build's compile database from those folders. Prints each
# finding, then the count per folder; fails when there is any.
# Usage: tools/lint.sh BUILD [JOBS]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/lint.sh BUILD [JOBS]}
jobs=${2:-6}
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in clang-format clang-tidy run-clang-tidy; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is not installed" >&2; exit 2; }
done
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: no $build/compile_commands.json (configure $build with CMake first)" >&2
  exit 2
fi

# Layout: the lines clang-format would change, per file.
find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z |
  xargs -0 -P "$jobs" -n 8 sh -c '
    for f; do
      n=$(clang-format --style=file "$f" | diff -- "$f" - | grep -c "^<")
      [ "$n" -gt 0 ] && printf "%s: %s lines not as .clang-format lays them out\n" "$f" "$n"
    done; true' sh > "$work/format.txt"
sort -o "$work/format.txt" "$work/format.txt"

# The house rules, each finding once (a header's come from every source
# that includes it), with the path of the source tree.
# clang's -Wconversion takes in -Wsign-conversion, which gcc's does not for
# C++ (the build's compiler): the same warnings as the build's.
run-clang-tidy -p "$build" -quiet -j "$jobs" -extra-arg=-Wno-sign-conversion "^$root/(src|tests|tools|bench|fuzz)/" > "$work/tidy.raw" 2>&1
tidyStatus=$?
sed 's/\x1b\[[0-9;]*m//g' "$work/tidy.raw" |
  grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error):' |
  while IFS=: read -r path rest; do
    # The real file, relative to the tree: the include roots are links.
    printf '%s:%s\n' "$(realpath -m --relative-to="$root" "$path")" "$rest"
  done | sort -u > "$work/tidy.txt"

cat "$work/format.txt" "$work/tidy.txt"
# clang-tidy failed without a finding to show for it (it did not run).
if [ "$tidyStatus" -ne 0 ] && [ ! -s "$work/tidy.txt" ]; then
  tail -20 "$work/tidy.raw" >&2
  echo "lint: run-clang-tidy failed (status $tidyStatus)" >&2
  exit 2
fi
echo
echo "per folder: lines clang-format would change, clang-tidy findings"
{
  awk -F': ' '{ n = split($1, p, "/"); d = p[1]; for (i = 2; i < n; ++i) d = d "/" p[i]; split($2, c, " "); print d, "format", c[1] }' "$work/format.txt"
  awk -F: '{ n = split($1, p, "/"); d = p[1]; for (i = 2; i < n; ++i) d = d "/" p[i]; print d, "tidy", 1 }' "$work/tidy.txt"
} | awk '{ if ($2 == "format") f[$1] += $3; else t[$1] += $3; seen[$1] = 1 }
         END { for (d in seen) { printf "  %-24s %6d %6d\n", d, f[d], t[d]; tf += f[d]; tt += t[d] }
               printf "  %-24s %6d %6d\n", "total", tf, tt }' | sort -k1,1 | awk '/ total /{ last = $0; next } { print } END { print last }'

[ -s "$work/format.txt" ] || [ -s "$work/tidy.txt" ] && exit 1
exit 0
