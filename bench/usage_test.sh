#!/usr/bin/env bash
# ondrel-mkbench --help prints its usage and exits 0; an unknown option, or an
# output name that looks like one, gives the usage on stderr and exit 2; none
# of them writes a file.
set -u
mkbench=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
if ! out=$("$mkbench" --help) || [[ $out != usage:* ]]; then
  echo "--help: rc or output wrong: $out"
  fail=1
fi
for args in "--bogus" "--bogus x.win" "--large --qlay" "--large" ""; do
  # shellcheck disable=SC2086
  "$mkbench" $args >/dev/null 2>"$work/err"
  rc=$?
  [[ $rc == 2 ]] || { echo "'$args': exit $rc, not 2"; fail=1; }
  grep -q '^usage:' "$work/err" || { echo "'$args': no usage on stderr"; fail=1; }
done
leftover=$(find "$work" -mindepth 1 -maxdepth 1 ! -name err -printf '%f\n')
[[ -z $leftover ]] || { echo "files written: $leftover"; fail=1; }
exit $fail
