#!/bin/bash
# Renders a project's frames as a Slurm job array: each task renders its own
# contiguous slice, and together the tasks render every frame once.
#
#   sbatch --array=0-3 docs/examples/render.sh [PROJECT [PATTERN [FRAMES]]]
#
# PROJECT defaults to samples/hello/hello.plxn, PATTERN to out/hello.%04d.png
# (both relative to the folder sbatch was run from), FRAMES (A-B or A-B:K) to
# the project's play range. The array is any contiguous range of task IDs
# (0-3, 1-8, ...); the number of tasks comes from Slurm, so --array=0-7 needs
# no other change. Frames that exist already are left as they are, so after a
# failure (a node lost, a time limit) the same command renders only what is
# missing.
#
# Uses the plexa found on PATH: install it first (cmake --install build
# --prefix PREFIX, then put PREFIX/bin on PATH).
#SBATCH --job-name=plexa-render
#SBATCH --cpus-per-task=4
set -euo pipefail

project=${1:-samples/hello/hello.plxn}
pattern=${2:-out/hello.%04d.png}
frames=${3:-}

if [[ -z ${SLURM_ARRAY_TASK_ID:-} || -z ${SLURM_ARRAY_TASK_COUNT:-} ]]; then
    echo "render.sh: not a task of a job array; submit it with sbatch --array=0-3" >&2
    exit 2
fi
# This task's slice: its place in the array, counted from the array's first ID.
task=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))

arguments=(render "$project" -o "$pattern"
    --chunk "$task/$SLURM_ARRAY_TASK_COUNT" --skip-existing --quiet)
if [[ -n $frames ]]; then
    arguments+=(--frames "$frames")
fi
mkdir -p "$(dirname "$pattern")"
exec plexa "${arguments[@]}"
