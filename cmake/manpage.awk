# Turns the --help text (resources/usage.txt) into the man page printdesk.1, so that the two
# never say different things.
#   awk -v version=2.0.1019 -v out=printdesk.1 -f manpage.awk usage.txt
# The text: a first line "printdesk - what it does", then blocks parted by empty lines, each a
# header line "name:" and lines indented by two spaces. A block whose first line has a gap of
# two spaces or more is a table: "  term   description", a longer indent going on with the
# term or, from the description's column on, with the description. Other blocks are prose.
# "usage:" becomes SYNOPSIS and DESCRIPTION, every other block a section of its own name.

# Roff text. Dashes are minus signs in the terms (options, verbs) and in the words of a
# description that are options or numbers ("--to", "-P", "9-12"); elsewhere they stay hyphens.
function esc(s, term,    n, words, i, w, r) {
    gsub(/\\/, "\\e", s)
    n = split(s, words, " ")
    r = ""
    for (i = 1; i <= n; i++) {
        w = words[i]
        if (term || w ~ /^[[(|,]*-/ || w ~ /[0-9]-[0-9]/)
            gsub(/-/, "\\-", w)
        r = r (i > 1 ? " " : "") w
    }
    return r
}

# A text line: one that would read as a request is guarded.
function line(s) {
    if (s ~ /^[.']/)
        s = "\\&" s
    print s > out
}

function req(s) {
    print s > out
}

function indentOf(s) {
    match(s, /^ */)
    return RLENGTH
}

function trim(s) {
    sub(/^ +/, "", s)
    sub(/ +$/, "", s)
    return s
}

# Splits block b into entries: term[b, e] (the first line), more[b, e] (further term lines,
# "\n"-joined) and desc[b, e].
function parseTable(b,    i, s, at, col, n) {
    n = 0
    col = 0
    for (i = 1; i <= size[b]; i++) {
        s = body[b, i]
        if (indentOf(s) == 2) {
            n++
            s = substr(s, 3)
            if (match(s, /  +/)) {
                term[b, n] = substr(s, 1, RSTART - 1)
                desc[b, n] = substr(s, RSTART + RLENGTH)
                if (col == 0)
                    col = 2 + RSTART + RLENGTH
            } else {
                term[b, n] = s
                desc[b, n] = ""
            }
            more[b, n] = ""
        } else if (col > 0 && indentOf(s) + 1 >= col) {
            desc[b, n] = trim(desc[b, n] " " trim(s))
        } else {
            more[b, n] = more[b, n] (more[b, n] == "" ? "" : "\n") trim(s)
        }
    }
    entries[b] = n
}

function printEntries(b,    e, k, parts, count) {
    for (e = 1; e <= entries[b]; e++) {
        req(".TP")
        line("\\fB" esc(term[b, e], 1) "\\fR")
        if (more[b, e] != "") {
            count = split(more[b, e], parts, "\n")
            for (k = 1; k <= count; k++) {
                line("\\fB" esc(parts[k], 1) "\\fR")
                req(".br")
            }
        }
        line(esc(desc[b, e], 0))
    }
}

function printSynopsis(b,    e, k, parts, count) {
    req(".SH SYNOPSIS")
    req(".nf")
    for (e = 1; e <= entries[b]; e++) {
        line(esc(term[b, e], 1))
        if (more[b, e] != "") {
            count = split(more[b, e], parts, "\n")
            for (k = 1; k <= count; k++)
                line("    " esc(parts[k], 1))
        }
    }
    req(".fi")
}

function printProse(b,    i, text) {
    text = ""
    for (i = 1; i <= size[b]; i++)
        text = text (text == "" ? "" : " ") trim(body[b, i])
    line(esc(text, 0))
}

NR == 1 {
    name = $0
    next
}
/^$/ {
    inBlock = 0
    next
}
!inBlock {
    blocks++
    header[blocks] = $0
    sub(/:$/, "", header[blocks])
    size[blocks] = 0
    inBlock = 1
    next
}
{
    size[blocks]++
    body[blocks, size[blocks]] = $0
}

END {
    req(".TH PRINTDESK 1 \"\" \"printdesk " version "\" \"User Commands\"")
    req(".SH NAME")
    split(name, np, " - ")
    line(esc(np[1], 1) " \\- " esc(np[2], 0))
    for (b = 1; b <= blocks; b++)
        if (substr(trim(body[b, 1]), 1) ~ /[^ ]  +[^ ]/)
            parseTable(b)
    for (b = 1; b <= blocks; b++) {
        if (header[b] == "usage") {
            printSynopsis(b)
            req(".SH DESCRIPTION")
            printEntries(b)
            continue
        }
        req(".SH " (header[b] ~ / / ? "\"" toupper(header[b]) "\"" : toupper(header[b])))
        if (b in entries)
            printEntries(b)
        else
            printProse(b)
    }
}
