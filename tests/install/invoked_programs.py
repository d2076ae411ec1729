#!/usr/bin/env python3
"""The programs the tree calls: invoked_programs.py SOURCE_DIR [LIST]
(or --self-test: the reading tried on a small tree of each kind of file)

Reads the files git tracks under SOURCE_DIR (shell scripts, CMake files, the
C++ tests' shell commands, the web tests' child processes) and prints each
program name they call, one a line, with the first file that calls it. With
LIST (scripts/check-setup.programs), prints only those missing from it and
exits 1 when there are any.

A shell command's name is the first word of a simple command (after
assignments and the wrappers env, exec, command -v, time, timeout, xargs,
flock, sudo, xvfb-run); shell keywords and builtins, the functions the
scripts define, paths and expansions are not programs. Text in double quotes
is not read, except for its command substitutions; text in single quotes is
read as code when it spans lines (the bodies handed to another shell).
"""
import re
import subprocess
import sys

BUILTINS = set("""
! [ [[ ]] ]] { } alias bg break builtin caller case cd command compgen complete compopt continue
declare dirs disown do done echo elif else enable esac eval exec exit export false fc fg fi for
function getopts hash help history if in jobs kill let local logout mapfile popd printf pushd pwd
read readarray readonly return select set shift shopt source suspend test then time times trap true
type typeset ulimit umask unalias unset until wait while . : coproc
""".split())
# Words that take the next word as the command (some after options).
WRAPPERS = {"env", "exec", "command", "time", "nohup", "xargs", "sudo", "builtin"}
WITH_ARGUMENT = {"timeout": 1, "flock": 1}
NAME = re.compile(r"^(/usr)?(/s?bin/)?[a-z][a-z0-9.+_-]*$")
SEPARATORS = re.compile(r"\|\||&&|[|;&(){}`]|\$\(|\n|\bthen\b|\bdo\b|\belse\b|\belif\b|\bif\b|\bwhile\b|\buntil\b")
# The shell functions of the smoke tests that run their argument in a shell.
functions_taking_code = {"on_x_server"}


def tracked(root):
    out = subprocess.run(["git", "-C", root, "ls-files"], check=True, capture_output=True, text=True).stdout
    return [f for f in out.splitlines() if not f.startswith("tests/web/node_modules/")]


def is_shell(root, name):
    if name.endswith((".sh", ".bash")) or name in ("completion/ondrel-cli",):
        return True
    if not name.startswith(("scripts/", ".ci/", "tests/", "bench/", "completion/")):
        return False
    try:
        with open(f"{root}/{name}", encoding="utf-8") as f:
            head = f.readline() + f.readline()
    except (UnicodeDecodeError, IsADirectoryError, FileNotFoundError):
        return False
    return bool(re.search(r"^#!.*[/ ](ba)?sh$|^# shellcheck shell=", head, re.M))


