#!/usr/bin/env python3
"""Checks that every language library carries exactly the English resources' string
numbers and dialog templates: the same dialog identifiers, the same controls (identifier
and class, in order) in each dialog, the same formatting directives in each text, and a
language name as string 2.

Usage: check_languages.py ENGLISH.res LIBRARY.dll...
"""

import re
import struct
import sys

RT_DIALOG = 5
RT_STRING = 6
DIRECTIVE = re.compile(r"%(?:%|[-#0 +]*\d*(?:\.\d+)?[hlL]?[a-zA-Z])")


def sz_or_ord(data, pos):
    """A dialog template's name field: an ordinal (0xFFFF, number) or a UTF-16 text."""
    (w,) = struct.unpack_from("<H", data, pos)
    if w == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def align4(pos):
    return (pos + 3) & ~3


def parse_dialog(data):
    """[(control id, class)] of a DLGTEMPLATE or DLGTEMPLATEEX."""
    ex = struct.unpack_from("<HH", data, 0) == (1, 0xFFFF)
    if ex:
        _, _, _, _, style, count = struct.unpack_from("<HHIIIH", data, 0)
        pos = 18 + 8
    else:
        style, _, count = struct.unpack_from("<IIH", data, 0)
        pos = 10 + 8
    _, pos = sz_or_ord(data, pos)  # menu
    _, pos = sz_or_ord(data, pos)  # class
    _, pos = sz_or_ord(data, pos)  # title
    if style & 0x40:  # DS_SETFONT
        pos += 6 if ex else 2
        _, pos = sz_or_ord(data, pos)
    controls = []
    for _ in range(count):
        pos = align4(pos)
        if ex:
            _, _, _, _, _, _, _, cid = struct.unpack_from("<IIIhhhhI", data, pos)
            pos += 24
        else:
            _, _, _, _, _, _, cid = struct.unpack_from("<IIhhhhH", data, pos)
            pos += 18
        cls, pos = sz_or_ord(data, pos)
        _, pos = sz_or_ord(data, pos)
        (extra,) = struct.unpack_from("<H", data, pos)
        pos += 2 + extra
        controls.append((cid if cid < 0x8000 or ex else cid - 0x10000, cls))
    return controls


def parse_strings(block, data):
    strings = {}
    pos = 0
    for i in range(16):
        (n,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if n:
            strings[(block - 1) * 16 + i] = data[pos:pos + 2 * n].decode("utf-16-le")
        pos += 2 * n
    return strings


def collect(resources):
    strings, dialogs = {}, {}
    for rtype, name, data in resources:
        if rtype == RT_STRING:
            strings.update(parse_strings(name, data))
        elif rtype == RT_DIALOG:
            dialogs[name] = parse_dialog(data)
    return strings, dialogs


def read_res(path):
    data = open(path, "rb").read()
    pos = 0
    out = []
    while pos + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, pos)
        rtype, p = sz_or_ord(data, pos + 8)
        name, p = sz_or_ord(data, p)
        if size:
            out.append((rtype, name, data[pos + header:pos + header + size]))
        pos = align4(pos + header + size)
    return out


def read_pe(path):
    data = open(path, "rb").read()
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    assert data[pe:pe + 4] == b"PE\0\0", path
    sections, opt_size = struct.unpack_from("<2xH12xH", data, pe + 4)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva, _ = struct.unpack_from("<II", data, dirs + 2 * 8)
    table = []
    sec = opt + opt_size
    for i in range(sections):
        vsize, va, rsize, raw = struct.unpack_from("<IIII", data, sec + 40 * i + 8)
        table.append((va, max(vsize, rsize), raw))

    def offset(rva):
        for va, size, raw in table:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("RVA %x outside the sections of %s" % (rva, path))

    base = offset(rsrc_rva)

    def entries(dir_off):
        named, ids = struct.unpack_from("<HH", data, base + dir_off + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + dir_off + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), target

    out = []
    for rtype, t_off in entries(0):
        for name, n_off in entries(t_off & 0x7FFFFFFF):
            for _, l_off in entries(n_off & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + l_off)
                out.append((rtype, name, data[offset(rva):offset(rva) + size]))
    return out


def main():
    english_strings, english_dialogs = collect(read_res(sys.argv[1]))
    errors = []
    for path in sys.argv[2:]:
        strings, dialogs = collect(read_pe(path))
        for sid in sorted(set(english_strings) ^ set(strings)):
            where = "missing" if sid in english_strings else "not in the English resources"
            errors.append("%s: string %d %s" % (path, sid, where))
        for did in sorted(set(english_dialogs) ^ set(dialogs), key=str):
            where = "missing" if did in english_dialogs else "not in the English resources"
            errors.append("%s: dialog %s %s" % (path, did, where))
        for did in set(english_dialogs) & set(dialogs):
            if english_dialogs[did] != dialogs[did]:
                errors.append("%s: dialog %s has other controls than the English one"
                              % (path, did))
        for sid in set(english_strings) & set(strings):
            if DIRECTIVE.findall(english_strings[sid]) != DIRECTIVE.findall(strings[sid]):
                errors.append("%s: string %d %r keeps other directives than %r"
                              % (path, sid, strings[sid], english_strings[sid]))
        name = strings.get(2, "")
        if not name or name == english_strings.get(2):
            errors.append("%s: string 2 does not name its language" % path)
        print("%s: %d strings, %d dialogs, language %s" % (path, len(strings), len(dialogs),
                                                          name))
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
