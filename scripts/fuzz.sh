#!/usr/bin/env bash
# Builds one libFuzzer target (fuzz/<Name>Fuzz.cpp) with clang and runs it.
#   scripts/fuzz.sh <Target> [seconds] [per-input time-out in seconds]
# The build goes to build-fuzz/ (BUILD_DIR to change it), the corpus to
# build-fuzz/corpus/<Target>/ (seeded by the target itself), findings to
# build-fuzz/findings/<Target>/. Only this build needs clang; the normal
# build and test run do not.
set -euo pipefail

usage() {
  echo "usage: scripts/fuzz.sh <Target> [seconds] [per-input time-out in seconds]"
  echo "Builds the fuzz target fuzz/<Target>Fuzz.cpp with clang into build-fuzz/ and runs it"
  echo "(default 600 s, time-out 10 s); BUILD_DIR and JOBS change the build folder and jobs,"
  echo "MALLOC_LIMIT_MB the largest single allocation (default 400)."
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  ""|-*) usage >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

TARGET=$1
SECONDS_TO_RUN=${2:-600}
TIMEOUT=${3:-10}
# One allocation above this is a finding, as a large block allocated once
# never reaches the resident-memory limit.
MALLOC_LIMIT_MB=${MALLOC_LIMIT_MB:-400}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-4}

./scripts/install-deps.sh
missing=()
for p in clang libclang-rt-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "$TARGET"

corpus="$BUILD_DIR/corpus/$TARGET"
findings="$BUILD_DIR/findings/$TARGET"
mkdir -p "$corpus" "$findings"
# The target writes its seeds into the corpus on start, before libFuzzer
# reads it; a time-out per input makes a hang a finding like a crash.
KV_FUZZ_SEEDS="$corpus" exec "$BUILD_DIR/fuzz/$TARGET" -max_total_time="$SECONDS_TO_RUN" -timeout="$TIMEOUT" -rss_limit_mb=4096 -malloc_limit_mb="$MALLOC_LIMIT_MB" \
  -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
