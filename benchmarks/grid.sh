#!/usr/bin/env bash
# The data grid window on 100,000 rows of an embedded database, opened and taken to its last row
# with Ctrl+End, against a bare QTableView over a QStandardItemModel holding the same rows: each a
# whole process, one run, under a virtual X display. The grid's run also types ahead over those rows
# and prints its worst key's time and which key it was.
set -euo pipefail
bench="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/kornexa-grid-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
"$bench" prepare "$work/grid.fdb"

run() {
  local start end
  start=$(date +%s%N)
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" env QT_QPA_PLATFORM=xcb "$bench" "$1" "$work/grid.fdb"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
bare_ms=$(run bare | tail -1)
grid_out=$(run grid)
grid_ms=$(echo "$grid_out" | tail -1)
echo "$grid_out" | head -n -1
echo "grid window on 100,000 rows, open and Ctrl+End, whole process (ms)"
printf '%-28s %8s\n' "kit grid over the dataset" "$grid_ms" "bare QTableView" "$bare_ms"
awk -v g="$grid_ms" -v b="$bare_ms" 'BEGIN { printf "grid / bare: %.2f (target <= 1.5)\n", g / b }'
