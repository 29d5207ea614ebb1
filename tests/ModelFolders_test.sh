#!/usr/bin/env bash
# The model folders stay free of interface code: no source in them includes
# the interface layer (platform/ui and its kits) or the window modules
# (Talvex/UI), so they build and run headless.
#
# Usage: ModelFolders_test.sh SOURCE_DIR
set -uo pipefail
source=$1
folders=(Talvex/Library)
pattern='#[[:space:]]*include[[:space:]]*[<"](ui/|ui-qt/|ui-offscreen/|widgetry/|paneline/|handlewick/|Talvex/UI/)'
status=0
for folder in "${folders[@]}"; do
    [[ -d $source/$folder ]] || { echo "FAIL: no folder $folder" >&2; exit 1; }
    if hits=$(grep -rEn "$pattern" "$source/$folder"); then
        echo "FAIL: $folder includes interface code:" >&2
        echo "$hits" >&2
        status=1
    fi
done
exit $status
