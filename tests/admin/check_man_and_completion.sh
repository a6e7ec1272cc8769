#!/usr/bin/env bash
# The manual page and the bash completion against the program itself: every command its help lists
# is documented and completed, the page formats without warnings, and connection names complete
# from the stored list, a name with spaces as one word.
# Usage: check_man_and_completion.sh PROGRAM MAN-PAGE COMPLETION
set -uo pipefail
program=$1
page=$2
completion=$3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELORA_COMMON_APPDATA=$work/common VELORA_LOCAL_APPDATA=$work/local XDG_RUNTIME_DIR=$work/run LANG=C.UTF-8
mkdir -p "$work/common" "$work/local" "$work/run"
chmod 700 "$work/run"

# The commands as the program's help lists them: the lines after "Órdenes:" up to the blank one.
commands=$("$program" --help | sed -n '/^Órdenes:/,/^$/p' | awk 'NF && $1 != "Órdenes:" {print $1}')
[ -n "$commands" ] || fail "no commands in kornexa-admin --help"

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "the manual page formats with warnings: $warnings"
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' "$page")
for command in $commands; do
  grep -q "^\.B kornexa-admin $command\$" <<< "$synopsis" || fail "the manual page's synopsis lacks $command"
  grep -q "^\.B $command\( \|\$\)" "$page" || fail "the manual page does not describe $command"
  "$program" "$command" --help > /dev/null || fail "$command --help fails"
done

# shellcheck disable=SC1090
source "$completion"
complete_line() { # words of the line; the last one is completed
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kornexa_admin
  printf '%s\n' "${COMPREPLY[@]}"
}
offered=$(complete_line "$program" '' | sort)
for command in $commands; do
  grep -qxF "$command" <<< "$offered" || fail "completion does not offer $command"
done
[ "$(complete_line "$program" 'ex')" = export ] || fail "ex does not complete to export"
grep -qxF -- --replace <<< "$(complete_line "$program" import x.json --)" || fail "import does not offer --replace"

"$program" add 'Mi Empresa' --local --folder /m > /dev/null 2>&1
"$program" add Matriz --local --folder /x > /dev/null 2>&1
[ "$(complete_line "$program" show 'Mi')" = 'Mi\ Empresa' ] || fail "a name with a space does not complete as one word: $(complete_line "$program" show 'Mi')"
[ "$(complete_line "$program" delete M | sort | tr '\n' ' ')" = 'Matriz Mi\ Empresa ' ] || fail "delete does not offer the stored names"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "manual page and completion checks passed"
