#!/usr/bin/env bash
# Runs every command line that the documents quote, in order, the way a new
# user would from the top of a fresh checkout, and checks that each one works.
#
# A command line is a line of a fenced ```sh block (a line ending in a
# backslash goes on on the next one). The lines of all the documents run one
# after the other, in the order the documents are given, in one scratch
# folder: a copy of samples/, links to the checkout's docs/ and tests/, and a
# home folder of its own that starts empty (no settings, no presets, no
# autosave vault). So a line may use what an earlier line made, and must not
# trip over it: a line that stops because its output exists (exit status 4)
# fails. `plexa` is the program under test, first on PATH; `bash scripts/plexa`
# (which builds, then runs the program) stands for it too, also after another
# program (`xvfb-run -a bash scripts/plexa open ...`). Every document under
# docs/ must be among those named.
#
# Every line must end with status 0 (done) or 1 (done, with problems listed).
# A fenced block right after the line "<!-- not run -->" is shown only (its
# commands name placeholders, or build, install or test the checkout) and is
# skipped. A line whose program this machine does not have (sbatch, without
# Slurm) is skipped and named. A plexa command line in an indented block is an
# error: it would never be run. At the end the copied samples must be as they
# were (no example changes an input file), and nothing may have been written
# beside them but out/. Every script in docs/examples needs a test of its own,
# tests/docs/examples/NAME_test.sh.
#
# Usage: CommandLines_test.sh PLEXA SOURCE_DIR DOCUMENT... (relative to SOURCE_DIR)
set -uo pipefail
plexa=$1 source=$2
shift 2

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $plexa ]] || fail "no program at $plexa"
plexa=$(readlink -f "$plexa")
source=$(readlink -f "$source")
(($# > 0)) || fail "no document named"
for document in "$@"; do
    [[ -f $source/$document ]] || fail "no document $source/$document"
done

failures=0
# Every document in docs/ is among them: a page nobody names is never run.
while IFS= read -r page; do
    named=0
    for document in "$@"; do [[ $document == "$page" ]] && named=1; done
    if ((!named)); then
        echo "FAIL: $page is not among the documents run" >&2
        failures=$((failures + 1))
    fi
done < <(cd "$source" && find docs -name '*.md' | sort)

for example in "$source"/docs/examples/*; do
    [[ -e $example ]] || continue
    name=$(basename "$example")
    if [[ ! -f $source/tests/docs/examples/${name%.*}_test.sh ]]; then
        echo "FAIL: docs/examples/$name has no test (tests/docs/examples/${name%.*}_test.sh)" >&2
        failures=$((failures + 1))
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/checkout" "$work/bin" "$work/home"
cp -R "$source/samples" "$work/checkout/samples"
ln -s "$source/docs" "$work/checkout/docs"
ln -s "$source/tests" "$work/checkout/tests"
ln -s "$plexa" "$work/bin/plexa"
# The GL driver's cache of compiled shaders is the caller's (it holds no
# settings of plexa's): the examples' renders compile no program that an
# earlier test compiled.
if [[ -z ${MESA_SHADER_CACHE_DIR:-} && -n ${XDG_CACHE_HOME:-} ]]; then
    export MESA_SHADER_CACHE_DIR=$XDG_CACHE_HOME
fi
export HOME="$work/home" PATH="$work/bin:$PATH"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_VIDEOS_DIR PLEXA_THREADS PLEXA_BITDEPTH
export XDG_DATA_DIRS="$work/none"

# The threads of every plexa process whose working folder is $1.
stacks() {
    local pid
    for pid in $(pgrep -x plexa); do
        [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == "$1" ]] || continue
        echo "plexa $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
        if command -v gdb >/dev/null; then
            gdb -p "$pid" -batch -ex "thread apply all bt 30" 2>/dev/null | grep -E '^(Thread|#)'
        else
            cat "/proc/$pid/task/"*/wchan 2>/dev/null; echo
        fi
    done
}

# Command lines as "DOCUMENT<TAB>LINE<TAB>COMMAND", one a line.
extract() {
    awk -v document="$1" '
        BEGIN { fenced = 0; skip = 0; pending = 0; marked = 0 }
        /^[[:space:]]*```/ {
            if (!fenced) { fenced = 1; shell = $0 ~ /```sh[[:space:]]*$/; skip = marked } else { fenced = 0; skip = 0 }
            marked = 0; next
        }
        !fenced && /^<!-- not run -->[[:space:]]*$/ { marked = 1; next }
        !fenced && /^[[:space:]]*$/ { next }
        !fenced {
            marked = 0
            if ($0 ~ /^    +(bash scripts\/plexa|plexa)( |$)/)
                printf "%s\t%d\tINDENTED\n", document, NR
            next
        }
        skip || !shell { next }
        {
            line = $0
            sub(/^[[:space:]]+/, "", line)
            if (pending) { text = text " " line } else { start = NR; text = line }
            if (text ~ /\\$/) { sub(/\\$/, "", text); pending = 1; next }
            pending = 0
            if (text !~ /^(#|$)/) printf "%s\t%d\t%s\n", document, start, text
        }' "$source/$1"
}

commands=$(for document in "$@"; do extract "$document"; done)
[[ -n $commands ]] || fail "the documents quote no command line"

count=0 skipped=()
while IFS=$'\t' read -r document number text; do
    if [[ $text == INDENTED ]]; then
        echo "FAIL: $document:$number: a plexa command line in an indented block; put it in a fenced block" >&2
        failures=$((failures + 1))
        continue
    fi
    command=$text
    command=${command//bash scripts\/plexa /plexa }
    # The program a line runs: its first word after plain variable settings.
    program=$(sed -E 's/^([A-Za-z_][A-Za-z0-9_]*=[^ $()]* +)*//; s/ .*//' <<<"$command")
    if [[ $program =~ ^[A-Za-z0-9_./-]+$ ]] && ! command -v "$program" >/dev/null 2>&1; then
        skipped+=("$document:$number: $text ($program is not installed here)")
        continue
    fi
    count=$((count + 1))
    status=0
    # A line still running after nearly ten minutes has hung: before it is
    # killed, the threads of every plexa working in this checkout are written
    # down, so that the failure says where it stopped.
    (
        trap 'kill "$nap" 2>/dev/null; exit 0' TERM
        sleep 590 &
        nap=$!
        wait "$nap" && stacks "$work/checkout" >"$work/stacks" 2>&1
    ) &
    watcher=$!
    (cd "$work/checkout" && timeout 600 bash -c "$command" </dev/null >"$work/stdout" 2>"$work/stderr") ||
        status=$?
    kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null || true
    echo "$document:$number: [$status] $text"
    if [[ $status != 0 && $status != 1 ]]; then
        echo "FAIL: $document:$number: exited with $status" >&2
        sed 's/^/    /' "$work/stderr" | head -20 >&2
        if [[ $status == 124 && -s $work/stacks ]]; then
            sed 's/^/    /' "$work/stacks" | head -200 >&2
        fi
        rm -f "$work/stacks"
        failures=$((failures + 1))
    fi
done <<<"$commands"

for line in "${skipped[@]}"; do
    echo "skipped: $line"
done
if ! diff -r "$source/samples" "$work/checkout/samples" >"$work/changed"; then
    echo "FAIL: the command lines changed the samples they read:" >&2
    head -20 "$work/changed" >&2
    failures=$((failures + 1))
fi

# Outputs go into out/ (which git ignores), never beside the checkout's files.
outside=$(cd "$work/checkout" && ls -A | grep -vxE 'samples|docs|tests|out' | tr '\n' ' ')
if [[ -n $outside ]]; then
    echo "FAIL: the command lines wrote outside out/: $outside" >&2
    failures=$((failures + 1))
fi

echo "$count command lines of $* run, ${#skipped[@]} skipped, $failures failed"
((failures == 0))
