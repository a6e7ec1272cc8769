#!/usr/bin/env bash
# Drives the real program on an X display: registers, edits, deletes and cancels, checking the exit
# code, the settings file's bytes and what the program started.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export VELORA_COMMON_APPDATA=$work/common VELORA_LOCAL_APPDATA=$work/local XDG_RUNTIME_DIR=$work/run
mkdir -p "$work/common/Velora" "$work/local" "$work/run" "$work/bin"
chmod 700 "$work/run"
settings=$work/common/Velora/ProgramData.xml

# Stand-ins for the system tools: they record what they were given.
for tool in icacls.exe hh.exe; do
  printf '#!/bin/sh\necho "$*" >> "%s/%s.log"\n' "$work" "$tool" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
export PATH=$work/bin:$PATH

failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; passes=$((passes + 1)); }

# Writes the lines given as arguments in the settings file's layout: BOM, CR LF after every line.
xml_file() {
  local out=$1; shift
  { printf '\xEF\xBB\xBF'; for line in "$@"; do printf '%s\r\n' "$line"; done; } > "$out"
}

head_lines=('<?xml version="1.0" encoding="utf-8" standalone="no"?>' '<ProgramData>' '  <LocalMachine>' '    <Software>' '      <Velora>')
tail_lines=('      </Velora>' '    </Software>' '  </LocalMachine>' '</ProgramData>')
conexion() { # name element, access type, server, folder
  local server_line="            <Nombre_del_servidor>$3</Nombre_del_servidor>"
  [ -z "$3" ] && server_line='            <Nombre_del_servidor/>'
  printf '%s\n' "          <$1>" "            <Tipo_de_acceso>$2</Tipo_de_acceso>" "$server_line" \
    '            <Protocolo>0</Protocolo>' "            <Directorio_de_datos>$4</Directorio_de_datos>" "          </$1>"
}
catalogue_file() { # output file, then connection blocks (newline-separated lines)
  local out=$1; shift
  local lines=("${head_lines[@]}" '        <Conexiones>')
  local block
  for block in "$@"; do mapfile -t -O "${#lines[@]}" lines <<< "$block"; done
  lines+=('        </Conexiones>' "${tail_lines[@]}")
  xml_file "$out" "${lines[@]}"
}

