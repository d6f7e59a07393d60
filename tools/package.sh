#!/usr/bin/env bash
# Packages a build for Linux:
#   run  Quorvel-Clinic-<version>.run, the self-extracting installer (makeself) that the
#        updater downloads and starts; it installs for the current user.
#   deb  quorvel-clinic_<version>_amd64.deb and quorvel-server_<version>_amd64.deb (CPack),
#        depending on Debian's Qt packages; the server's with its systemd unit.
# Usage: tools/package.sh [--build DIR] [--out DIR] [--version V] [--fast] [run] [deb]
#   --build DIR   the build folder (./build); it must be built
#   --out DIR     where the packages go (DIR/packages of the build)
#   --version V   the version the .run installs and reports (the build's by default): the
#                 same build shipped under another number, stamped in its VERSION file
#   --fast        the .run with light compression (tests)
# With neither run nor deb, both are made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
out=""
version=""
level=9
kinds=()
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --fast) level=1; shift ;;
    run | deb) kinds+=("$1"); shift ;;
    *) echo "usage: tools/package.sh [--build DIR] [--out DIR] [--version V] [--fast] [run] [deb]" >&2; exit 2 ;;
    esac
done
[ ${#kinds[@]} -eq 0 ] && kinds=(run deb)
[ -f "$build/CMakeCache.txt" ] || { echo "no build in $build: run tools/build.sh first" >&2; exit 2; }
built="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || version="$built"
if ! [[ "$version" =~ ^[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}([-+][0-9A-Za-z.]{1,40})?$ ]]; then
    echo "tools/package.sh: a version is three numbers with an optional -suffix or +suffix" >&2
    exit 2
fi
out="${out:-$build/packages}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for kind in "${kinds[@]}"; do
    case "$kind" in
    run)
        command -v makeself >/dev/null || { echo "makeself is missing: tools/deps.sh installs it" >&2; exit 2; }
        tree="$work/run/tree"
        cmake --install "$build" --component clinic --prefix "$tree" --strip >/dev/null
        echo "$version" >"$tree/lib/quorvel-clinic/VERSION"
        cp "$root/tools/package/run-installer.sh" "$work/run/install.sh"
        chmod +x "$work/run/install.sh"
        file="$out/Quorvel-Clinic-$version.run"
        makeself --quiet --nox11 --sha256 --complevel "$level" --tar-quietly "$work/run" "$file" \
            "Quorvel Clinic $version" ./install.sh >/dev/null
        echo "$file"
        ;;
    deb)
        if [ "$version" != "$built" ]; then
            echo "tools/package.sh: the .deb carries the build's own version ($built)" >&2
            exit 2
        fi
        (cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
        for deb in "$work"/deb/*.deb; do
            cp "$deb" "$out/"
            echo "$out/$(basename "$deb")"
        done
        ;;
    esac
done
