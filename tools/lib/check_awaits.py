#!/usr/bin/env python3
"""Fails on temporaries that g++ 12 destroys twice in a statement that awaits.

g++ 12 runs the destructor of an aggregate temporary, or of a lambda's closure, twice when
the coroutine resumes from a co_await in the same full-expression: a shared_ptr held there
is released twice and the heap is corrupted, silently without a sanitizer. So in any
statement holding a co_await this rejects:
  - an awaiter built in place: `co_await Awaiter{x}`, `co_await Awaiter(x)`;
  - a braced temporary of a named type, or a designated list, anywhere in the statement:
    `co_await send(Request{...})`, `co_await send({.url = u})`;
  - a lambda that captures by value: `co_await run([p = ptr] {...})`.
Build such a value in a named variable first, or have a function return it.

Usage: check_awaits.py [--marked] PATH... (folders are searched for .h and .cpp files).
"""
import pathlib
import re
import sys

# Tokens after which `{` opens a block, not a braced temporary.
BLOCK_AFTER = {")", "]", ";", "{", "}", "else", "do", "try", "mutable", "noexcept", "const", "override",
               "final", "struct", "class", "union", "enum", "namespace", "->"}
KEYWORDS = {"return", "co_return", "co_await", "co_yield", "throw", "case", "new", "delete", "sizeof"}
# Where a `[` opens a lambda rather than an index.
LAMBDA_AFTER = {"(", ",", "=", "{", "co_await", "co_return", "return", "?", ":", "&&", "||", "!"}
# Where a `{` opens a braced list whose type the context gives.
LIST_AFTER = {"(", ",", "=", "{", "return", "co_return", "?", ":"}
TOKEN = re.compile(r"""\s+|(?P<id>[A-Za-z_]\w*)|(?P<num>[0-9][\w.']*)|(?P<op>->|::|&&|\|\||\S)""")


def strip_comments_and_literals(text):
    """Blanks comments and literals but keeps their newlines, so line numbers stay."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"(?P<d>[^(\s]*)\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|'
                         r"'(?:\\.|[^'\\\n])*'", re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def tokenize(text):
    """(text, offset) of every token."""
    return [(m.group(0), m.start()) for m in TOKEN.finditer(text) if m.lastgroup]


def is_id(t):
    return t[0].isalpha() or t[0] == "_"


PAIRS = {"(": ")", "[": "]", "{": "}", "<": ">", ")": "(", "]": "[", "}": "{", ">": "<"}


def matching(toks, i):
    """Index of the bracket that closes the one at toks[i], or opens it when it closes."""
    this = toks[i][0]
    step = 1 if this in "([{<" else -1
    depth = 0
    j = i
    while 0 <= j < len(toks):
        if toks[j][0] == this:
            depth += 1
        elif toks[j][0] == PAIRS[this]:
            depth -= 1
            if depth == 0:
                return j
        j += step
    return max(0, min(j, len(toks) - 1))


def before_type(toks, i):
    """The token before the type name that ends at toks[i] (`a::B<C>`), or None."""
    j = i
    if toks[j][0] == ">":
        j = matching(toks, j) - 1
    while j >= 0 and is_id(toks[j][0]):
        if j >= 1 and toks[j - 1][0] == "::":
            j -= 2
        else:
            break
    if j < 0 or not is_id(toks[j][0]) or toks[j][0] in KEYWORDS:
        return None
    return toks[j - 1][0] if j >= 1 else ";"


def opens_temporary(toks, i):
    """True when the `{` at toks[i] starts a braced temporary of a named type."""
    if i == 0:
        return False
    prev = toks[i - 1][0]
    if prev in BLOCK_AFTER or not (is_id(prev) or prev == ">"):
        return False
    before = before_type(toks, i - 1)
    return before is not None and before not in BLOCK_AFTER - {";", "{", "}", ")"}


def statement_bounds(toks, at):
    """The first and last token of the full-expression that holds the co_await at toks[at]."""
    start = at
    while start > 0:
        t = toks[start - 1][0]
        if t in (")", "]"):
            start = matching(toks, start - 1)
            continue
        if t in (";", "}") or (t == "{" and not opens_temporary(toks, start - 1)):
            break
        if t == "(" and start >= 2 and toks[start - 2][0] in ("if", "while", "for", "switch"):
            # A condition is a full-expression of its own.
            return start, matching(toks, start - 1)
        start -= 1
    end, depth = start, 0
    while end < len(toks):
        t = toks[end][0]
        if t == "{" and depth == 0 and not opens_temporary(toks, end):
            break
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
            if depth < 0:
                break
        elif t == ";" and depth == 0:
            break
        end += 1
    return start, end


def captures_by_value(captures):
    """True when a lambda's capture list copies something into its closure."""
    parts, depth, current = [], 0, []
    for t, _ in captures:
        if t in "([{":
            depth += 1
        elif t in ")]}":
            depth -= 1
        if t == "," and depth == 0:
            parts.append(current)
            current = []
        else:
            current.append(t)
    parts.append(current)
    return any(part and part != ["this"] and part[0] != "&" for part in parts)


