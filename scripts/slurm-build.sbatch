#!/usr/bin/env bash
# Builds one share of a batch of cube specifiers as one task of a Slurm job array; the
# tasks together build every INI once, with no coordinator.
#
#   sbatch --array=0-3 scripts/slurm-build.sbatch A.ini B.ini ...
#   sbatch --array=0-3 scripts/slurm-build.sbatch --list inis.txt   (one INI a line)
#
# Every task runs "panomix build --shard auto" over the whole list, which takes the task's
# share K/N from SLURM_ARRAY_TASK_ID (counted from the array's first index) and
# SLURM_ARRAY_TASK_COUNT, so the list must be the same for every task. The INIs of one
# folder go to one task, so that no two tasks write one panomix.log. The program is
# $PANOMIX if set (sbatch passes the environment on), else "panomix" from the PATH; it
# uses the task's CPUs (--cpus-per-task) as workers when given, else every core.
#SBATCH --job-name=panomix-build
#SBATCH --output=panomix-build-%A_%a.out
set -euo pipefail

if [[ -z "${SLURM_ARRAY_TASK_ID:-}" || -z "${SLURM_ARRAY_TASK_COUNT:-}" ]]; then
  cat >&2 <<USAGE
slurm-build: this script is one task of a Slurm job array and runs only under Slurm.
Submit it as a job array, one task per share of the batch:
  sbatch --array=0-3 $0 A.ini B.ini ...
  sbatch --array=0-3 $0 --list inis.txt
To build the same batch on this machine alone: panomix build A.ini B.ini ...
USAGE
  exit 2
fi
panomix=${PANOMIX:-panomix}

inis=()
while [[ $# -gt 0 ]]; do
  if [[ "$1" == "--list" ]]; then
    [[ $# -ge 2 ]] || { echo "slurm-build: --list needs a file of INI paths" >&2; exit 2; }
    while IFS= read -r line || [[ -n "$line" ]]; do
      [[ -n "${line// /}" ]] && inis+=("$line")
    done <"$2"
    shift 2
  else
    inis+=("$1")
    shift
  fi
done
[[ ${#inis[@]} -gt 0 ]] || { echo "slurm-build: no INI file given" >&2; exit 2; }

jobs=()
[[ -n "${SLURM_CPUS_PER_TASK:-}" ]] && jobs=(-j "$SLURM_CPUS_PER_TASK")
# The program finds its task number and the task count in the job array's own variables.
exec "$panomix" build "${jobs[@]}" --shard auto "${inis[@]}"
