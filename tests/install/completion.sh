#!/usr/bin/env bash
# The bash completion of ondrel-cli, loaded into bash with bash-completion:
# it offers every command, option and listed value `ondrel-cli --help-all`
# gives, file names for the container, and the entries inside it for PATH.
# completion.sh ONDREL-CLI COMPLETION_FILE DEMO_CONTAINER
set -uo pipefail
cli=$1 completion=$2 demo=$3
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$demo" "$tmp/demo.win"
touch "$tmp/notes.txt"

# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=completion/ondrel-cli
source "$completion"

# The completions bash would offer for a line typed up to its end, one a line, sorted.
offered() {
    local COMP_LINE=$cli${1#ondrel-cli} COMP_POINT COMP_WORDS COMP_CWORD COMPREPLY=()
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _ondrel_cli ondrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
status=0
expect() {  # expect LINE WANT...: exactly these completions
    local line=$1 got want
    shift
    got=$(offered "$line")
    want=$(printf '%s\n' "$@" | sort)
    [[ $got == "$want" ]] || { echo "'$line' offers [${got//$'\n'/ }], not [${want//$'\n'/ }]"; status=1; }
}
includes() {  # includes LINE WORD: WORD is among the completions
    grep -qxF -- "$2" <<<"$(offered "$1")" || { echo "'$1' does not offer $2"; status=1; }
}

expect "ondrel-cli ex" extract
expect "ondrel-cli extract --style " simple qlay qemul qlay+qemul simple+qemul
expect "ondrel-cli extract --charset q" ql
expect "ondrel-cli ls $tmp/de" "$tmp/demo.win"
expect "ondrel-cli cat $tmp/demo.win docs/docs_l" docs/docs_letter_txt docs/docs_letter_doc
expect "ondrel-cli extract -R --style qlay $tmp/demo.win d" docs/
expect "ondrel-cli view --as hex $tmp/demo.win docs/docs_o" docs/docs_old/
# A path typed from the root's "/" keeps it.
expect "ondrel-cli cat $tmp/demo.win /docs/docs_l" /docs/docs_letter_txt /docs/docs_letter_doc
expect "ondrel-cli cat $tmp/demo.win /d" /docs/
includes "ondrel-cli zip -" --help-all
expect "ondrel-cli extract $tmp/demo.win boot $tmp/no" "$tmp/notes.txt"

# Nothing that --help-all lists is left out.
while read -r kind command name value; do
    case $kind in
        command) includes "ondrel-cli " "$command" ;;
        option) if [[ $command == - ]]; then includes "ondrel-cli -" "$name"; else includes "ondrel-cli $command -" "$name"; fi ;;
        value) includes "ondrel-cli $command $name " "$value" ;;
    esac
done < <("$cli" --help-all | awk -f "$here/help_items.awk")
exit $status
