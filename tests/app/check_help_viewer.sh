#!/usr/bin/env bash
# F1 with the real help viewer (xchm), for a user whose home has no configuration folder yet: the
# second request closes the first viewer, which ends without an error box, and leaves one viewer
# on the second topic. Run under xvfb-run.
# Usage: check_help_viewer.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  pkill -P $$ 2>/dev/null
  # The viewers are the program's children, not ours: end those started on this display.
  for viewer in $(pgrep -x xchm); do
    tr '\0' '\n' < "/proc/$viewer/environ" 2>/dev/null | grep -qx "HOME=$work/home" && kill "$viewer"
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/common" "$work/local" "$work/run" "$work/home"
chmod 700 "$work/run"
export VELORA_COMMON_APPDATA=$work/common VELORA_LOCAL_APPDATA=$work/local XDG_RUNTIME_DIR=$work/run
export HOME=$work/home QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME

# xdotool matches one pattern per search: by title here, by class through xprop.
viewers() {
  for window in $(xdotool search --onlyvisible --name ': Kornexa$' 2>/dev/null); do
    xprop -id "$window" WM_CLASS 2>/dev/null | grep -q '"xchm"' && echo "$window"
  done
}
error_boxes() { xdotool search --onlyvisible --name '^Xchm Error' 2>/dev/null; }
# Waits until the number of viewer windows is $1 and the newest one has settled.
wait_viewers() {
  for _ in $(seq 1 100); do
    [ "$(viewers | wc -l)" -eq "$1" ] && { sleep 1; return 0; }
    sleep 0.1
  done
  return 1
}

"$program" > "$work/program.log" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Nueva conexión$' | head -n 1)
[ -n "$wid" ] || { fail "the dialog did not appear: $(cat "$work/program.log")"; exit 1; }
# The name box: one Tab from the access type.
xdotool windowfocus --sync "$wid" key --clearmodifiers --delay 80 Tab F1
wait_viewers 1 || fail "F1 opened no viewer"
# Viewers are told apart by process: a new viewer's window may get the id the closed one had.
viewer_pids() { for window in $(viewers); do xdotool getwindowpid "$window" 2>/dev/null; done; }
first=$(viewer_pids)
# Without a window manager a viewer that maps late can take the focus back from the dialog, and the
# key then goes to the viewer: a press that started no new viewer is given again.
our_viewer_pids() {
  for viewer in $(pgrep -x xchm); do
    tr '\0' '\n' < "/proc/$viewer/environ" 2>/dev/null | grep -qx "HOME=$work/home" && echo "$viewer"
  done
}
before=$(our_viewer_pids)
for _ in 1 2 3 4 5; do
  xdotool windowfocus --sync "$wid" key --clearmodifiers F1
  for _ in $(seq 1 30); do
    [ -n "$(our_viewer_pids | grep -vxF "$before")" ] && break 2
    sleep 0.1
  done
done
# The first viewer closes while the second starts.
for _ in $(seq 1 100); do
  [ "$(viewer_pids | grep -vx "$first" | wc -l)" -ge 1 ] && ! viewer_pids | grep -qx "$first" && break
  sleep 0.1
done
sleep 2
if [ -n "$(error_boxes)" ]; then
  fail "an error box of the viewer is open: $(for w in $(error_boxes); do xdotool getwindowname "$w"; done)"
else
  pass "no error box of the viewer"
fi
count=$(viewers | wc -l)
if [ "$count" -eq 1 ] && ! viewer_pids | grep -qx "$first"; then
  pass "the second F1 replaced the first viewer"
else
  fail "$count viewer window(s) after the second F1 (the first viewer still open: $(viewer_pids | grep -cx "$first"))"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "help viewer checks passed"
