#!/usr/bin/env bash
# A helper program's command line: --help and -h print its usage on standard
# output with status 0; each wrong command line given (an unknown option, an
# output name that starts with '-', a missing argument) prints it on standard
# error with status 2; none of them writes a file.
#   helper_usage.sh PROGRAM 'ARGS' ...
set -u
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
for flag in --help -h; do
  if ! out=$("$program" "$flag" 2>"$work/err") || [[ $out != usage:* ]] || [[ -s $work/err ]]; then
    echo "$flag: status or output wrong: $out"
    fail=1
  fi
done
for args in "$@"; do
  # shellcheck disable=SC2086 # each case is its words
  "$program" $args >/dev/null 2>"$work/err"
  rc=$?
  [[ $rc == 2 ]] || { echo "'$args': status $rc, not 2"; fail=1; }
  grep -q '^usage:' "$work/err" || { echo "'$args': no usage on standard error"; fail=1; }
done
leftover=$(find "$work" -mindepth 1 -maxdepth 1 ! -name err -printf '%f\n')
[[ -z $leftover ]] || { echo "files written: $leftover"; fail=1; }
exit $fail
