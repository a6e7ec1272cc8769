#!/usr/bin/env bash
# The real program's start. Without a display it says so in one Spanish line on standard error and
# ends with exit code 0, having changed nothing, whichever platform Qt would have tried; on a
# display its window carries the package's icon. Run under xvfb-run.
# Usage: check_program_start.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/common" "$work/local" "$work/run" "$work/cwd"
chmod 700 "$work/run"
export VELORA_COMMON_APPDATA=$work/common VELORA_LOCAL_APPDATA=$work/local XDG_RUNTIME_DIR=$work/run

# A display number nobody serves.
free_display=99
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
  free_display=$((free_display + 1))
done

no_display() { # case name, then environment assignments for the program
  local name=$1; shift
  local status
  (cd "$work/cwd" && ulimit -c unlimited && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
     -u XDG_SESSION_TYPE "$@" "$program") > "$work/out" 2> "$work/err"
  status=$?
  local lines
  lines=$(wc -l < "$work/err")
  if [ "$status" -ne 0 ]; then
    fail "$name: exit code $status; standard error: $(cat "$work/err")"
  elif [ "$lines" -ne 1 ] || ! grep -q 'pantalla' "$work/err"; then
    fail "$name: standard error is not one line about the display: $(cat "$work/err")"
  elif [ -s "$work/out" ]; then
    fail "$name: wrote on standard output: $(cat "$work/out")"
  elif [ -n "$(find "$work/cwd" "$work/common" "$work/local" -mindepth 1)" ]; then
    fail "$name: left files behind (a core?): $(find "$work/cwd" "$work/common" "$work/local" -mindepth 1)"
  else
    pass "$name: $(cat "$work/err")"
  fi
}
no_display "DISPLAY unset"
no_display "DISPLAY of no server" DISPLAY=":$free_display"
no_display "Wayland session without a compositor" XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-kornexa-none
no_display "QT_QPA_PLATFORM=xcb" QT_QPA_PLATFORM=xcb DISPLAY=":$free_display"

# On the display: the window's icon is set (Qt sets _NET_WM_ICON only for a window with an icon),
# at the sizes the package's icon is drawn in.
QT_QPA_PLATFORM=xcb "$program" > "$work/program.log" 2>&1 &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Nueva conexión$' | head -n 1)
if [ -z "$wid" ]; then
  fail "the dialog did not appear: $(cat "$work/program.log")"
else
  icon=$(xprop -id "$wid" _NET_WM_ICON)
  if grep -q 'not found' <<< "$icon"; then
    fail "the window has no icon"
  else
    for size in 16 32 64; do
      grep -q "Icon ($size x $size)" <<< "$icon" || fail "the window's icon lacks the size $size"
    done
    pass "the window's icon: $(grep -o 'Icon ([0-9]* x [0-9]*)' <<< "$icon" | tr '\n' ' ')"
  fi
  xdotool windowfocus --sync "$wid" key Escape
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "Esc ended the dialog with $status"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "program start checks passed"
