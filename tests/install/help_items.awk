# Reads `ondrel-cli --help-all` and prints what it offers, one item a line:
#   command NAME
#   option COMMAND NAME       (COMMAND "-" for the program's own options)
#   value COMMAND OPTION VALUE  (the choices CLI11 lists as TYPE:{a,b,...})
function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
/^Subcommands:/ { incommands = 1; next }
incommands && /^[a-z][a-z0-9-]*$/ { command = $0; print "command " command; next }
/^ *Options:/ { inoptions = 1; next }
/^ *(Positionals|Subcommands):/ { inoptions = 0; next }
/^[^ ]/ { inoptions = 0 }
inoptions && /^ +-/ {
    owner = incommands ? command : "-"
    line = trim($0)
    head = line
    sub(/  .*/, "", head)             # the names and the type, before the description
    names = head
    sub(/ .*/, "", names)
    type = substr(head, length(names) + 2)
    n = split(names, parts, ",")
    for (i = 1; i <= n; i++) print "option " owner " " parts[i]
    if (match(type, /^[A-Z]+:\{[^}]*\}/)) {
        list = substr(type, 1, RLENGTH)
        sub(/^[A-Z]+:\{/, "", list)
        sub(/\}$/, "", list)
        m = split(list, values, ",")
        for (i = 1; i <= m; i++) print "value " owner " " parts[n] " " values[i]
    }
}
