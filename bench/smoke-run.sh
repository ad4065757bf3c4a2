#!/bin/sh
# Runs a benchmark program once on small data (KVBENCH_SMOKE=1), with its
# configuration, caches and temporary files in a folder of its own that is
# removed afterwards. The test suite uses it to show that every benchmark in
# the program goes through: the run fails when the program fails or one of
# its benchmarks reports an error. The figures of such a run mean nothing.
# Usage: smoke-run.sh <program> [arguments...]
set -u
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
for sub in cache config data runtime tmp; do
  mkdir -m 700 "$dir/$sub" || exit 1
done
XDG_CACHE_HOME=$dir/cache
XDG_CONFIG_HOME=$dir/config
XDG_DATA_HOME=$dir/data
XDG_RUNTIME_DIR=$dir/runtime
TMPDIR=$dir/tmp
KVBENCH_SMOKE=1
export XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR TMPDIR KVBENCH_SMOKE
"$@" --benchmark_min_time=0.001 >"$dir/out"
status=$?
cat "$dir/out"
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
if grep -q "ERROR OCCURRED" "$dir/out"; then
  echo "smoke-run: a benchmark reported an error" >&2
  exit 1
fi
