#!/usr/bin/env bash
# A small network of namespaces on one bridge, announcers started in it, and one command run from
# the client's side of it. Nothing leaves the machine; everything is gone when the script ends.
#
#   netlab.sh SCENARIO COMMAND [ARGS...]
#
# SCENARIO is a comma-separated list of what runs:
#   wsdd      hosts alfa and beta announce themselves with wsdd in workgroup OFICINA
#   avahi     hosts gamma and delta announce themselves with avahi-daemon (_workstation._tcp)
#   samba     host epsilon runs smbd and nmbd with Debian's default smb.conf
#   alfa-mdns host alfa also announces itself with avahi-daemon
#   hostile-MODE  host hostil answers WS-Discovery with hostile_wsd.py MODE
#   desktop   the client runs a D-Bus system bus of its own and avahi-daemon on it
#   (empty: host alfa is there, nobody answers)
# COMMAND runs in the client namespace (host name "cliente") with DBUS_SYSTEM_BUS_ADDRESS set to
# the client's bus. The script exits with COMMAND's exit code, or 77 when namespaces, root or a
# needed program are missing.
set -u
scenario=$1; shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() { echo "netlab: $*" >&2; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root"
for p in unshare nsenter ip; do command -v $p >/dev/null || skip "$p missing"; done
unshare -n -m -u -p -f --mount-proc true 2>/dev/null || skip "cannot make namespaces"
has() { [[ ",$scenario," == *",$1,"* ]]; }
has wsdd && { command -v wsdd >/dev/null || skip "wsdd missing"; }
{ has avahi || has alfa-mdns || has desktop; } && { command -v avahi-daemon >/dev/null || skip "avahi-daemon missing"; }
has desktop && { command -v dbus-daemon >/dev/null || skip "dbus-daemon missing"; }
has samba && { command -v smbd >/dev/null && command -v nmbd >/dev/null || skip "samba missing"; }

work=$(mktemp -d /tmp/kornexa-netlab.XXXXXX)
holders=()
cleanup() {
  # Each namespace's first process is its pid namespace's init: ending it ends all inside.
  for h in "${holders[@]}"; do kill -KILL "$h" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A host: network, mount, host-name and pid namespaces held by a sleeping first process, with
# private /run and Samba folders so no daemon here meets the machine's own.
declare -A pidof
new_host() {
  local name=$1
  unshare -n -m -u -p -f --mount-proc --propagation private sleep infinity 2>/dev/null &
  local holder=$!
  local pid=""
  for _ in $(seq 100); do
    pid=$(pgrep -P "$holder" -x sleep | head -1)
    [ -n "$pid" ] && break
    sleep 0.02
  done
  [ -n "$pid" ] || { echo "netlab: namespace for $name did not start" >&2; exit 1; }
  pidof[$name]=$pid
  holders+=("$pid")
  in_host "$name" sh -c "hostname $name; ip link set lo up; \
    sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1; \
    for d in /run /var/lib/samba /var/cache/samba /var/log/samba; do mount -t tmpfs tmpfs \$d 2>/dev/null; done; \
    mkdir -p /run/samba /var/lib/samba/private /run/avahi-daemon /run/dbus"
}
in_host() { local name=$1; shift; nsenter -t "${pidof[$name]}" -n -m -u -p "$@"; }
# Network settings only, with the machine's process list, so that other namespaces are found by pid.
in_net() { local name=$1; shift; nsenter -t "${pidof[$name]}" -n "$@"; }

# The client: the bridge every host hangs on.
new_host cliente
in_host cliente sh -c "ip link add br0 type bridge mcast_snooping 0 && ip addr add 10.23.0.1/24 dev br0 && ip link set br0 up"
attach() {
  local name=$1
  case $name in alfa) n=11;; beta) n=12;; gamma) n=13;; delta) n=14;; epsilon) n=15;; hostil) n=16;; esac
  in_net cliente ip link add "v$name" type veth peer name eth0 netns "${pidof[$name]}"
  in_net cliente ip link set "v$name" master br0 up
  in_net "$name" sh -c "ip addr add 10.23.0.$n/24 dev eth0 && ip link set eth0 up"
}
# Only the hosts the scenario uses; a silent network still has one host on the link.
hosts=(alfa)
{ has wsdd || has alfa-mdns; } && hosts+=(beta)
has avahi && hosts+=(gamma delta)
has samba && hosts+=(epsilon)
[[ "$scenario" == *hostile-* ]] && hosts+=(hostil)
for h in "${hosts[@]}"; do new_host $h; attach $h; done

avahi_conf() {   # FILE DBUS(yes/no) WORKSTATION(yes/no) INTERFACE
  cat > "$1" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=$4
enable-dbus=$2
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=$3
publish-hinfo=no
[reflector]
[rlimits]
CONF
}
start_avahi() {   # HOST DBUS WORKSTATION INTERFACE
  avahi_conf "$work/avahi-$1.conf" "$2" "$3" "$4"
  in_host "$1" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus" \
    avahi-daemon -f "$work/avahi-$1.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
    >"$work/avahi-$1.log" 2>&1 &
  waits+=("grep -q 'Server startup complete' $work/avahi-$1.log")
}
waits=()

if has desktop; then
  cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  in_host cliente dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
  for _ in $(seq 100); do [ -S "$work/bus" ] && break; sleep 0.02; done
  start_avahi cliente yes no br0
fi
if has wsdd; then
  for h in alfa beta; do
    in_host $h wsdd -i eth0 -4 -w OFICINA -s >"$work/wsdd-$h.log" 2>&1 &
    waits+=("in_host $h ss -Hltn 'sport = :5357' | grep -q LISTEN")
  done
fi
if has avahi; then
  start_avahi gamma no yes eth0
  start_avahi delta no yes eth0
fi
has alfa-mdns && start_avahi alfa no yes eth0
if has samba; then
  in_host epsilon smbd --foreground --no-process-group --debug-stdout -d0 >"$work/smbd.log" 2>&1 &
  in_host epsilon nmbd --foreground --no-process-group --debug-stdout -d0 >"$work/nmbd.log" 2>&1 &
  waits+=("in_host epsilon ss -Hltn 'sport = :445' | grep -q LISTEN")
  waits+=("in_host epsilon ss -Hlun 'sport = :137' | grep -q 137")
fi
for mode in $(tr ',' '\n' <<<"$scenario" | sed -n 's/^hostile-//p'); do
  in_host hostil python3 "$here/hostile_wsd.py" "$mode" 10.23.0.16 >"$work/hostile.log" 2>&1 &
  waits+=("grep -q ready $work/hostile.log")
done

for w in "${waits[@]}"; do
  ok=0
  for _ in $(seq 250); do eval "$w" && { ok=1; break; }; sleep 0.02; done
  [ $ok -eq 1 ] || { echo "netlab: not ready: $w" >&2; tail -n 5 "$work"/*.log >&2; exit 1; }
done

in_host cliente env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus" "$@"
rc=$?
[ -n "${NETLAB_LOGS:-}" ] && tail -n 20 "$work"/*.log >&2
exit $rc
