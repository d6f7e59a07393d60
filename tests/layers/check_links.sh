#!/usr/bin/env bash
# The layers as the dynamic loader sees them: the command-line tool loads neither the widgets,
# the printer, Qt Pdf nor the web engine (Qt Gui is allowed: it writes PDFs), and the core
# unit tests load no user-interface library at all, not even Qt Gui.
# Usage: check_links.sh [--gui BINARY]... BINARY...
set -euo pipefail
status=0
ui='libQt6(Widgets|WebEngine|Quick|Qml|Pdf|PrintSupport)'
while (($#)); do
    pattern="${ui%)}|Gui)"
    what="core libraries"
    if [[ $1 == --gui ]]; then
        shift
        pattern=$ui
        what="core libraries and Qt Gui"
    fi
    bin=$1
    shift
    if ldd "$bin" | grep -E "$pattern"; then
        echo "FAIL: $bin loads user-interface libraries" >&2
        status=1
    else
        echo "ok: $(basename "$bin") loads only $what"
    fi
done
exit $status