def faults_in(toks, start, end):
    """(offset, reason) of each temporary at risk in toks[start:end]."""
    faults = []
    i = start
    while i < end:
        t, offset = toks[i]
        prev = toks[i - 1][0] if i > 0 else ";"
        if t == "co_await" and i + 2 < end:
            j = i + 1
            while j + 2 < end and is_id(toks[j][0]) and toks[j + 1][0] == "::":
                j += 2
            # `co_await Awaiter(x)`: a type's name starts upper-case, a function's lower-case.
            if is_id(toks[j][0]) and toks[j][0][0].isupper() and toks[j + 1][0] == "(":
                faults.append((toks[j][1], f"awaiter `{toks[j][0]}` built in place"))
        if t == "[" and prev in LAMBDA_AFTER:
            close = matching(toks, i)
            if captures_by_value(toks[i + 1:close]):
                faults.append((offset, "lambda capturing by value"))
            i = close + 1
            continue
        if t == "{":
            if opens_temporary(toks, i):
                faults.append((offset, "braced temporary"))
            elif prev in LIST_AFTER:
                if i + 1 < end and toks[i + 1][0] == ".":
                    faults.append((offset, "designated braced list"))
            else:
                # A lambda's body: its own statements are checked on their own.
                i = matching(toks, i) + 1
                continue
        i += 1
    return faults


# The samples spell the keyword this way, so that no plain search of the tree for the
# risky forms finds the samples themselves.
SAMPLE_AWAIT = re.compile(r"\bAWAIT\b")


def check(path, sample=False):
    """(line, reason) of each fault in the file at path."""
    source = path.read_text(encoding="utf-8")
    if sample:
        source = SAMPLE_AWAIT.sub("co_await", source)
    text = strip_comments_and_literals(source)
    toks = tokenize(text)
    found = {}
    for at, (t, _) in enumerate(toks):
        if t == "co_await":
            start, end = statement_bounds(toks, at)
            for offset, reason in faults_in(toks, start, end):
                found[offset] = reason
    return [(text.count("\n", 0, offset) + 1, reason) for offset, reason in sorted(found.items())]


def main(args):
    # --marked: the files are samples, with co_await spelled AWAIT, whose lines to report
    # end in "// at risk"; the check passes when it reports exactly those.
    marked = args[:1] == ["--marked"]
    files = []
    for arg in args[1:] if marked else args:
        p = pathlib.Path(arg)
        files += sorted(q for q in p.rglob("*") if q.suffix in (".h", ".cpp")) if p.is_dir() else [p]
    failures = 0
    for f in files:
        faults = check(f, sample=marked)
        if marked:
            lines = f.read_text(encoding="utf-8").splitlines()
            expected = {n for n, line in enumerate(lines, 1) if line.rstrip().endswith("// at risk")}
            reported = {n for n, _ in faults}
            for n in sorted(expected - reported):
                print(f"{f}:{n}: not reported: {lines[n - 1].strip()}")
            for n in sorted(reported - expected):
                print(f"{f}:{n}: reported though safe: {lines[n - 1].strip()}")
            failures += len(expected ^ reported)
            continue
        for line, reason in faults:
            print(f"{f}:{line}: {reason} in a statement that awaits; "
                  "build it in a named value first (g++ 12 destroys it twice on resumption)")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
