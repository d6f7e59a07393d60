#!/usr/bin/env bash
# The layers as the dynamic loader sees them: the command-line tool and the core unit tests
# load neither the widgets nor the web engine. Usage: check_links.sh BINARY...
set -euo pipefail
status=0
for bin in "$@"; do
    if ldd "$bin" | grep -E 'libQt6(Widgets|WebEngine|Quick|Qml|Pdf|PrintSupport|Gui)' ; then
        echo "FAIL: $bin loads user-interface libraries" >&2
        status=1
    else
        echo "ok: $(basename "$bin") loads only core libraries"
    fi
done
exit $status
