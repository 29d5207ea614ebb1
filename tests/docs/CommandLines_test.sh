#!/usr/bin/env bash
# Runs every plexa command line quoted in a document, in order, and checks
# that each parses: no exit status 2 (usage error), and 0 or 1 for a line that
# names a shipped sample (samples/...).
#
# A command line is a line of a fenced code block that starts with
# "bash scripts/plexa " or "plexa " (a line ending in a backslash goes on on
# the next one). The program under test takes the place of both. Each
# document's lines run in one scratch folder of their own that holds a copy of
# samples/ and a home folder for settings, presets and the autosave vault, so
# a line may use what an earlier line of the same document made; its
# autosave vault holds one copy of the hello sample,
# hello/hello_2026-03-07_0915.plxn. A fenced
# block right after the line "<!-- not run -->" is shown only (its commands
# name placeholders) and is skipped. A plexa command line in an indented block
# is an error: it would never be checked.
#
# Usage: CommandLines_test.sh PLEXA SOURCE_DIR DOCUMENT (relative to SOURCE_DIR)
set -uo pipefail
plexa=$1 source=$2 document=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $plexa ]] || fail "no program at $plexa"
plexa=$(readlink -f "$plexa")
[[ -f $source/$document ]] || fail "no document $source/$document"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$source/samples" "$work/samples"
mkdir -p "$work/home/config" "$work/home/data" "$work/home/cache" "$work/home/Videos"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_CACHE_HOME="$work/home/cache" XDG_DATA_DIRS="$work/none" XDG_VIDEOS_DIR="$work/home/Videos"
unset PLEXA_THREADS PLEXA_BITDEPTH
# The vault as the application leaves it after autosaving the hello sample once.
vault="$work/home/Videos/Plexa Projects/Autosave Vault/hello"
mkdir -p "$vault"
cp "$source/samples/hello/hello.plxn" "$vault/hello_2026-03-07_0915.plxn"

# Command lines as "LINE<TAB>COMMAND", one a line.
commands=$(awk '
    BEGIN { fenced = 0; skip = 0; pending = 0; marked = 0 }
    /^[[:space:]]*```/ {
        if (!fenced) { fenced = 1; skip = marked } else { fenced = 0; skip = 0 }
        marked = 0; next
    }
    !fenced && /^<!-- not run -->[[:space:]]*$/ { marked = 1; next }
    !fenced && /^[[:space:]]*$/ { next }
    !fenced {
        marked = 0
        if ($0 ~ /^    +(bash scripts\/plexa|plexa)( |$)/)
            printf "%d\tINDENTED\n", NR
        next
    }
    skip { next }
    {
        line = $0
        sub(/^[[:space:]]+/, "", line)
        if (pending) { text = text " " line } else { start = NR; text = line }
        if (text ~ /\\$/) { sub(/\\$/, "", text); pending = 1; next }
        pending = 0
        if (text ~ /^(bash scripts\/plexa|plexa)( |$)/) printf "%d\t%s\n", start, text
    }' "$source/$document")

[[ -n $commands ]] || fail "$document quotes no plexa command line"

failures=0 count=0
while IFS=$'\t' read -r number text; do
    if [[ $text == INDENTED ]]; then
        echo "FAIL: $document:$number: a plexa command line in an indented block; put it in a fenced block" >&2
        failures=$((failures + 1))
        continue
    fi
    count=$((count + 1))
    command=$text
    command=${command#bash scripts/plexa}
    command=${command#plexa}
    status=0
    (cd "$work" && PLEXA="$plexa" timeout 600 bash -c "\"\$PLEXA\"$command" </dev/null >"$work/.stdout" 2>"$work/.stderr") ||
        status=$?
    verdict=ok
    if [[ $status == 2 ]]; then
        verdict="usage error"
    elif [[ $text == *samples/* && $status != 0 && $status != 1 ]]; then
        verdict="names a shipped sample and exited with $status"
    elif ((status > 4)); then
        verdict="exited with $status"
    fi
    echo "$document:$number: [$status] $text"
    if [[ $verdict != ok ]]; then
        echo "FAIL: $document:$number: $verdict" >&2
        sed 's/^/    /' "$work/.stderr" | head -20 >&2
        failures=$((failures + 1))
    fi
done <<<"$commands"

echo "$count command lines of $document run, $failures failed"
((failures == 0))
