#!/usr/bin/env bash
# Builds Kelvane and the programs it starts or the README names (the scan
# converter, the DXF converter, the starter), Release, and starts Kelvane;
# arguments are passed on.
# Without a display it runs under Xvfb.
set -euo pipefail

usage() {
  echo "usage: ./run.sh [Kelvane's arguments]"
  echo "Installs the missing Debian packages, builds Kelvane and the programs it starts (Release, in"
  echo "\$BUILD_DIR, default build/, with \$JOBS parallel jobs) and starts Kelvane with the arguments given,"
  echo "under Xvfb when there is no display. Kelvane's arguments: a project file (.qvp) to open, or"
  echo "  -o, --open <file>     open that project file"
  echo "  -d, --debug <passwd>  debug mode"
  echo "  -e                    no check for another running instance"
  echo "  -h, --help            this text (build/bin/Kelvane --help: Kelvane's own)"
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
esac

cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target programs

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD_DIR/bin/Kelvane" "$@"
fi
exec "$BUILD_DIR/bin/Kelvane" "$@"
