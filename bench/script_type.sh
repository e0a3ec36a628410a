#!/usr/bin/env bash
# A headless script whose `type` line holds 20,000 and 100,000 characters:
# time and peak memory of the whole run (the steps share one copy of the line).
set -euo pipefail
build=${1:-build-bench}
/usr/bin/python3 - "$build" <<'PY'
import os, resource, subprocess, sys, tempfile, time
build = sys.argv[1]
with tempfile.TemporaryDirectory() as tmp:
    for n in (20000, 100000):
        script = os.path.join(tmp, f"type{n}.txt")
        with open(script, "w") as f:
            f.write("type " + "a" * n + "\n")
        t = time.perf_counter()
        subprocess.run([f"{build}/picbrowse", "--drive", f"C={tmp}", "--script", script], check=True)
        elapsed = time.perf_counter() - t
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        print(f"type line of {n} characters: {elapsed * 1000:.0f} ms, peak {peak / 1024:.1f} MB")
PY
