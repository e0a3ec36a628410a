#!/usr/bin/env bash
# Run by CTest: the manual page renders without a warning, and it has an
# entry for every option that `picbrowse --help` names.
set -euo pipefail
page=$1 picbrowse=$2
warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
status=0
for option in $("$picbrowse" --help | grep -o -- '--[a-z-]*' | sort -u); do
  # In the page an option is written with escaped hyphens, \-\-name.
  escaped=${option//-/\\-}
  grep -qF -- "$escaped" "$page" || { echo "the manual page does not name $option"; status=1; }
done
exit $status
