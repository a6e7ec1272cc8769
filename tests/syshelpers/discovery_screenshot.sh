#!/usr/bin/env bash
# Shows the connection dialog in the namespace network with every announcer running, opens its
# server list once the walk has filled it and saves the screen:
#   discovery_screenshot.sh PROGRAM SCREEN_GRAB OUT.png
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$1 grab=$2 out=$3
exec "$here/netlab.sh" wsdd,avahi,samba,alfa-mdns,desktop \
  xvfb-run -a -s "-screen 0 640x400x24 -dpi 96" bash -c '
    set -u
    work=$(mktemp -d)
    export VELORA_COMMON_APPDATA=$work/common VELORA_LOCAL_APPDATA=$work/local XDG_RUNTIME_DIR=$work/run
    mkdir -p "$work/common/Velora" "$work/local" "$work/run"; chmod 700 "$work/run"
    QT_QPA_PLATFORM=xcb "$1" & pid=$!
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "^Nueva conexión\$" | head -n 1)
    xdotool windowfocus --sync "$id"
    xdotool key --delay 100 Down
    sleep 4
    # The server box'"'"'s arrow.
    xdotool mousemove --window "$id" 308 74 click 1
    sleep 1
    QT_QPA_PLATFORM=xcb "$2" "$3"
    kill $pid; rm -rf "$work"' _ "$program" "$grab" "$out"
