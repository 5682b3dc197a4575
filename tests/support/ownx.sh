#!/usr/bin/env bash
# Runs a window test on a virtual X display of its own, so that tests run in
# parallel never share focus, the pointer or the clipboard. Xvfb picks a free
# display number itself (-displayfd), so parallel starts never collide.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/ownx.XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 1 2400); do
    [ -s "$dir/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        cat "$dir/log" >&2
        rm -rf "$dir"
        exit 1
    fi
    sleep 0.025
done
if [ ! -s "$dir/display" ]; then
    echo "ownx.sh: Xvfb did not start" >&2
    kill "$server" 2>/dev/null
    rm -rf "$dir"
    exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $rc
