#!/bin/sh
# Runs a test program under a virtual X server of its own. Xvfb chooses a
# free display number itself (-displayfd) and reports it once it accepts
# clients, so tests started at the same moment never race for one number.
set -u
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xpid=$!
# The server goes with the launcher, also when a time-out or a user ends it:
# an orphaned server would keep every file its parent had open.
cpid=
trap 'kill $cpid "$xpid" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$xpid" 2>/dev/null || [ "$tries" -ge 600 ]; then
    echo "xvfb-test: the virtual X server did not start" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY
# In the background, so that a signal reaches the trap at once.
"$@" &
cpid=$!
wait "$cpid"
rc=$?
cpid=
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit "$rc"
