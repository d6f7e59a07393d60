#!/usr/bin/env bash
# Builds everything, starts the local account server with its demo clinic (kept between
# runs in ./.demo), prints the demo sign-in details and opens the application on it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/build.sh"
port="${QUORVEL_DEMO_PORT:-8765}"
demo="$root/.demo"
mkdir -p "$demo/server" "$demo/workstation"
server="$root/build/server/quorvel-server"

echo "Demo sign-in details:"
"$server" demo --data "$demo/server"
"$server" serve --data "$demo/server" --host 127.0.0.1 --port "$port" > "$demo/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do grep -q '^listening on' "$demo/server.log" 2>/dev/null && break; sleep 0.1; done
echo "account server: http://127.0.0.1:$port (log: $demo/server.log)"

export QUORVEL_SERVER_SY="http://127.0.0.1:$port"
export QUORVEL_SERVER_PS="http://127.0.0.1:$port"
export QUORVEL_DATA_DIR="$demo/workstation"
# The web engine refuses to start its sandbox for the root user and ends the program; a
# development run as root (a container, a fresh build machine) goes without it.
if [ "$(id -u)" = 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if command -v xvfb-run >/dev/null; then
        exec_prefix=(xvfb-run -a -s "-screen 0 1920x1080x24")
    else
        echo "no display found: running offscreen"
        export QT_QPA_PLATFORM=offscreen
        exec_prefix=()
    fi
else
    exec_prefix=()
fi
"${exec_prefix[@]}" "$root/build/host/QuorvelClinic" "$@"
