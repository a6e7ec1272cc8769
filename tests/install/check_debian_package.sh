#!/usr/bin/env bash
# Builds the Debian package the way the README tells (an optimised build without the tests, then
# cpack) and checks what Debian asks of it: lintian without errors or warnings, the machine-readable
# copyright file and the native package's changelog in /usr/share/doc/kornexa, both programs built
# with the distribution's hardening, and manual pages for both commands, in English and Spanish,
# that man formats without warnings.
# Usage: check_debian_package.sh SOURCE-DIR BUILD-DIR
# BUILD-DIR is kept between runs, so a later run rebuilds only what changed.
set -euo pipefail
source_dir=$1
build=$2

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! { cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORNEXA_BUILD_TESTS=OFF \
       && cmake --build "$build" && (cd "$build" && rm -f ./*.deb && cpack); } > "$tmp/build.log" 2>&1; then
  tail -n 40 "$tmp/build.log" >&2
  echo "FAIL: the package did not build as the README says" >&2
  exit 1
fi
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# lintian: every tag of error or warning level fails (informational and pedantic ones are shown).
lintian_status=0
lintian --fail-on error,warning --info --display-info "$deb" > "$tmp/lintian.log" 2>&1 || lintian_status=$?
grep -E '^[EWIPX]: ' "$tmp/lintian.log" | sort -u || true
if grep -qE '^[EW]: ' "$tmp/lintian.log"; then
  fail "lintian reports $(grep -cE '^E: ' "$tmp/lintian.log") error(s) and $(grep -cE '^W: ' "$tmp/lintian.log") warning(s)"
elif [ "$lintian_status" -ne 0 ]; then
  cat "$tmp/lintian.log" >&2
  fail "lintian did not run (status $lintian_status)"
fi

root=$tmp/root
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
doc=$root/usr/share/doc/kornexa

# The copyright file is machine-readable: its header, and a licence paragraph for every licence
# a files paragraph names.
copyright=$doc/copyright
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright does not start with the machine-readable format's header"
  grep -q '^Files: \*$' "$copyright" || fail "copyright has no paragraph for every file (Files: *)"
  named=$(sed -n '/^Files:/,/^$/s/^License: //p' "$copyright" | tr ' ' '\n' | grep -vx 'or\|and' | sort -u)
  for licence in $named; do
    grep -qx "License: $licence" "$copyright" || fail "copyright names the licence $licence without its text"
  done
else
  fail "no /usr/share/doc/kornexa/copyright"
fi

# The changelog of a native package: changelog.gz, in Debian's format, its newest entry this
# package's version.
changelog=$doc/changelog.gz
if [ -f "$changelog" ]; then
  gzip -t "$changelog" || fail "changelog.gz is not gzip"
  gzip -dc "$changelog" > "$tmp/changelog"
  parsed=$(dpkg-parsechangelog -l "$tmp/changelog" 2>&1) || fail "dpkg-parsechangelog rejects the changelog: $parsed"
  [ "$(sed -n 's/^Source: //p' <<< "$parsed")" = kornexa ] || fail "the changelog is not kornexa's"
  [ "$(sed -n 's/^Version: //p' <<< "$parsed")" = "$version" ] \
    || fail "the changelog's newest version is not the package's $version"
else
  fail "no /usr/share/doc/kornexa/changelog.gz"
fi
[ -e "$doc/changelog.Debian.gz" ] && fail "a native package has changelog.gz, not changelog.Debian.gz"

# Hardening: what this distribution's dpkg-buildflags turns on, and the position-independent
# executable. Features newer than this dpkg are not asked for.
features=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --query-features hardening | sed -n 's/^Feature: //p')
skip=()
grep -qx cfprotection <<< "$features" || skip+=(--nocfprotection)
for program in Kornexa kornexa-admin; do
  file=$root/usr/lib/kornexa/$program
  if [ -f "$file" ]; then
    hardening-check "${skip[@]}" "$file" || fail "$program lacks hardening"
  else
    fail "no usr/lib/kornexa/$program"
  fi
done

# Manual pages: both commands, the default section in English and the Spanish one, formatted
# without warnings.
for page in kornexa kornexa-admin; do
  for folder in usr/share/man/man1 usr/share/man/es/man1; do
    file=$root/$folder/$page.1.gz
    if [ ! -f "$file" ]; then
      fail "no $folder/$page.1.gz"
      continue
    fi
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 > "$tmp/page.txt") || fail "man fails on $folder/$page.1.gz"
    [ -z "$warnings" ] || fail "$folder/$page.1.gz formats with warnings: $warnings"
    grep -q "^ *$page " "$tmp/page.txt" || fail "$folder/$page.1.gz does not show $page"
  done
  # The Spanish page is the Spanish one.
  LC_ALL=C.UTF-8 man -l "$root/usr/share/man/es/man1/$page.1.gz" 2>/dev/null | grep -q '^SINOPSIS' \
    || fail "usr/share/man/es/man1/$page.1.gz has no SINOPSIS"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Debian package checks passed"
