"""The names a C++ source file declares at namespace scope that a batch (a
unity build) hands to the files after it, for scripts/check_layout.py.

Not a C++ parser: a tokenizer and a brace-matching walk that knows the shapes
our sources use (namespaces, classes, functions, initializers, constructors
with member initializers, templates, gtest's TEST macros). What it reads
wrongly it tends to miss, not to invent.
"""
import re

TOKEN = re.compile(r"""
    (?P<str>(?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)"
          |(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?\d(?:[eEpP][+-]|[\w.']|)*)
  | (?P<id>[A-Za-z_]\w*)
  | (?P<op>::|->|\.\.\.|\S)
""", re.VERBOSE)
DIRECTIVE = re.compile(r"#\s*(define|undef)\s+([A-Za-z_]\w*)")


def lex(text):
    """The tokens of a C++ file as (kind, text, line), without comments and
    preprocessor lines, and the macros it defines and does not undefine."""
    toks, macros = [], {}
    pos, n, line, line_start = 0, len(text), 1, True
    while pos < n:
        c = text[pos]
        if c == "\n":
            line += 1
            line_start = True
            pos += 1
            continue
        if c in " \t\r\f\v":
            pos += 1
            continue
        if c == "\\" and text.startswith("\\\n", pos):
            pos += 2
            line += 1
            continue
        if text.startswith("//", pos):
            end = text.find("\n", pos)
            pos = n if end < 0 else end
            continue
        if text.startswith("/*", pos):
            end = text.find("*/", pos + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", pos, end)
            pos = end
            continue
        if c == "#" and line_start:
            end = pos
            while True:
                end = text.find("\n", end)
                if end < 0:
                    end = n
                    break
                if text[end - 1] == "\\":
                    end += 1
                    continue
                break
            m = DIRECTIVE.match(text, pos)
            if m:
                macros[m.group(2)] = (m.group(1) == "define", line)
            line += text.count("\n", pos, end)
            pos = end
            continue
        line_start = False
        m = TOKEN.match(text, pos)
        toks.append((m.lastgroup if m.lastgroup != "delim" else "str", m.group(0), line))
        line += m.group(0).count("\n")
        pos = m.end()
    live = sorted((name, at) for name, (defined, at) in macros.items() if defined)
    return toks, live


TYPE_KEYS = {"struct", "class", "union", "enum"}
SKIP_HEADS = {"static_assert", "extern", "friend", "template", "typedef", "using", "namespace", "asm"}
GTEST_NAMED = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
MATCHERS = re.compile(r"^(MATCHER|MATCHER_P\d*|ACTION|ACTION_P\d*)$")
DECL_WORDS = {"static", "inline", "constexpr", "consteval", "constinit", "const", "volatile", "thread_local",
              "extern", "mutable", "virtual", "explicit", "unsigned", "signed", "long", "short", "int", "char",
              "bool", "float", "double", "void", "auto", "typename", "noexcept", "override", "final"}


def skip_group(toks, i, open_, close):
    """The index after the group that opens at toks[i]."""
    depth = 0
    while i < len(toks):
        t = toks[i][1]
        if t == open_:
            depth += 1
        elif t == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_template_prefix(head):
    """head without leading template<...> and [[attributes]]."""
    i = 0
    while i < len(head):
        t = head[i][1]
        if t == "template" and i + 1 < len(head) and head[i + 1][1] == "<":
            depth, j = 0, i + 1
            while j < len(head):
                u = head[j][1]
                if u == "(":
                    j = skip_group(head, j, "(", ")")
                    continue
                if u == "<":
                    depth += 1
                elif u == ">":
                    depth -= 1
                    if depth == 0:
                        break
                elif u == ">>":
                    depth -= 2
                j += 1
            i = j + 1
        elif t == "[" and i + 1 < len(head) and head[i + 1][1] == "[":
            i = skip_group(head, i, "[", "]")
        else:
            break
    return head[i:]


def declarator(head):
    """(name, is_function) of a variable or function declaration head, the
    name None when it is qualified (a member's or another file's)."""
    angle = 0
    name, qualified = None, False
    i = 0
    while i < len(head):
        kind, t, _ = head[i]
        if t == "(" and angle == 0:
            if name is None:
                return None, False
            # `Type (name)(args)`-style declarators are not used here.
            return (None if qualified else name), True
        if t in ("=", "{", ";", "[", ":") and angle == 0:
            return (None if qualified else name), False
        if t == "<":
            if name == "operator":
                name = "operator<"
                i += 1
                continue
            angle += 1
        elif t == ">":
            angle = max(0, angle - 1)
        elif t == "(":
            i = skip_group(head, i, "(", ")")
            continue
        elif angle == 0:
            if t == "operator":
                # operator names run to the parameter list
                j = i + 1
                op = "operator"
                while j < len(head) and head[j][1] != "(":
                    op += head[j][1]
                    j += 1
                if j + 1 < len(head) and head[j + 1][1] == ")" and op == "operator":
                    op = "operator()"
                return (None if qualified else op), True
            if kind == "id" and t not in DECL_WORDS:
                qualified = i > 0 and head[i - 1][1] == "::"
                name = t
        i += 1
    return (None if qualified else name), False


def before_call(words):
    """The words before a declaration's first '(' that are not an operator's name."""
    out = []
    for w in words:
        if w == "(" and not (out and out[-1] == "operator"):
            break
        if w == "operator":
            return out
        out.append(w)
    return out


def unbalanced_braces(toks):
    """How the braces of a lexed file do not balance, and the line where it shows
    (None for braces left open at its end); None when they balance."""
    depth = opened = closed = 0
    for _kind, t, line in toks:
        if t == "{":
            depth += 1
            opened += 1
        elif t == "}":
            depth -= 1
            closed += 1
            if depth < 0:
                return "a } that closes nothing", line
    return (f"{opened} {{ against {closed} }}", None) if depth else None


def file_local_names(text):
    """The names a .cpp file declares that share a unity batch: [(name, line,
    kind)]; kind is 'type', 'function', 'variable', 'test', 'macro',
    'using-namespace', or 'alias:' and the alias's text (a type alias, a
    namespace alias or a using-declaration: the same one twice is no clash),
    or 'braces' when the braces do not balance without the preprocessor lines
    (the name says how, the line is None for braces left open): the walk then
    misses the names after them."""
    toks, macros = lex(text)
    found = [(name, line, "macro") for name, line in macros]
    braces = unbalanced_braces(toks)
    if braces:
        found.append((braces[0], braces[1], "braces"))
    # scope stack: 'named', 'anon', 'block' (class, function, initializer)
    stack = []
    head = []
    i = 0
    n = len(toks)

    def local():  # in an anonymous namespace
        return "anon" in stack

    def at_namespace_scope():
        return all(s in ("named", "anon", "extern") for s in stack)

    def record(head, has_body):
        h = skip_template_prefix(head)
        if not h:
            return
        words = [t for _, t, _ in h]
        line = h[0][2]
        first = words[0]
        if first == "using":
            if len(words) > 1 and words[1] == "namespace":
                found.append(("using namespace " + "".join(words[2:]).rstrip(";"), line, "using-namespace"))
            elif len(words) > 2 and words[2] == "=" and local():
                found.append((words[1], line, "alias:" + " ".join(words[3:])))
            elif "=" not in words and "operator" not in words and len(words) > 2 and words[-1] == ";":
                # a using-declaration brings its name to the rest of the batch
                found.append((words[-2], line, "alias:" + " ".join(words[1:])))
            return
        if first == "namespace":  # namespace alias
            if len(words) > 2 and words[2] == "=" and local():
                found.append((words[1], line, "alias:" + " ".join(words[3:])))
            return
        if first == "typedef":
            if local():
                found.append((words[-1] if words[-1] != ";" else words[-2], line, "alias:" + " ".join(words[1:-1])))
            return
        if first in GTEST_NAMED and len(words) > 4 and words[1] == "(":
            found.append((words[2] + "." + words[4], line, "test"))
            return
        if first == "INSTANTIATE_TEST_SUITE_P" and len(words) > 4:
            found.append((words[2] + "/" + words[4], line, "test"))
            return
        if MATCHERS.match(first) and len(words) > 2:
            if local():
                found.append((words[2], line, "function"))
            return
        if first in SKIP_HEADS:
            return
        if first in TYPE_KEYS:
            j = 1
            if j < len(words) and words[j] in ("class", "struct"):
                j += 1
            while j < len(h) and h[j][1] in ("[", "alignas"):
                j = skip_group(h, j + (1 if h[j][1] == "alignas" else 0), "(" if h[j][1] == "alignas" else "[",
                               ")" if h[j][1] == "alignas" else "]")
            if has_body and j < len(words) and h[j][0] == "id" and (j + 1 >= len(words) or words[j + 1] != "::"):
                found.append((words[j], line, "type"))
            return
        if re.match(r"^[A-Z][A-Z0-9_]+$", first) and len(words) > 1 and words[1] == "(":
            return  # some other macro
        name, is_function = declarator(h)
        if name is None:
            return
        if is_function:
            if local() or "static" in words[: words.index("(") if "(" in words else len(words)]:
                found.append((name, line, "function"))
        else:
            pre = words[: next((k for k, w in enumerate(words) if w in ("=", "{", "[", ";")), len(words))]
            if local() or "static" in pre or (
                    ("constexpr" in pre or "const" in pre) and "inline" not in pre and "extern" not in pre):
                found.append((name, line, "variable"))

    body_for = []  # per block: (head, kind) to finish after it closes
    while i < n:
        kind, t, line = toks[i]
        if not at_namespace_scope():
            if t == "{":
                stack.append("block")
            elif t == "}":
                stack.pop()
                if at_namespace_scope():
                    h, what = body_for.pop()
                    if what == "function":
                        record(h, True)
                        head = []
                    else:
                        head = h + [("op", "{}", line)]
                        # a type or initializer goes on to its ';'
            i += 1
            continue
        if t == "}":  # closes a namespace
            if stack:
                stack.pop()
            head = []
            i += 1
            continue
        if t == ";":
            if head:
                record(head + [(kind, t, line)], any(x[1] == "{}" for x in head))
            head = []
            i += 1
            continue
        if t == "{":
            words = [x[1] for x in head]
            if words and words[0] in ("namespace", "inline") and "=" not in words:
                ws = [w for w in words if w != "inline"]
                stack.append("named" if len(ws) > 1 else "anon")
                head = []
                i += 1
                continue
            if len(words) == 2 and words[0] == "extern" and head[1][0] == "str":
                stack.append("extern")
                head = []
                i += 1
                continue
            h = skip_template_prefix(head)
            hw = [x[1] for x in h]
            is_type = bool(hw) and hw[0] in TYPE_KEYS
            is_init = "=" in before_call(hw)
            if not is_type and not is_init and "(" in hw:
                # a function body, or a constructor's initializer `name{...}`
                prev = head[-1][1] if head else ""
                ctor_init = ")" in hw and ":" in hw[hw.index(")"):] and prev not in (")", "}", "const", "noexcept",
                                                                                      "override", "final", "mutable")
                if ctor_init and head[-1][0] == "id":
                    j = skip_group(toks, i, "{", "}")
                    head = head + [("op", "{}", line)]
                    i = j
                    continue
                stack.append("block")
                body_for.append((head, "function"))
                head = []
                i += 1
                continue
            stack.append("block")
            body_for.append((head, "type" if is_type else "init"))
            head = []
            i += 1
            continue
        head.append((kind, t, line))
        i += 1
    return found
