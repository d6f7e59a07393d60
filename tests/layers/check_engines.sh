#!/usr/bin/env bash
# The application module as the dynamic loader sees it: none of the libraries that only the
# engines need (web engine, Qt Quick and Qml, Pdf, Print Support) comes with it; they are
# loaded when a page is opened or something is printed. Usage: check_engines.sh MODULE...
set -euo pipefail
status=0
for module in "$@"; do
    if ldd "$module" | grep -E 'libQt6(WebEngine|Quick|Qml|Pdf|PrintSupport)|libquorvel-(web|print)'; then
        echo "FAIL: $module loads engine libraries at start" >&2
        status=1
    else
        echo "ok: $(basename "$module") loads no engine at start"
    fi
done
exit $status
