#!/usr/bin/env bash
# Builds Kelvane with its tests and runs every test.
#   SANITIZE=1 ./test.sh   same tests with AddressSanitizer and UBSan (build-asan/)
#   JOBS=N                 parallel build jobs (default: processor count)
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
if [ "${SANITIZE:-0}" = "1" ]; then
  BUILD_DIR=${BUILD_DIR:-build-asan}
  EXTRA=(-DKV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
else
  BUILD_DIR=${BUILD_DIR:-build}
  EXTRA=(-DCMAKE_BUILD_TYPE=Release)
fi

t0=$(date +%s)
cmake -S . -B "$BUILD_DIR" -G Ninja "${EXTRA[@]}" >/dev/null
t1=$(date +%s)
cmake --build "$BUILD_DIR" -j "$JOBS"
t2=$(date +%s)
echo "configure: $((t1 - t0)) s, build: $((t2 - t1)) s"

export QT_QPA_PLATFORM=offscreen
# CTest's own summary is the last thing printed; its total time is the test time.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
