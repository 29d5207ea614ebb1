#!/usr/bin/env bash
# Runs the Slurm example docs/examples/render.sh as a plain shell script, once
# per task of an array of four, with the task variables Slurm sets and the
# installed plexa on PATH, and checks that the tasks together write every
# frame once: each task writes only frames no other task wrote, the slices
# have the sizes --chunk gives them, and a rerun after a lost frame renders
# only that frame. An array that starts at 1 covers the frames the same way.
#
# Usage: render_test.sh SOURCE_DIR PREFIX (the prefix the install test made)
set -euo pipefail
source=$1 prefix=$2
script=$source/docs/examples/render.sh

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $prefix/bin/plexa ]] || fail "no installed plexa in $prefix/bin"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$source/samples" "$work/samples"
mkdir -p "$work/home"
cd "$work"
export PATH="$prefix/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache"
unset LD_LIBRARY_PATH SLURM_ARRAY_TASK_ID SLURM_ARRAY_TASK_COUNT SLURM_ARRAY_TASK_MIN

# Outside an array the script refuses to guess its slice.
status=0
bash "$script" 2>/dev/null || status=$?
[[ $status == 2 ]] || fail "run outside an array exited with $status, not 2"

# Runs the array FIRST..FIRST+3 over frames 0-6 into out-NAME/ and checks
# what each task wrote.
run_array() {
    local name=$1 first=$2 id written before
    local -a sizes=(2 2 2 1)
    local pattern=out-$name/hello.%04d.png
    for ((id = first; id < first + 4; ++id)); do
        before=$(ls "out-$name" 2>/dev/null || true)
        SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=$first \
            bash "$script" samples/hello/hello.plxn "$pattern" 0-6 ||
            fail "task $id of $name exited with $?"
        written=$(comm -13 <(echo "$before") <(ls "out-$name") | grep -c . || true)
        [[ $written == "${sizes[id - first]}" ]] ||
            fail "task $id of $name wrote $written new frames, not ${sizes[id - first]}"
    done
    local expected
    expected=$(printf 'hello.%04d.png\n' 0 1 2 3 4 5 6)
    [[ $(ls "out-$name") == "$expected" ]] || fail "$name wrote: $(ls "out-$name")"
}

run_array zero 0
run_array one 1

# A lost frame: the same four tasks write it again and touch nothing else.
inodes=$(stat -c '%n %i' out-zero/*.png | grep -v hello.0004.png)
rm out-zero/hello.0004.png
for id in 0 1 2 3; do
    SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_COUNT=4 \
        bash "$script" samples/hello/hello.plxn out-zero/hello.%04d.png 0-6 || fail "rerun of task $id exited with $?"
done
[[ -s out-zero/hello.0004.png ]] || fail "the rerun did not write the lost frame"
[[ $(stat -c '%n %i' out-zero/*.png | grep -v hello.0004.png) == "$inodes" ]] ||
    fail "the rerun wrote frames that were there"
cmp -s out-zero/hello.0004.png out-one/hello.0004.png || fail "the rerun's frame differs from the first run's"
echo "four tasks rendered frames 0-6 once; a rerun rendered only the lost frame"
