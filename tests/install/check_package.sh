#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks what an installation gets from it:
# the files and where they land, the command on the PATH reaching the program beside its resource
# library, a valid desktop entry whose command and icon are in the package, the folder script, and
# a dependency on the package of every library the program links or opens.
# Usage: check_package.sh CPACK CPACK-CONFIG
set -euo pipefail
cpack=$1
config=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# in_list WORD LINES: whether one of the lines is WORD (a here-string, not a pipe: grep -q stops
# reading early, and the writer's broken pipe would count as a failure under pipefail).
in_list() { grep -qxF -- "$1" <<< "$2"; }

# gzip keeps the test quick; the package's content does not depend on the compression.
if ! "$cpack" --config "$config" -G DEB -B "$tmp/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip > "$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack did not build the package" >&2
  exit 1
fi
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$tmp/control"

# Exactly these files; nothing of the build or the tests.
expected=(
  usr/bin/kornexa
  usr/bin/kornexa-admin
  usr/lib/kornexa/Kornexa
  usr/lib/kornexa/kornexa-admin
  usr/share/bash-completion/completions/kornexa-admin
  usr/share/man/man1/kornexa-admin.1.gz
  usr/share/man/es/man1/kornexa-admin.1.gz
  usr/share/man/man1/kornexa.1.gz
  usr/share/man/es/man1/kornexa.1.gz
  usr/share/doc/kornexa/copyright
  usr/share/doc/kornexa/changelog.gz
  usr/lib/kornexa/VlrRes.rcc
  usr/lib/kornexa/plugins/libkornexa_wsd.so
  usr/lib/kornexa/Velora.chm
  usr/share/applications/kornexa.desktop
  usr/share/icons/hicolor/scalable/apps/kornexa.svg
)
shipped=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
for f in "${expected[@]}"; do
  in_list "$f" "$shipped" || fail "missing from the package: $f"
done
while IFS= read -r f; do
  in_list "$f" "$(printf '%s\n' "${expected[@]}")" || fail "unexpected file in the package: $f"
done <<< "$shipped"

# The command is a relative link to the program, and the program's folder holds the resource
# library it loads from there.
link="$root/usr/bin/kornexa"
if [ -L "$link" ]; then
  target=$(readlink -f "$link")
  [ "$target" = "$root/usr/lib/kornexa/Kornexa" ] || fail "usr/bin/kornexa leads to $target, not the program"
  [ -x "$target" ] || fail "the program is not executable"
  [ -s "$(dirname "$target")/VlrRes.rcc" ] || fail "no resource library beside the program the command starts"
  case $(readlink "$link") in /*) fail "usr/bin/kornexa is an absolute link: $(readlink "$link")";; esac
else
  fail "usr/bin/kornexa is not a symbolic link"
fi

# The command-line companion: its command is a relative link to it, and it answers.
admin_link="$root/usr/bin/kornexa-admin"
if [ -L "$admin_link" ]; then
  [ "$(readlink -f "$admin_link")" = "$root/usr/lib/kornexa/kornexa-admin" ] || fail "usr/bin/kornexa-admin leads elsewhere"
  case $(readlink "$admin_link") in /*) fail "usr/bin/kornexa-admin is an absolute link";; esac
  "$admin_link" --version > /dev/null || fail "kornexa-admin --version fails"
else
  fail "usr/bin/kornexa-admin is not a symbolic link"
fi

# The desktop entry validates, its command is the one the package puts on the PATH and its icon is
# the one the package installs.
entry="$root/usr/share/applications/kornexa.desktop"
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
  exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -e "$root/usr/bin/$exec_cmd" ] || fail "the entry starts '$exec_cmd', which the package does not put in /usr/bin"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" > /dev/null || fail "no icon '$icon' in the package"
  grep -q '^Name=.*Velora' "$entry" || fail "the entry's name does not say Velora"
fi

# The folder script (it creates the settings folder's group and the folder) runs at configure time.
postinst="$tmp/control/postinst"
if [ -x "$postinst" ]; then
  sh -n "$postinst" || fail "postinst does not parse"
else
  fail "the package has no executable postinst"
fi

# Dependencies: the package of every library the program links or opens at run time by name (the
# network walk opens libsmbclient with dlopen), and Qt's platform plugin, which Qt loads unlinked.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
dep_names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
for pkg in qt6-qpa-plugins passwd; do
  in_list "$pkg" "$dep_names" || fail "Depends lacks $pkg"
done
program="$root/usr/lib/kornexa/Kornexa"
sonames=$({ objdump -p "$program" | awk '/NEEDED/ {print $2}'
            strings -a "$program"; } | grep -E '^lib[A-Za-z0-9_+.-]*\.so(\.[0-9]+)+$' | sort -u)
in_list libQt6Widgets.so.6 "$sonames" || fail "the program does not link Qt Widgets?"
in_list libsmbclient.so.0 "$sonames" || fail "the program does not open libsmbclient?"
cache=$(ldconfig -p)
for soname in $sonames; do
  # This machine's architecture first, then any.
  path=$(awk -v s="$soname" '$1 == s && /x86-64/ && !p {p = $NF} END {print p}' <<< "$cache")
  [ -n "$path" ] || path=$(awk -v s="$soname" '$1 == s && !p {p = $NF} END {print p}' <<< "$cache")
  if [ -z "$path" ]; then
    fail "$soname is not installed on this machine"
    continue
  fi
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || true)
  owner=${owner%%:*}
  if [ -z "$owner" ]; then
    fail "no Debian package owns $path ($soname)"
  elif ! in_list "$owner" "$dep_names"; then
    fail "the program uses $soname from $owner, which Depends does not name"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
