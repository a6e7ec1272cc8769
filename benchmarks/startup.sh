#!/usr/bin/env bash
# Whole-process start-up on an X display: the program with a 2,000-connection settings file against
# a bare Qt dialog of the same widgets, each started, closed with Esc as soon as its window shows,
# and timed until it has ended. Runs alternate so both see the same machine.
# Usage (under xvfb-run, with -noreset: a server that resets between clients refuses some):
#   startup.sh PROGRAM BARE_DIALOG CATALOGUE_WRITER [ROUNDS] [empty]
# With "empty" the store holds no connection at all (no settings file).
set -euo pipefail
program=$1 bare=$2 writer=$3 rounds=${4:-15} store=${5:-}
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

# Milliseconds from start to exit of a program closed with Esc once its window is visible.
run_once() {
  local start end pid id
  start=$(date +%s%N)
  "$@" >/dev/null 2>>"$work/stderr" &
  pid=$!
  # Polled briefly: xdotool's own wait looks only twice a second.
  id=
  for _ in $(seq 1 4000); do
    id=$(xdotool search --onlyvisible --name '^Nueva conexión$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  if [ -z "$id" ]; then
    echo "no window from $1 (run ${#program_times[@]}):" >&2
    cat "$work/stderr" >&2
    return 1
  fi
  xdotool windowfocus --sync "$id" key Escape 2>/dev/null || kill "$pid"
  wait "$pid" || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

program_times=() bare_times=()
for _ in $(seq 1 "$rounds"); do
  program_times+=("$(run_once "$program")") || exit 1
  bare_times+=("$(run_once "$bare")") || exit 1
done
p=$(printf '%s\n' "${program_times[@]}" | median)
b=$(printf '%s\n' "${bare_times[@]}" | median)
echo
echo "start-up to exit with Esc, whole process, median of $rounds runs each ($connections stored connections)"
printf '%-30s %6s ms\n' "program" "$p" "bare Qt dialog" "$b"
awk -v p="$p" -v b="$b" 'BEGIN { printf "ratio %.2f\n", p / b }'
# For a caller that sets figures side by side.
echo "medians $p $b"