demo=$(conexion Demo 1 '' 'C:\Demo\')

# Visible windows with exactly that title, one id a line. xdotool walks the whole window tree and
# dies on an X error when a window vanishes during the walk (another dialog closing): such a walk is
# repeated, so "none" is only ever the answer of a complete walk.
visible_windows() {
  local out
  for _ in $(seq 1 20); do
    out=$(xdotool search --onlyvisible --name "^$1\$" 2> "$work/xdotool.err")
    if [ ! -s "$work/xdotool.err" ]; then printf '%s' "$out"; return 0; fi
    sleep 0.05
  done
  echo "xdotool keeps failing: $(cat "$work/xdotool.err")" >&2
  return 1
}
# Waits for a visible window with exactly that title and gives it the keyboard; prints its id.
# Keys sent afterwards queue behind the focus change, so they reach that window.
focus_window() {
  local id
  for _ in $(seq 1 200); do
    id=$(visible_windows "$1" | head -n 1)
    if [ -n "$id" ] && xdotool windowfocus --sync "$id" 2> /dev/null; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}
# Waits until no visible window has exactly that title.
window_gone() {
  local ids
  for _ in $(seq 1 100); do
    ids=$(visible_windows "$1") && [ -z "$ids" ] && return 0
    sleep 0.1
  done
  fail "window '$1' did not close"
}
# What the program printed, shown with a failure about it.
program_output() { echo "--- program output:"; tail -n 40 "$work/program.log"; echo "---"; }
# Starts the program, waits for its window and focuses it. Sets pid and wid.
start() {
  local title=$1; shift
  "$program" "$@" > "$work/program.log" 2>&1 &
  pid=$!
  wid=$(focus_window "$title")
  if [ -z "$wid" ]; then
    fail "window '$title' did not appear"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; program_output; return 1
  fi
}
# Typed at a person's pace: the accept button and the server box follow the fields when the
# program is idle between keystrokes.
keys() { xdotool key --clearmodifiers --delay 80 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 40 "$1"; }
finish() { # expected exit code, scenario name
  local rc
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"; wait "$pid" 2>/dev/null; fail "$2: the program did not end"; program_output; return
  fi
  wait "$pid"; rc=$?
  [ "$rc" -eq "$1" ] && pass "$2: exit code $rc" || { fail "$2: exit code $rc, expected $1"; program_output; }
}
same_file() { # actual, expected, scenario name
  if cmp -s "$1" "$2"; then pass "$3: settings file bytes"; else
    fail "$3: settings file differs"; diff <(od -c "$2") <(od -c "$1") | head -n 20; fi
}

# New: Enter walks name -> folder (the server box is disabled) -> accept button, which accepts.
catalogue_file "$settings" "$demo"
start 'Nueva conexión' || exit 1
# The dialog is the application's main window: a normal window with no owner, which taskbars list.
if xprop -id "$wid" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_NORMAL$' \
   && xprop -id "$wid" WM_TRANSIENT_FOR | grep -q 'not found'; then
  pass "new: a main window of its own"
else
  fail "new: window type $(xprop -id "$wid" _NET_WM_WINDOW_TYPE), $(xprop -id "$wid" WM_TRANSIENT_FOR)"
fi
keys Return ctrl+a; type_text 'Sucursal'
keys Return ctrl+a; type_text 'D:\Suc'
keys Return Return
finish 1 "new"
catalogue_file "$work/expected" "$demo" "$(conexion Sucursal 1 '' 'D:\Suc\')"
same_file "$settings" "$work/expected" "new"
[ -f "${settings%.xml}.~001~" ] && pass "new: history written" || fail "new: no history file"

# Open and edit: remote server typed with a slash is stored with a colon; the entry moves to the end.
catalogue_file "$settings" "$demo" "$(conexion Otra 1 '' 'C:\Otra\')"
start 'Abrir conexión' Demo || exit 1
keys Down Tab ctrl+a; type_text 'srv/3050'
keys Tab ctrl+a; type_text '/datos/demo'
keys Return Return
finish 2 "open and edit"
catalogue_file "$work/expected" "$(conexion Otra 1 '' 'C:\Otra\')" "$(conexion Demo 0 'srv:3050' '/datos/demo/')"
same_file "$settings" "$work/expected" "open and edit"

# Delete: Enter on the question keeps the connection (No is the default), "&Sí" deletes it.
catalogue_file "$settings" "$demo" "$(conexion Otra 1 '' 'C:\Otra\')"
cp "$settings" "$work/before"
start 'Abrir conexión' Otra || exit 1
keys alt+e
# The question carries the program's title.
focus_window Kornexa > /dev/null || fail "delete: no question"
keys Return
window_gone Kornexa
same_file "$settings" "$work/before" "delete answered No"
# Without a window manager the focus does not come back by itself when the box closes.
xdotool windowfocus --sync "$wid"
keys alt+e
focus_window Kornexa > /dev/null || fail "delete: no question the second time"
keys alt+s
finish 3 "delete"
catalogue_file "$work/expected" "$demo"
same_file "$settings" "$work/expected" "delete"

# A name that is not stored: the error box comes first, then the dialog, which Esc closes. A name
# that looks like a toolkit option is a name like any other.
catalogue_file "$settings" "$demo"
cp "$settings" "$work/before"
for nombre in Nadie -reverse; do
  start Kornexa "$nombre" || exit 1
  keys Return
  focus_window 'Nueva conexión' > /dev/null || fail "unknown name $nombre: no dialog after the error"
  keys Escape
  finish 0 "unknown name $nombre"
  same_file "$settings" "$work/before" "unknown name $nombre"
done

# Esc writes nothing; with the installation switch on, the hardening tool runs once at the end.
# xml_file takes one line per argument: the connection block is split into its lines.
mapfile -t lines < <(printf '%s\n' "${head_lines[@]}" '        <Conexiones>' "$demo" '        </Conexiones>' \
  '        <Instalaci_n>' '          <_2026_>' '            <ConexionesSeguras>1</ConexionesSeguras>' \
  '          </_2026_>' '        </Instalaci_n>' "${tail_lines[@]}")
xml_file "$settings" "${lines[@]}"
cp "$settings" "$work/before"
rm -f "$work/icacls.exe.log" "$work/hh.exe.log"
start 'Abrir conexión' Demo || exit 1
keys F1
type_text 'xyz'
keys Escape
finish 0 "escape"
same_file "$settings" "$work/before" "escape"
expected_icacls='C:\ProgramData\Velora\ProgramData.xml /inheritance:r /remove:g *S-1-1-0 /remove:g *S-1-5-32-545 /grant:r *S-1-5-32-544:F /grant:r *S-1-5-32-545:RX'
if [ -f "$work/icacls.exe.log" ] && [ "$(cat "$work/icacls.exe.log")" = "$expected_icacls" ]; then
  pass "escape: hardening ran once with its parameters"
else
  fail "escape: hardening log: $(cat "$work/icacls.exe.log" 2>/dev/null)"
fi
help_file="$(dirname "$program")/Velora.chm"
# The viewer is not waited for: give its stand-in time to write.
for _ in $(seq 1 50); do [ -s "$work/hh.exe.log" ] && break; sleep 0.1; done
if [ -f "$work/hh.exe.log" ] && [ "$(cat "$work/hh.exe.log")" = "-mapid 150 ms-its:$help_file" ]; then
  pass "F1: help viewer started on the access type's topic"
else
  fail "F1: help log: $(cat "$work/hh.exe.log" 2>/dev/null)"
fi

# A settings read that fails as the dialog closes (the lock file beside the settings file turned
# into a folder, so the lock cannot be taken) is shown in the standard error box, by Esc and by
# "Cancelar" alike, and the exit code stays 0.
catalogue_file "$settings" "$demo"
for way in Escape Cancelar; do
  start 'Abrir conexión' Demo || exit 1
  lock=$(find "$(dirname "$settings")" -maxdepth 1 -name '*.lock' | head -n 1)
  if [ -z "$lock" ]; then fail "close-time error ($way): no lock file"; kill "$pid"; continue; fi
  rm -f "$lock" && mkdir "$lock"
  if [ "$way" = Escape ]; then
    keys Escape
  else
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 369)) $((Y + 47)) click 1
  fi
  if focus_window Kornexa > /dev/null; then
    pass "close-time error ($way): error box shown"
    keys Return
  else
    fail "close-time error ($way): no error box"
  fi
  finish 0 "close-time error ($way)"
  rmdir "$lock" || fail "close-time error ($way): the lock folder holds $(ls -A "$lock" | tr '\n' ' ')"
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
