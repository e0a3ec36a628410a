#!/usr/bin/env bash
# Run by CTest: make install into a DESTDIR with a PREFIX puts the programs and
# the manual page and the desktop entry there, and make uninstall takes them away again.
set -euo pipefail
source_dir=$1 build_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
want=(opt/pb/bin/picbrowse opt/pb/bin/picdecode opt/pb/share/man/man1/picbrowse.1
      opt/pb/share/applications/picbrowse.desktop)
make -s -C "$source_dir" BUILD="$build_dir" DESTDIR="$stage" PREFIX=/opt/pb install >/dev/null
for f in "${want[@]}"; do
  [ -f "$stage/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ -x "$stage/opt/pb/bin/picbrowse" ] && [ -x "$stage/opt/pb/bin/picdecode" ] || { echo "programs not executable"; exit 1; }
"$stage/opt/pb/bin/picbrowse" --version | grep -q '^picbrowse ' || { echo "installed picbrowse does not run"; exit 1; }
make -s -C "$source_dir" BUILD="$build_dir" DESTDIR="$stage" PREFIX=/opt/pb uninstall
left=$(find "$stage" -type f)
[ -z "$left" ] || { echo "left after uninstall: $left"; exit 1; }
