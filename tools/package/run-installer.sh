#!/bin/sh
# The installer inside Quorvel-Clinic-<version>.run (run by makeself from the unpacked
# folder). Installs the program for the current user:
#   ~/.local/lib/quorvel-clinic/             the program, its libraries and its version
#   ~/.local/bin/quorvel-clinic              the command that starts it
#   ~/.local/share/applications/, icons/     the desktop entry and the icon
#   ~/.local/share/doc/quorvel-clinic/       the licences of the bundled typefaces
# The clinic's data (the application-data folder, or QUORVEL_DATA_DIR) and its backups are
# never touched. With /SILENT (the updater passes /SILENT /NOCANCEL /SUPPRESSMSGBOXES) it asks
# nothing; it waits for the running copy, which hands over to it and ends, replaces the
# installed version in one step, and when it replaced one, starts the new version.
set -eu

silent=0
for arg in "$@"; do
    case "$arg" in
    /SILENT | /VERYSILENT | --silent) silent=1 ;;
    /NOCANCEL | /SUPPRESSMSGBOXES) ;;
    *) echo "quorvel-clinic installer: unknown option $arg" >&2; exit 2 ;;
    esac
done

home="${HOME:?HOME is not set}"
lib="$home/.local/lib"
target="$lib/quorvel-clinic"
program="$target/QuorvelClinic"
version="$(cat tree/lib/quorvel-clinic/VERSION)"
state="${XDG_STATE_HOME:-$home/.local/state}/quorvel-clinic"
mkdir -p "$state"
log="$state/install.log"

say() {
    echo "$*"
    echo "$(date '+%Y-%m-%d %H:%M:%S') $*" >>"$log"
}
fail() {
    echo "$*" >&2
    echo "$(date '+%Y-%m-%d %H:%M:%S') error: $*" >>"$log"
    exit "${2:-1}"
}

# The system libraries the program needs (Debian's Qt 6): named when missing.
missing="$(cd tree/lib/quorvel-clinic && LD_LIBRARY_PATH=. ldd ./QuorvelClinic ./libquorvel-*.so 2>/dev/null |
    awk '/not found/ {print $1}' | sort -u | tr '\n' ' ')"
if [ -n "$missing" ]; then
    fail "Quorvel Clinic $version needs these system libraries: $missing
Install Debian's Qt 6 packages first (sudo apt install ./quorvel-clinic_${version}_amd64.deb
installs them with the program)." 3
fi

installed=""
[ -f "$target/VERSION" ] && installed="$(cat "$target/VERSION")"
if [ "$silent" = 0 ] && [ -t 0 ]; then
    if [ -n "$installed" ]; then
        printf 'Replace Quorvel Clinic %s with %s in %s? [Y/n] ' "$installed" "$version" "$target"
    else
        printf 'Install Quorvel Clinic %s into %s? [Y/n] ' "$version" "$target"
    fi
    read -r answer || answer=n
    case "$answer" in "" | y | Y | yes) ;; *) fail "Nothing was installed." 1 ;; esac
fi

# Whether a copy of the installed program runs (any process whose program it is).
running() {
    for exe in /proc/[0-9]*/exe; do
        case "$(readlink "$exe" 2>/dev/null || true)" in
        "$program" | "$program (deleted)") return 0 ;;
        esac
    done
    return 1
}
# The updater's copy ends by itself right after starting this installer.
waited=0
while running; do
    if [ "$waited" -ge 300 ]; then
        [ "$silent" = 1 ] && fail "Quorvel Clinic is still running; close it and run the installer again." 4
        printf 'Close Quorvel Clinic, then press Enter. '
        read -r _ || fail "Nothing was installed." 1
        waited=0
    fi
    sleep 0.2
    waited=$((waited + 1))
done

# The new version is copied beside the old one, then put in its place in one rename; the
# old one is kept until then and restored if the swap fails.
mkdir -p "$lib" "$home/.local/bin" "$home/.local/share/applications" \
    "$home/.local/share/icons/hicolor/256x256/apps" "$home/.local/share/doc"
fresh="$lib/.quorvel-clinic.new.$$"
old="$lib/.quorvel-clinic.old.$$"
rm -rf "$fresh"
cp -R tree/lib/quorvel-clinic "$fresh" || { rm -rf "$fresh"; fail "Could not copy the program into $lib."; }
if [ -d "$target" ]; then
    mv "$target" "$old" || { rm -rf "$fresh"; fail "Could not replace $target."; }
fi
if ! mv "$fresh" "$target"; then
    [ -d "$old" ] && mv "$old" "$target"
    rm -rf "$fresh"
    fail "Could not replace $target; the installed version is unchanged."
fi
rm -rf "$old"

ln -sfn "$program" "$home/.local/bin/quorvel-clinic"
cp tree/share/icons/hicolor/256x256/apps/quorvel-clinic.png \
    "$home/.local/share/icons/hicolor/256x256/apps/quorvel-clinic.png"
sed "s|^Exec=.*|Exec=\"$program\" %U|" tree/share/applications/quorvel-clinic.desktop \
    >"$home/.local/share/applications/quorvel-clinic.desktop"
rm -rf "$home/.local/share/doc/quorvel-clinic"
cp -R tree/share/doc/quorvel-clinic "$home/.local/share/doc/quorvel-clinic"
command -v update-desktop-database >/dev/null &&
    update-desktop-database "$home/.local/share/applications" >/dev/null 2>&1 || true

if [ -n "$installed" ]; then
    say "Quorvel Clinic $installed was replaced by $version in $target."
else
    say "Quorvel Clinic $version was installed in $target."
fi
# After an update, the copy that handed over comes back as the new version.
if [ "$silent" = 1 ] && [ -n "$installed" ]; then
    cd "$home"
    nohup "$program" >/dev/null 2>&1 &
    say "Quorvel Clinic $version was started."
fi
exit 0