def code_of(text):
    """The shell text with comments, quoted text and here-documents' bodies
    taken out, keeping command substitutions and multi-line single quotes."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "\\" and i + 1 < n:
            out.append(" ")
            i += 2
        elif c == "#" and (i == 0 or text[i - 1] in " \t\n;(|&"):
            while i < n and text[i] != "\n":
                i += 1
        elif c == "'":
            end = text.find("'", i + 1)
            end = n if end < 0 else end
            body = text[i + 1:end]
            before = text[max(0, i - 40):i].split()
            handed = bool(before) and (before[-1] in ("-c", "-ec", "-qc", "-qec") or before[-1] in functions_taking_code)
            # The words after a handed body are its function's arguments.
            out.append("\n" + code_of(body) + "\n_q_ " if "\n" in body and handed else "_q_")
            i = end + 1
        elif c == '"':
            j = i + 1
            parts = []
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    j += 2
                    continue
                if text.startswith("$(", j) and not text.startswith("$((", j):
                    depth, k = 1, j + 2
                    while k < n and depth:
                        depth += {"(": 1, ")": -1}.get(text[k], 0)
                        k += 1
                    parts.append("\n" + code_of(text[j + 2:k - 1]) + "\n")
                    j = k
                    continue
                j += 1
            out.append("_q_" + "".join(parts))
            i = j + 1
        elif text.startswith("<<", i) and not text.startswith("<<<", i):
            m = re.match(r"<<-?\s*['\"]?(\w+)['\"]?", text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            line_end = text.find("\n", i)
            out.append(text[i + m.end():line_end if line_end >= 0 else n])
            end = re.compile(r"^\s*" + m.group(1) + r"\s*$", re.M).search(text, line_end + 1 if line_end >= 0 else n)
            i = end.end() if end else n
        else:
            out.append(c)
            i += 1
    return "".join(out)


def shell_commands(text, functions=frozenset()):
    code = code_of(text)
    # Arrays, arithmetic and case patterns hold no commands.
    code = re.sub(r"\b\w+\+?=\([^()]*\)", " ", code)
    code = re.sub(r"\$?\(\([^()]*\)\)", " ", code)
    code = re.sub(r"(?m)^\s*[\w*.+'-]+(\s*\|\s*[\w*.+'-]+)*\)", " ", code)
    functions = set(functions) | set(re.findall(r"(?:^|\s)(?:function\s+)?([\w-]+)\s*\(\)", code))
    names = []
    for segment in SEPARATORS.split(code):
        words = segment.split()
        while words:
            w = words[0]
            if re.match(r"^\w+=", w) or w.startswith("-") or w in ("!",):
                words.pop(0)
            elif w in WRAPPERS:
                words.pop(0)
                if w == "command" and words and words[0] == "-v":
                    words.pop(0)
            elif w in WITH_ARGUMENT:
                words = [x for x in words[1:] if not x.startswith("-")][WITH_ARGUMENT[w]:]
            elif w == "xvfb-run":
                names.append(w)
                rest = words[1:]
                while rest and rest[0].startswith("-"):
                    rest = rest[2:] if rest[0] in ("-s", "-n", "-f", "-e", "-p") else rest[1:]
                words = rest
            else:
                break
        if not words:
            continue
        w = words[0]
        if w in BUILTINS or w in functions or not NAME.match(w) or w.endswith(")"):
            continue
        if w in ("case", "esac", "in") or re.match(r"^[\w-]+\)$", w):
            continue
        names.append(w)
    return names


def cmake_commands(text):
    names = re.findall(r"\bCOMMAND\s+([a-z][a-z0-9.+_-]*)\b", text)
    names += re.findall(r"find_program\(\s*\w+\s+(?:NAMES\s+)?([a-z][a-z0-9.+_-]*)", text)
    return names


def cpp_commands(text):
    names = []
    for m in re.finditer(r"\b(?:shell\(|system\(|popen\(|output\(|run\(\{)\s*\"([^\"]*)\"", text):
        words = m.group(1).split()
        names += [n for n in shell_commands(" ".join(words))] if words else []
    return names


def js_commands(text):
    return re.findall(r"\b(?:spawn|spawnSync|execFile|execFileSync)\(\s*'([a-z][a-z0-9.+_-]*)'", text)


def self_test():
    """The calls each kind of file makes are found, and what only looks like
    one (a message, a function, an array, a case pattern) is not."""
    import os
    import tempfile
    files = {
        "scripts/a": "#!/usr/bin/env bash\n"
                     "set -e\n"
                     "helper() { echo 'not; calledname'; }\n"
                     "packages=(notcalled alsonot)\n"
                     "case $1 in\n  --list | casepattern) helper ;;\nesac\n"
                     "echo \"quoted; notcalled $(substituted --x)\"\n"
                     "FOO=1 env -i X=2 wrapped arg | piped && timeout 5 timed\n"
                     "/usr/bin/bypath -v\n"
                     "on_x_server '\n  inbody --sync\n' x\n",
        "tests/x.sh": "source lib.bash\nfunc_from_lib\n",
        "tests/lib.bash": "func_from_lib() {\n  fromlib\n}\non_x_server() {\n  bash -c \"$1\"\n}\n",
        "tests/t.cpp": 'shell("cppcalled -l " + f); run({"spawned", "-V"}); int run(int);\n',
        "tests/web/w.mjs": "execFileSync('jscalled', []);\n",
        "CMakeLists.txt": "add_custom_command(OUTPUT x COMMAND cmakecalled -9)\n",
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(f"{root}/{name}") or root, exist_ok=True)
            with open(f"{root}/{name}", "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run(["git", "-C", root, "init", "-q"], check=True)
        subprocess.run(["git", "-C", root, "add", "."], check=True)
        out = subprocess.run([sys.executable, __file__, root], check=True, capture_output=True, text=True).stdout
    found = sorted(line.split("\t")[0] for line in out.splitlines())
    want = sorted(["bash", "substituted", "wrapped", "piped", "timed", "/usr/bin/bypath", "inbody", "fromlib",
                   "cppcalled", "spawned", "jscalled", "cmakecalled"])
    if found != want:
        print(f"self-test: found {found}, not {want}")
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1]
    listed = None
    if len(sys.argv) > 2:
        listed = set()
        with open(sys.argv[2], encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].split()
                if line:
                    listed.add(line[0])
    found = {}
    functions = set()
    for name in tracked(root):
        if is_shell(root, name):
            with open(f"{root}/{name}", encoding="utf-8") as f:
                functions |= set(re.findall(r"(?m)^\s*(?:function\s+)?([\w-]+)\s*\(\)", f.read()))
    for name in tracked(root):
        path = f"{root}/{name}"
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, IsADirectoryError, FileNotFoundError):
            continue
        if is_shell(root, name):
            programs = shell_commands(text, functions)
        elif name.endswith("CMakeLists.txt") or name.endswith(".cmake"):
            programs = cmake_commands(text)
        elif name.startswith("tests/") and name.endswith(".cpp"):
            programs = cpp_commands(text)
        elif name.startswith("tests/web/") and name.endswith(".mjs"):
            programs = js_commands(text)
        else:
            continue
        for p in programs:
            if p.rsplit("/", 1)[-1].startswith("ondrel"):  # the project's own programs
                continue
            found.setdefault(p, name)
    missing = sorted(p for p in found if listed is None or p not in listed)
    for p in missing:
        print(f"{p}\t{found[p]}")
    return 1 if listed is not None and missing else 0


if __name__ == "__main__":
    sys.exit(main())
