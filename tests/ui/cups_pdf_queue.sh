#!/bin/sh
# Prepares a CUPS print queue that turns every job into a PDF file, for the printing test.
# Installs CUPS and its PDF printer driver when missing, starts the scheduler when it does
# not answer, and (re)creates the queue. Prints the queue's output folder on success.
# Exit status 0: ready; anything else: this machine cannot run CUPS.
set -eu
QUEUE="${1:-QuorvelPDF}"

if ! command -v cupsd >/dev/null 2>&1 || [ ! -x /usr/lib/cups/backend/cups-pdf ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends cups printer-driver-cups-pdf >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 &&
          apt-get install -y --no-install-recommends cups printer-driver-cups-pdf >/dev/null 2>&1; }
fi
command -v cupsd >/dev/null 2>&1 || exit 3

running() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
if ! running; then
    cupsd >/dev/null 2>&1 || true
    i=0
    until running; do
        i=$((i + 1))
        [ "$i" -gt 50 ] && exit 4
        sleep 0.2
    done
fi

lpadmin -x "$QUEUE" >/dev/null 2>&1 || true
PPD_FILE=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF*.ppd 2>/dev/null | head -n 1 || true)
if [ -n "$PPD_FILE" ]; then
    lpadmin -p "$QUEUE" -E -v cups-pdf:/ -P "$PPD_FILE" || exit 6
else
    PPD=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ {print $1; exit}')
    [ -n "$PPD" ] || exit 5
    lpadmin -p "$QUEUE" -E -v cups-pdf:/ -m "$PPD" || exit 6
fi
cupsenable "$QUEUE" >/dev/null 2>&1 || true
cupsaccept "$QUEUE" >/dev/null 2>&1 || true

# Where cups-pdf writes the files of this user (and of anonymous jobs).
OUT=$(awk '/^Out[ \t]/ {print $2}' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
OUT=${OUT:-'${HOME}/PDF'}
USER_HOME=$(getent passwd "$(id -un)" | cut -d: -f6)
echo "$OUT" | sed "s|\${HOME}|$USER_HOME|; s|\${USER}|$(id -un)|"
echo "/var/spool/cups-pdf/ANONYMOUS"
