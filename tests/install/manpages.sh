#!/usr/bin/env bash
# The manual pages: groff finds nothing to warn about, and ondrel-cli(1)
# describes everything `ondrel-cli --help-all` offers: a section per command,
# holding each of its options and their listed values; the program's own
# options anywhere in the page. manpages.sh ONDREL-CLI MANDIR
set -euo pipefail
cli=$1 mandir=$2
here=$(dirname "$0")
status=0
for page in "$mandir"/ondrel.1 "$mandir"/ondrel-cli.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "groff on $page:"; echo "$warnings"; status=1; }
done

# Each line of the page's source behind the command whose section holds it
# ("-" before the first command section), with its markup taken out.
sections=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g' -e 's/"//g' "$mandir/ondrel-cli.1" |
  awk '/^\.SH/ { section = "-" } /^\.SS/ { section = $2 } { print (section == "" ? "-" : section) "\t" $0 }')
mentions() {  # mentions SECTION WORD: WORD stands alone in that section (or anywhere for "-")
  local lines
  if [ "$1" = - ]; then lines=$(cut -f2- <<<"$sections"); else lines=$(awk -F'\t' -v s="$1" '$1 == s' <<<"$sections"); fi
  grep -qP -- "(?<![A-Za-z0-9+-])\Q$2\E(?![A-Za-z0-9+-])" <<<"$lines"
}

items=$("$cli" --help-all | awk -f "$here/help_items.awk")
[ -n "$items" ] || { echo "nothing read from ondrel-cli --help-all"; exit 1; }
while read -r kind command name value; do
  case $kind in
    command) awk -F'\t' -v s="$command" '$1 == s' <<<"$sections" | grep -q . ||
               { echo "ondrel-cli(1) has no section for the command $command"; status=1; } ;;
    option) mentions "$command" "$name" || { echo "ondrel-cli(1) does not give $name of $command"; status=1; } ;;
    value) mentions "$command" "$value" || { echo "ondrel-cli(1) does not give $value of $command $name"; status=1; } ;;
  esac
done <<<"$items"
for heading in SYNOPSIS PATHS "EXIT STATUS"; do
  grep -q "^\.SH \"\?$heading\"\?$" "$mandir/ondrel-cli.1" || { echo "ondrel-cli(1) has no $heading"; status=1; }
done
exit $status
