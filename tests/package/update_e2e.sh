#!/usr/bin/env bash
# The update, end to end, on Linux. The build is packaged twice as the .run installer: as the
# version it is (3.6.0) and as a newer release (the same binaries stamped 3.6.1). A
# workstation installed by the first .run is linked to the real quorvel-server, whose release
# manifest offers the second .run with its real SHA-256 and size. A tampered download is
# refused and never run; the real one is downloaded (progress shown), verified, backed up
# before and handed over to; the installer replaces the program, and the new version starts
# on the same data and reports 3.6.1.
# Usage: update_e2e.sh BUILD_DIR SERVER_BIN
set -euo pipefail
build="$(cd "$1" && pwd)"
server_bin="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"

t="$(mktemp -d)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    # The new version the installer started, if it still runs.
    for p in $(program_pids); do kill "$p" 2>/dev/null || true; done
    rm -rf "$t"
}
trap cleanup EXIT

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        failures=$((failures + 1))
    fi
}
# Waits up to 120 s for a condition; the checks after it say what did not happen.
eventually() {
    for _ in $(seq 600); do "$@" && return 0; sleep 0.2; done
    return 1
}

export HOME="$t/home" TMPDIR="$t/tmp" QUORVEL_DATA_DIR="$t/home/workstation"
export XDG_STATE_HOME="$t/home/.local/state"
unset XDG_DATA_HOME
mkdir -p "$HOME" "$TMPDIR"
program="$HOME/.local/lib/quorvel-clinic/QuorvelClinic"
desk="$HOME/.local/lib/quorvel-clinic/quorvel-desk"
program_pids() {
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null || true)" = "$program" ] && basename "$(dirname "$exe")"
    done
    return 0
}
is_running() { [ -n "$(program_pids)" ]; }
not_started() { ! grep -q 'was started' "$XDG_STATE_HOME/quorvel-clinic/install.log"; }
installed_version() { cat "$HOME/.local/lib/quorvel-clinic/VERSION" 2>/dev/null; }
json_field() { # json_field NAME < JSON (a top-level text or number)
    sed -n "s/.*\"$1\":\"\\{0,1\\}\\([^\",}]*\\).*/\\1/p" | head -n1
}

began=$(date +%s%N)
old_run="$("$root/tools/package.sh" --build "$build" --out "$t/packages" --version 3.6.0 --fast run)"
new_run="$("$root/tools/package.sh" --build "$build" --out "$t/packages" --version 3.6.1 --fast run)"
echo "     packaged twice in $(( ($(date +%s%N) - began) / 1000000 )) ms"

# A fresh install, as a user runs it: nothing asked, nothing started.
check "the 3.6.0 .run installs silently" "$old_run" /SILENT /NOCANCEL /SUPPRESSMSGBOXES
check "3.6.0 is installed" test "$(installed_version)" = 3.6.0
check "the desktop entry starts the installed program" \
    grep -qx "Exec=\"$program\" %U" "$HOME/.local/share/applications/quorvel-clinic.desktop"
check "the icon and the licences are installed" test -f \
    "$HOME/.local/share/icons/hicolor/256x256/apps/quorvel-clinic.png" -a -f \
    "$HOME/.local/share/doc/quorvel-clinic/OFL-IBMPlexSansArabic.txt"
check "the installed program reports 3.6.0" \
    test "$("$HOME/.local/bin/quorvel-clinic" --version)" = "Quorvel Clinic 3.6.0"
check "a fresh install starts nothing" not_started

# The account server with the newer release published.
"$server_bin" demo --data "$t/server" --no-clinic --password update-test-9Qe --kdf-iterations 1000 >/dev/null
release="$("$server_bin" admin --data "$t/server" add-release --version 3.6.1 \
    --notes "إصلاحات" --file "$new_run")"
check "the manifest carries the installer's real SHA-256" \
    test "$(json_field sha256 <<<"$release")" = "$(sha256sum "$new_run" | cut -d' ' -f1)"
check "and its real size" test "$(json_field size <<<"$release")" = "$(stat -c %s "$new_run")"
"$server_bin" serve --data "$t/server" --port 0 >"$t/server.log" 2>&1 &
server_pid=$!
eventually grep -q '^listening on ' "$t/server.log"
url="$(sed -n 's/^listening on //p' "$t/server.log" | head -n1)"

linked=0
echo update-test-9Qe | "$desk" link --server "$url" --email owner@shifa.example --password - \
    --workspace shifa-dental >"$t/link.log" 2>&1 || linked=$?
check "the installed workstation links to the server" test "$linked" = 0
[ "$linked" = 0 ] || cat "$t/link.log"
# Something of this workstation's own in its database, to find again after the update.
db="$QUORVEL_DATA_DIR/quorvel-clinic.db"
sqlite3 "$db" "INSERT INTO kv (k, v) VALUES ('update-test-note', 'سلمى المصري')"

# A tampered installer: the digest differs, the file is removed and nothing runs.
stored="$t/server/releases/$(json_field sha256 <<<"$release")"
cp "$stored" "$t/genuine"
printf 'X' | dd of="$stored" bs=1 seek=100 conv=notrunc status=none
status=0
refused="$("$desk" update 2>/dev/null)" || status=$?
check "a tampered installer is refused" test "$status" = 1
check "with the message the strip shows" \
    grep -q 'تعذّر التحديث: ملف التحديث غير سليم، حاول مرة أخرى.' <<<"$refused"
check "the tampered file is not kept" test ! -e "$TMPDIR/Quorvel-Clinic-3.6.1.run"
check "and never ran: 3.6.0 is still installed" test "$(installed_version)" = 3.6.0
check "no installer ran since the first install" \
    test "$(wc -l <"$XDG_STATE_HOME/quorvel-clinic/install.log")" = 1

# The genuine release.
cp "$t/genuine" "$stored"
status=0
handed="$("$desk" update 2>"$t/progress")" || status=$?
check "the update hands over to the installer and the workstation exits 0" test "$status" = 0
check "it offered 3.6.1" test "$(json_field update <<<"$handed")" = 3.6.1
check "the download showed its progress up to 100%" grep -q '100% تنزيل التحديث' "$t/progress"
check "the database was backed up before the update" test -s \
    "$HOME/Documents/Quorvel Backups/Clinic/quorvel-clinic-$(date +%F)-before-update.db"
check "the verified installer was kept where it ran from" \
    cmp -s "$t/genuine" "$TMPDIR/Quorvel-Clinic-3.6.1.run"
eventually grep -q 'Quorvel Clinic 3.6.1 was started' "$XDG_STATE_HOME/quorvel-clinic/install.log" || true
check "the installer replaced 3.6.0 with 3.6.1" test "$(installed_version)" = 3.6.1
check "and started the new version" eventually is_running
check "the new version reports 3.6.1" \
    test "$("$HOME/.local/bin/quorvel-clinic" --version)" = "Quorvel Clinic 3.6.1"
state="$("$desk" status)"
check "the workstation reports 3.6.1 on the same data" \
    test "$(json_field version <<<"$state")" = 3.6.1 -a "$(json_field data <<<"$state")" = \
    "$QUORVEL_DATA_DIR/quorvel-clinic.db"
check "still linked to the same workspace" test "$(json_field workspace_slug <<<"$state")" = shifa-dental
check "with what it kept in its database" \
    test "$(sqlite3 "$db" "SELECT v FROM kv WHERE k = 'update-test-note'")" = 'سلمى المصري'
check "and its link" test "$(json_field stage <<<"$state")" != setup

[ "$failures" = 0 ] && echo "passed" || echo "FAILED: $failures"
[ "$failures" = 0 ]
