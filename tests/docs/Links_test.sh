#!/usr/bin/env bash
# Checks what a new user meets first: the README stays short (at most 300
# lines), its list of commands names every command `plexa help` lists, once,
# and every relative link of the README and of the documents in docs/ leads to
# a file that exists (and, for a link to a heading of a Markdown page, to a
# heading of that page).
#
# Usage: Links_test.sh PLEXA SOURCE_DIR
set -uo pipefail
plexa=$1 source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $plexa ]] || fail "no program at $plexa"
[[ -f $source/README.md ]] || fail "no README.md in $source"
cd "$source" || fail "cannot enter $source"

failures=0
problem() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

readonly limit=300
lines=$(wc -l <README.md)
((lines <= limit)) || problem "README.md has $lines lines, more than $limit: move sections into docs/guide/"

# The commands: "- [`NAME`](docs/cli.md#...)" lines under "## The commands".
listed=$(awk '/^## / { inside = ($0 == "## The commands") } inside && /^- \[`[a-z-]+`\]\(/ {
    sub(/^- \[`/, ""); sub(/`.*/, ""); print }' README.md | sort)
commands=$("$plexa" help | awk '/^Commands/ { on = 1; next } on && /^  [a-z]/ { print $1 }' | sort)
[[ -n $commands ]] || problem "plexa help lists no command"
missing=$(comm -13 <(sort -u <<<"$listed") <(cat <<<"$commands"))
[[ -z $missing ]] || problem "README.md's list of commands leaves out: $(tr '\n' ' ' <<<"$missing")"
unknown=$(comm -23 <(sort -u <<<"$listed") <(cat <<<"$commands"))
[[ -z $unknown ]] || problem "README.md lists commands plexa does not have: $(tr '\n' ' ' <<<"$unknown")"
twice=$(uniq -d <<<"$listed")
[[ -z $twice ]] || problem "README.md lists commands twice: $(tr '\n' ' ' <<<"$twice")"

# A heading's anchor as the Markdown viewers make it: lower case, punctuation
# other than hyphens and blanks dropped, blanks turned into hyphens.
anchors() {
    awk '/^[[:space:]]*```/ { fenced = !fenced; next } !fenced && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
        tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# Links outside code: [text](target), where target is not a URL.
links() {
    awk '/^[[:space:]]*```/ { fenced = !fenced; next } !fenced {
        line = $0; gsub(/`[^`]*`/, "", line)
        while (match(line, /\]\([^) ]+\)/)) {
            printf "%d\t%s\n", NR, substr(line, RSTART + 2, RLENGTH - 3)
            line = substr(line, RSTART + RLENGTH)
        }
    }' "$1"
}

count=0
while IFS= read -r document; do
    folder=$(dirname "$document")
    while IFS=$'\t' read -r number target; do
        [[ -n $target ]] || continue
        [[ $target =~ ^[a-z]+: ]] && continue
        count=$((count + 1))
        path=${target%%#*} anchor=
        [[ $target == *#* ]] && anchor=${target#*#}
        file=$document
        [[ -n $path ]] && file=$folder/$path
        if [[ ! -e $file ]]; then
            problem "$document:$number: the link $target leads to no file"
        elif [[ -n $anchor && $file == *.md ]] && ! anchors "$file" | grep -qxF -- "$anchor"; then
            problem "$document:$number: the link $target leads to no heading of $file"
        fi
    done < <(links "$document")
done < <(printf '%s\n' README.md; find docs -name '*.md' | sort)

echo "README.md: $lines lines; $count links checked, $failures failed"
((failures == 0))
