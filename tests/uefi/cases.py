"""Reads the shared table of end-to-end cases and checks a run against it.

The format is described at the top of tests/e2e/cases/common.txt; the host
end-to-end test reads the same file (tests/e2e/common_cases_test.cpp).
"""

import re

NAME = re.compile(r"^[A-Za-z0-9_-]+$")
TARGETS = ("host", "uefi")


class Case:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.only = None
        self.board = []
        self.args = ""
        self.status = None
        self.checks = []  # (kind, file or None, value)

    def runs_on(self, target):
        return self.only is None or self.only == target


def decode(value):
    """A value is the rest of the line; double quotes around it keep its
    outer blanks; \\n \\r \\t \\\\ and \\" are escapes."""
    value = value.strip()
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        value = value[1:-1]
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            i += 1
            c = {"n": "\n", "r": "\r", "t": "\t"}.get(value[i], value[i])
        out.append(c)
        i += 1
    return "".join(out)


def load(path):
    cases, case = [], None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\r\n")
            where = "%s:%d" % (path, number)
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line.startswith("["):
                name = line.strip()[1:-1]
                if not line.strip().endswith("]") or not NAME.match(name):
                    raise ValueError("%s: bad case name %r" % (where, line))
                if any(c.name == name for c in cases):
                    raise ValueError("%s: case %s given twice" % (where, name))
                case = Case(name, number)
                cases.append(case)
                continue
            if case is None or ":" not in line:
                raise ValueError("%s: expected [name] or key: value" % where)
            key, value = line.split(":", 1)
            key = key.strip()
            words = key.split()
            if key == "only":
                if value.strip() not in TARGETS:
                    raise ValueError("%s: only: takes host or uefi" % where)
                case.only = value.strip()
            elif key == "board":
                case.board.append(value.strip())
            elif key == "args":
                case.args = value.strip()
            elif key == "status":
                case.status = int(value.strip())
            elif key in ("has", "lacks", "output"):
                case.checks.append((key, None, decode(value)))
            elif len(words) == 3 and words[0] == "file" and words[2] in ("is", "has", "same-as-output"):
                case.checks.append((words[2], words[1], decode(value)))
            else:
                raise ValueError("%s: unknown key %r" % (where, key))
    for c in cases:
        if c.status is None:
            raise ValueError("%s: case %s has no status" % (path, c.name))
    return cases


def show(text):
    return repr(text) if len(text) < 400 else repr(text[:400]) + "..."


def check(case, status, output, read_file):
    """Problems of one run (empty when it passed). read_file(name) gives a
    file of the working directory or None."""
    problems = []
    if status != case.status:
        problems.append("status %d, expected %d" % (status, case.status))
    for kind, name, value in case.checks:
        if name is None:
            if kind == "has" and value not in output:
                problems.append("output lacks %s" % show(value))
            elif kind == "lacks" and value in output:
                problems.append("output has %s" % show(value))
            elif kind == "output" and output != value:
                problems.append("output is %s, expected %s" % (show(output), show(value)))
            continue
        content = read_file(name)
        if content is None:
            problems.append("file %s is missing" % name)
        elif kind == "is" and content != value:
            problems.append("file %s holds %s, expected %s" % (name, show(content), show(value)))
        elif kind == "has" and value not in content:
            problems.append("file %s lacks %s" % (name, show(value)))
        elif kind == "same-as-output" and content != output:
            problems.append("file %s holds %s, the output was %s" % (name, show(content), show(output)))
    if problems:
        problems.append("output was:\n" + output)
    return problems
