#!/usr/bin/env bash
# Run by CTest: cmake --install into a DESTDIR with a prefix puts exactly what
# running needs there (the programs, their manual pages, the desktop entry with
# its icons and metainfo, bash completion), the desktop entry and the metainfo
# validate, the icons are RGBA PNGs of their sizes, the completion completes;
# make install (with this build standing for the release build) installs the
# same files stripped, and make uninstall takes them away with the folders the
# install made, leaving what was there before.
set -euo pipefail
source_dir=$1 build_dir=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
sizes=(16 22 24 32 48 64 128 256)
want=(bin/picbrowse bin/picdecode lib/picbrowse/picbrowse-7z.so lib/picbrowse/picbrowse-archive.so lib/picbrowse/picbrowse-chafa.so
      lib/picbrowse/picbrowse-png.so lib/picbrowse/picbrowse-web.so lib/picbrowse/picbrowse-window.so
      share/applications/picbrowse.desktop
      share/bash-completion/completions/picbrowse share/bash-completion/completions/picdecode
      share/man/man1/picbrowse.1 share/man/man1/picdecode.1 share/metainfo/picbrowse.metainfo.xml)
for size in "${sizes[@]}"; do want+=("share/icons/hicolor/${size}x${size}/apps/picbrowse.png"); done
want_list=$(printf '%s\n' "${want[@]}" | LC_ALL=C sort)
status=0
fail() { echo "$*"; status=1; }

# The files under the prefix, and nothing outside it.
files_under() { (cd "$1" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort); }
check_tree() {
  local destdir=$1 got
  got=$(files_under "$destdir/opt/pb")
  [ "$got" = "$want_list" ] || fail "installed under $destdir/opt/pb, as against what should be:
$(diff <(echo "$want_list") <(echo "$got"))"
  got=$(cd "$destdir" && find . -mindepth 1 ! -type d ! -path './opt/pb/*')
  [ -z "$got" ] || fail "installed outside the prefix: $got"
}

DESTDIR="$stage/cmake" cmake --install "$build_dir" --prefix /opt/pb >/dev/null
check_tree "$stage/cmake"
root=$stage/cmake/opt/pb
"$root/bin/picbrowse" --version | grep -qx 'picbrowse [0-9.]*' || fail "installed picbrowse does not run"
"$root/bin/picdecode" --version | grep -qx 'picdecode [0-9.]*' || fail "installed picdecode does not run"
entry=$root/share/applications/picbrowse.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=picbrowse --window %f' "$entry" || fail "the desktop entry does not pass the file it opens"
grep -qx 'Icon=picbrowse' "$entry" || fail "the desktop entry names no icon"
appstream-util validate-relax --nonet "$root/share/metainfo/picbrowse.metainfo.xml" >/dev/null ||
  fail "the metainfo does not validate"
for size in "${sizes[@]}"; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/picbrowse.png
  pngtopam -alphapam "$icon" >"$stage/icon.pam" || fail "$icon does not read as PNG"
  header=$(head -n 7 "$stage/icon.pam" | tr '\n' ' ')
  [[ $header == "P7 WIDTH $size HEIGHT $size DEPTH 4 MAXVAL 255 TUPLTYPE RGB_ALPHA ENDHDR"* ]] ||
    fail "$icon is not a $size x $size RGBA PNG: $header"
done

# Completion as bash runs it: the candidates for the last word of a line.
complete_line() {
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
    COMP_LINE=$2; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<"$COMP_LINE"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    "_${COMP_WORDS[0]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"' - "$root/share/bash-completion/completions/${2%% *}" "$2"
}
completions=$root/share/bash-completion/completions
while IFS='|' read -r line want_words; do
  got=$(complete_line "$completions" "$line")
  [ "$got" = "$want_words" ] || fail "completing '$line' gives '$got', not '$want_words'"
done <<'CASES'
picbrowse --ad|--adapter
picbrowse --adapter ega|ega-mono ega
picbrowse --graphics=si|sixel
picbrowse --drive C=emp|C=empty
picdecode --fr|--frame --frames
CASES

# make install and make uninstall; a folder that was there before stays,
# with the file another package left in it.
mkdir -p "$stage/make/opt/pb/share/applications"
touch "$stage/make/opt/pb/share/applications/other.desktop"
make -s -C "$source_dir" BUILD="$build_dir" RELEASE="$build_dir" DESTDIR="$stage/make" PREFIX=/opt/pb install >/dev/null
rm "$stage/make/opt/pb/share/applications/other.desktop"
check_tree "$stage/make"
touch "$stage/make/opt/pb/share/applications/other.desktop"
if readelf -S "$stage/make/opt/pb/bin/picbrowse" | grep -q '\.debug_info'; then fail "make install left the debug information in"; fi
make -s -C "$source_dir" BUILD="$build_dir" RELEASE="$build_dir" uninstall >/dev/null
left=$(cd "$stage/make" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./opt ./opt/pb ./opt/pb/share ./opt/pb/share/applications ./opt/pb/share/applications/other.desktop " ] ||
  fail "after make uninstall: $left"
exit $status
