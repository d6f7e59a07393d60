#!/usr/bin/env bash
# Builds everything, checks the formatting and runs every test headless.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/build.sh"
"$root/tools/check-format.sh"
cd "$root/build"
export QT_QPA_PLATFORM=offscreen
# The tests that need a real X server (web pages composed as users see them) run on a
# private Xvfb display when none is given; without Xvfb they are skipped.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1366x820x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    sleep 1
fi
ctest --output-on-failure -j"$(nproc)" "$@"
