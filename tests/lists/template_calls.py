#!/usr/bin/env python3
"""Writes program lines for every command template of compiler/template_tables.cpp: at
its largest argument lists (every optional clause given, each list as long as it goes),
with no optional clause, and with optional clauses nested one, two and three deep (lists
of one to four elements, for lists longer than one call may pass); one line for each
alternative of the clause choices, with the placeholders filled with numbers, with names,
and as each parameter's kind asks.

    template_calls.py TABLES OUT
"""
import re
import sys


def rows(text):
    """(command word, syntax, parameter definitions) of every template row."""
    lit = r'"((?:[^"\\]|\\.)*)"'
    for m in re.finditer(r'\{' + lit + r',\s*' + lit + r',\s*' + lit + r',\s*' + lit, text):
        yield tuple(bytes(m.group(k), 'ascii').decode('unicode_escape') for k in (1, 2, 3))


def kinds(params):
    """The kind (low four bits) of each parameter of a definition text ("n:kind[+bits]...")."""
    out = {}
    for d in params.split():
        m = re.match(r'(\d+):(\d+)', d)
        if m:
            out[int(m.group(1))] = int(m.group(2)) & 0x0F
    return out


def parse(tokens, i, stop):
    """A sequence up to one of `stop`: a list of items, each a word, ('opt', seq),
    ('alt', [seq, ...]) or ('arg', n)."""
    seq = []
    while i < len(tokens) and tokens[i] not in stop:
        t = tokens[i]
        if t == '[':
            inner, i = parse(tokens, i + 1, {']'})
            seq.append(('opt', inner))
            i += 1
        elif t == '(':
            alts = []
            while True:
                inner, i = parse(tokens, i + 1, {'|', ')'})
                alts.append(inner)
                if tokens[i] == ')':
                    break
            seq.append(('alt', alts))
            i += 1
        elif re.fullmatch(r'<\d+>', t):
            seq.append(('arg', int(t[1:-1])))
            i += 1
        else:
            seq.append(t)
            i += 1
    return seq, i


def widest(seq):
    """The largest number of alternatives of any choice."""
    n = 1
    for item in seq:
        if isinstance(item, tuple):
            if item[0] == 'opt':
                n = max(n, widest(item[1]))
            elif item[0] == 'alt':
                n = max(n, len(item[1]), *(widest(a) for a in item[1]))
    return n


def spell(seq, choice, value, depth):
    """The words of a sequence; optional parts nested deeper than `depth` are left out."""
    out = []
    for item in seq:
        if not isinstance(item, tuple):
            out.append(item)
        elif item[0] == 'opt':
            if depth > 0:
                out.extend(spell(item[1], choice, value, depth - 1))
        elif item[0] == 'alt':
            out.extend(spell(item[1][min(choice, len(item[1]) - 1)], choice, value, depth))
        else:
            out.append(value(item[1]))
    return out


def main():
    text = open(sys.argv[1], encoding='ascii').read()
    lines = []
    for word, syntax, params in rows(text):
        seq, _ = parse(syntax.split(), 0, set())
        kind = kinds(params)
        # Numbers where any expression or a number is taken (they fold into immediates),
        # a quoted string where one is asked for, an element where an array is declared, names
        # elsewhere.
        def by_kind(n):
            k = kind.get(n, 0)
            if k in (9, 10):
                return 'v%d[3]' % n
            return str(n + 1) if k in (1, 2, 4) else "'s%d'" % n if k == 8 else 'v%d' % n
        for choice in range(widest(seq)):
            for value in (lambda n: str(n + 1), lambda n: 'v%d' % n, by_kind):
                # Lists as long as they go, and (for a list longer than one call may
                # pass) each clause once.
                for depth in (1000, 0, 1, 2, 3):
                    line = ' '.join([word] + spell(seq, choice, value, depth))
                    if line not in lines:
                        lines.append(line)
    with open(sys.argv[2], 'w', encoding='ascii') as f:
        f.write('\n'.join(lines) + '\n')


main()
