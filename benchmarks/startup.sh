#!/usr/bin/env bash
# Whole-process start-up on an X display: the program with a 2,000-connection settings file against
# a bare Qt dialog of the same widgets, each started, sent Esc as soon as its window is mapped, and
# timed until it has ended. The probe sees the map as the X server reports it, so neither figure
# carries polling. Runs alternate so both see the same machine.
# Usage (under xvfb-run, with -noreset: a server that resets between clients refuses some):
#   startup.sh PROGRAM BARE_DIALOG PROBE CATALOGUE_WRITER [ROUNDS] [empty]
# With "empty" the store holds no connection at all (no settings file).
set -euo pipefail
program=$1 bare=$2 probe=$3 writer=$4 rounds=${5:-15} store=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELORA_COMMON_APPDATA=$work/common VELORA_LOCAL_APPDATA=$work/local XDG_RUNTIME_DIR=$work/run
mkdir -p "$work/common" "$work/local" "$work/run"
chmod 700 "$work/run"
connections=0
if [ "$store" != empty ]; then
  "$writer" --write-catalogue
  connections=$(grep -c '<Tipo_de_acceso>' "$work/common/Velora/ProgramData.xml")
fi

# "MAP END": milliseconds from the start to the window's map and to the process's end.
run_once() {
  if ! "$probe" 'Nueva conexión' "$1" 2>>"$work/stderr"; then
    echo "no window from $1:" >&2
    cat "$work/stderr" >&2
    return 1
  fi
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

program_runs=() bare_runs=()
for _ in $(seq 1 "$rounds"); do
  program_runs+=("$(run_once "$program")") || exit 1
  bare_runs+=("$(run_once "$bare")") || exit 1
done
column() { printf '%s\n' "${@:2}" | awk -v c="$1" '{print $c}' | median; }
p_map=$(column 1 "${program_runs[@]}") p=$(column 2 "${program_runs[@]}")
b_map=$(column 1 "${bare_runs[@]}") b=$(column 2 "${bare_runs[@]}")
# Each round's program and bare dialog ran one after the other: the median of their ratios is not
# moved by the machine speeding up or slowing down between rounds.
paired=$(for i in "${!program_runs[@]}"; do
  read -r _ pe <<<"${program_runs[$i]}"
  read -r _ be <<<"${bare_runs[$i]}"
  awk -v p="$pe" -v b="$be" 'BEGIN { printf "%.4f\n", p / b }'
done | median)
echo
echo "start-up, whole process, median of $rounds runs each ($connections stored connections)"
printf '%-30s %9s %9s\n' "ms" "window" "Esc, end" "program" "$p_map" "$p" "bare Qt dialog" "$b_map" "$b"
awk -v pm="$p_map" -v bm="$b_map" -v p="$p" -v b="$b" -v r="$paired" \
  'BEGIN { printf "ratio %.2f (window shown %.2f); median of the per-round ratios %.2f\n", p / b, pm / bm, r }'
# For a caller that sets figures side by side.
echo "medians $p $b $paired"
