#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Idempotent: asks apt only for what is missing, and updates the package
# lists only when something has to be installed.
set -euo pipefail

case "${1:-}" in
  -h|--help)
    echo "usage: scripts/install-deps.sh"
    echo "Installs the missing Debian packages the build, the tests and the program need."
    exit 0 ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh" >&2; exit 2 ;;
esac

PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qtbase5-dev qtbase5-private-dev qt3d5-dev libqt5xmlpatterns5-dev
  qtwebengine5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools
  libopencv-dev libopencv-contrib-dev libassimp-dev libzstd-dev zlib1g-dev libdeflate-dev
  libssl-dev libcrypto++-dev libacl1-dev acl p7zip-full libdxflib-dev libeigen3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libnanoflann-dev libproj-dev gdal-bin
  xvfb xauth xdotool libgl1-mesa-dri fonts-dejavu fonts-liberation
  poppler-utils libxml2-utils imagemagick zstd openssl units inotify-tools python3-shapely python3-networkx python3-opencv
  python3-numpy python3-scipy python3-open3d python3-ezdxf python3-matplotlib proj-bin
  qt5-image-formats-plugins unzip glslang-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
