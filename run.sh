#!/usr/bin/env bash
# Builds Kelvane and the programs it starts or the README names (the scan
# converter, the DXF converter, the starter), Release, and starts Kelvane;
# arguments are passed on.
# Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target programs

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD_DIR/bin/Kelvane" "$@"
fi
exec "$BUILD_DIR/bin/Kelvane" "$@"
