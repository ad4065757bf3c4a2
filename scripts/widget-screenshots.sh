#!/bin/sh
# Saves the screenshots of the dialogs, pages, items and views as PNG files,
# for looking at them by eye. They are the gui test program's cases whose
# names start with DISABLED_ in a suite or case named for screenshots; the
# test runs leave them out.
#
# Usage: scripts/widget-screenshots.sh [build folder] [output folder]
# The panorama and cluster-tree pictures also need KV_PANO_SCAN_INDEX and
# KV_CLUSTER_SCAN_INDEX naming a project's scan index.
set -eu
case "${1:-}" in
  -h|--help)
    echo "usage: scripts/widget-screenshots.sh [build folder] [output folder]"
    echo "Saves the screenshot cases of the gui test program as PNG files (default: build, screenshots)."
    exit 0 ;;
  -*) echo "usage: scripts/widget-screenshots.sh [build folder] [output folder]" >&2; exit 2 ;;
esac
build=${1:-build}
out=${2:-screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
KV_WIDGET_SCREENSHOTS=$out QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    "$build/src/modules/gui/gui_tests" --gtest_also_run_disabled_tests \
    --gtest_filter='*Screenshot*.DISABLED_*:*.DISABLED_Screenshot*'
echo "screenshots in $out"
