#!/usr/bin/env bash
# Runs each fuzz target for a bounded time (FUZZ_SECONDS, default 60; libFuzzer
# would take 0 as no limit, so at least 1), seeded from fuzz/corpus/<name>.
# A crash, a run over 5 s or an allocation over 512 MB stops the target and
# leaves the input in <build>/artifacts/.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
[ "$seconds" -ge 1 ] || seconds=1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/artifacts"
for f in "$build"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); name=${name#fuzz_}
  work="$build/corpus/$name"; mkdir -p "$work"
  seeds=()
  [ -d "$here/corpus/$name" ] && seeds+=("$here/corpus/$name")
  echo "== $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$work" "${seeds[@]}"
done
