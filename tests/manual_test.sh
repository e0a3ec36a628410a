#!/usr/bin/env bash
# Run by CTest: the manual pages as installed (cmake --install into a staged
# prefix) render through groff -ww without a warning, each names its
# program's version and has an entry for every option that its --help names.
set -euo pipefail
build_dir=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build_dir" --prefix /usr >/dev/null
status=0
for program in picbrowse picdecode; do
  page=$stage/usr/share/man/man1/$program.1
  binary=$stage/usr/bin/$program
  [ -f "$page" ] || { echo "not installed: $page"; status=1; continue; }
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$program.1: $warnings"; status=1; }
  version=$("$binary" --version)
  grep -q "^\.TH .*\"picbrowse ${version##* }\"" "$page" || { echo "$program.1 does not name the version of $version"; status=1; }
  for option in $("$binary" --help | grep -o -- '--[a-z-]*' | sort -u); do
    # In the page an option is written with escaped hyphens, \-\-name.
    escaped=${option//-/\\-}
    grep -qF -- "$escaped" "$page" || { echo "$program.1 does not name $option"; status=1; }
  done
done
exit $status
