#!/usr/bin/env bash
# The clinic's screens stay layered: the folders of clinic/ui include each other without a
# loop (a screen opens another through a route, shared dialogs live in flows/), and no file
# of clinic/ui holds SQL or reaches the database (reads and rules belong to clinic_core;
# views listen to Clinic::changes).
set -euo pipefail
ui="$1"
cd "$ui"
edges=$(grep -rHo --include='*.cpp' --include='*.h' '#include "clinic/ui/[a-z_]*/' . |
    sed -E 's#^\./([a-z_]+)/[^:]*:\#include "clinic/ui/([a-z_]+)/#\1 \2#' |
    awk '$1 != $2' | sort -u)
loop=$(mktemp)
trap 'rm -f "$loop"' EXIT
if ! printf '%s\n' "$edges" | tsort >/dev/null 2>"$loop"; then
    echo "clinic/ui folders include each other in a loop:"
    cat "$loop"
    exit 1
fi
if grep -rnE --include='*.cpp' --include='*.h' '"(SELECT|INSERT INTO|UPDATE [a-z_]+ SET|DELETE FROM) ' .; then
    echo "SQL in clinic/ui (above): move the read or the rule to clinic_core"
    exit 1
fi
if grep -rnE --include='*.cpp' --include='*.h' '(\.|->)db\(\)' .; then
    echo "the database reached from clinic/ui (above): read through clinic_core"
    exit 1
fi
echo "clinic/ui: $(printf '%s\n' "$edges" | wc -l) include edges between folders, no loop, no SQL"
