#!/usr/bin/env bash
# Runs the Windows host's tests and its installer's under wine: one private Xvfb display, one
# wine prefix for the build folder (made on the first run), one wineserver kept up for all of
# it. Usage: wine_tests.sh WINDOWS_BUILD_DIR. With QUORVEL_SHOTS_DIR set (a Linux folder), the
# tests also save pictures of the window at 96 and 144 DPI with a light and a dark title bar.
set -euo pipefail
win="$(cd "$1" && pwd)"
export WINEPREFIX="$win/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers when the prefix is made; the test dwmapi.dll beside the host
# in place of wine's own, so that the tests see the title-bar attribute the host sets.
export WINEDLLOVERRIDES="mscoree,mshtml=;dwmapi=n,b"

exec 3> "$win/xvfb-display"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
server_up=0
cleanup() {
    [ "$server_up" = 1 ] && wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 200); do [ -s "$win/xvfb-display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$win/xvfb-display")"

mkdir -p "$WINEPREFIX"
wineserver -p
server_up=1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    begun=$(date +%s%N)
    wineboot -i >/dev/null 2>&1
    echo "wine prefix made in $(( ($(date +%s%N) - begun) / 1000000 )) ms"
fi

args=()
[ -f "$win/Quorvel-Clinic-3.6.0.exe" ] && args+=("$(winepath -w "$win/Quorvel-Clinic-3.6.0.exe")")
if [ -n "${QUORVEL_SHOTS_DIR:-}" ]; then
    mkdir -p "$QUORVEL_SHOTS_DIR"
    QUORVEL_SHOTS_DIR="$(winepath -w "$QUORVEL_SHOTS_DIR")"
    export QUORVEL_SHOTS_DIR
fi
begun=$(date +%s%N)
status=0
wine "$win/host_tests.exe" "${args[@]}" || status=$?
echo "wine tests ran in $(( ($(date +%s%N) - begun) / 1000000 )) ms"
exit "$status"
