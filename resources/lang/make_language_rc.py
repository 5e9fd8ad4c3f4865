#!/usr/bin/env python3
"""Produces a language library's .rc from the English texts.rc and a translation (.po).

Every text of the English string table and dialog templates is replaced by its
translation; identifiers, layout and styles stay as they are, so every language carries
exactly the English identifiers. The translation is looked up by the English text (a
"msgctxt" of the form "IDS_NAME" or "IDD_NAME" may give a different translation for one
place). A missing translation, a translated text whose formatting directives differ from
the English ones, or a text that code page 1252 cannot hold stops the build.

Usage: make_language_rc.py texts.rc LANG.po LANG OUTPUT.rc
       make_language_rc.py --template texts.rc      (prints a .po template)
"""

import re
import sys

LANGUAGES = {
    # code: (language name = string 2, LANGUAGE statement, description)
    "es": ("Español", "LANG_SPANISH, SUBLANG_SPANISH_MODERN", "Spanish"),
    "de": ("Deutsch", "LANG_GERMAN, SUBLANG_GERMAN", "German"),
    "it": ("Italiano", "LANG_ITALIAN, SUBLANG_ITALIAN", "Italian"),
    "fr": ("Français", "LANG_FRENCH, SUBLANG_FRENCH", "French"),
}

# Statements whose first string literal is a translatable text.
TEXT_STATEMENTS = ("LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "AUTOCHECKBOX",
                   "CHECKBOX", "AUTORADIOBUTTON", "RADIOBUTTON", "GROUPBOX", "CONTROL",
                   "CAPTION")
LITERAL = re.compile(r'"((?:[^"]|"")*)"')
DIRECTIVE = re.compile(r"%(?:%|[-#0 +]*\d*(?:\.\d+)?[hlL]?[a-zA-Z])")


def rc_decode(s):
    return s.replace('""', '"').replace("\\n", "\n")


def rc_encode(s):
    return s.replace('"', '""').replace("\n", "\\n")


def untranslated(text):
    """Texts kept as they are: empty ones, translators' headings, the product name."""
    return text == "" or text.startswith("=======") or text == "Brenk"


def texts_of(lines):
    """Yields (line index, span of the literal, English text, context) for each
    translatable text of texts.rc."""
    in_strings = False
    dialog = None
    for i, line in enumerate(lines):
        stripped = line.strip()
        if stripped.startswith("//") or stripped.startswith("#"):
            continue
        word = stripped.split(" ", 1)[0] if stripped else ""
        if word == "STRINGTABLE":
            in_strings, dialog = True, None
            continue
        m = re.match(r"(IDD_\w+)\s+DIALOG", stripped)
        if m:
            dialog = m.group(1)
            continue
        if word == "END":
            in_strings = False
            continue
        if word == "FONT":
            continue
        if in_strings:
            m = re.match(r"\s*(\w+)\s+", line)
            lit = LITERAL.search(line)
            if m and lit:
                yield i, lit.span(), rc_decode(lit.group(1)), m.group(1)
        elif dialog and word in TEXT_STATEMENTS:
            lit = LITERAL.search(line)
            if lit:
                yield i, lit.span(), rc_decode(lit.group(1)), dialog


def read_po(path):
    """A minimal .po reader: msgctxt, msgid and msgstr with continued lines."""
    entries = {}
    ctx = mid = mstr = None
    field = None

    def unq(s):
        s = s.strip()
        assert s.startswith('"') and s.endswith('"'), s
        body = s[1:-1]
        return body.encode("latin-1", "backslashreplace").decode("unicode_escape") \
            if "\\" in body else body

    def flush():
        if mid is not None and mstr is not None:
            entries[(ctx, mid)] = mstr

    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line.startswith("msgctxt "):
                flush()
                ctx, mid, mstr, field = unq(line[8:]), None, None, "ctx"
            elif line.startswith("msgid "):
                if field != "ctx":
                    flush()
                    ctx = None
                mid, mstr, field = unq(line[6:]), None, "id"
            elif line.startswith("msgstr "):
                mstr, field = unq(line[7:]), "str"
            elif line.startswith('"'):
                if field == "ctx":
                    ctx += unq(line)
                elif field == "id":
                    mid += unq(line)
                elif field == "str":
                    mstr += unq(line)
        flush()
    return entries


def directives(s):
    return DIRECTIVE.findall(s)


def po_quote(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def template(texts_rc):
    lines = open(texts_rc, encoding="cp1252").read().split("\n")
    seen = set()
    out = []
    for _, _, text, context in texts_of(lines):
        if untranslated(text) or text in seen or context == "IDS_LANGUAGE_NAME":
            continue
        seen.add(text)
        out.append("msgid %s\nmsgstr \"\"\n" % po_quote(text))
    sys.stdout.write("\n".join(out))


def main():
    if sys.argv[1] == "--template":
        template(sys.argv[2])
        return 0
    texts_rc, po_path, code, output = sys.argv[1:5]
    name, language_stmt, description = LANGUAGES[code]
    lines = open(texts_rc, encoding="cp1252").read().split("\n")
    po = read_po(po_path)
    errors = []
    used = set()
    replacements = {}
    for i, span, text, context in texts_of(lines):
        if untranslated(text):
            continue
        if context == "IDS_LANGUAGE_NAME":
            translated = name
        else:
            key = (context, text) if (context, text) in po else (None, text)
            translated = po.get(key)
            if translated is None or translated == "":
                errors.append("%s: no translation for %r (%s)" % (po_path, text, context))
                continue
            used.add(key)
        if directives(translated) != directives(text):
            errors.append("%s: %r keeps other formatting directives than %r"
                          % (po_path, translated, text))
        if context == "IDS_FILES_FOLDERS":
            # The file count is read back as the first number, the folder count as the
            # first number after the first comma.
            comma = translated.find(",")
            if comma < 0 or "%d" not in translated[:comma] or "%d" not in translated[comma:]:
                errors.append("%s: %r must give the file count first and the folder count "
                              "after the first comma" % (po_path, translated))
        try:
            translated.encode("cp1252")
        except UnicodeEncodeError:
            errors.append("%s: %r does not fit code page 1252" % (po_path, translated))
        replacements.setdefault(i, []).append((span, translated))
    for key in po:
        if key not in used:
            print("%s: warning: unused translation %r" % (po_path, key[1]), file=sys.stderr)
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    for i, items in replacements.items():
        line = lines[i]
        for (a, b), translated in sorted(items, reverse=True):
            line = line[:a] + '"' + rc_encode(translated) + '"' + line[b:]
        lines[i] = line
    body = "\n".join(lines)
    body = body.replace("LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US",
                        "LANGUAGE " + language_stmt)
    header = """// Produced at build time from texts.rc and lang/%s.po: do not edit.
#include <windows.h>
#include <commctrl.h>

#include "brenk_version.h"
#include "resource.h"

""" % code
    version = """
VS_VERSION_INFO VERSIONINFO
FILEVERSION BRENK_VERSION_MAJOR, BRENK_VERSION_MINOR, 0, BRENK_VERSION_BUILD
PRODUCTVERSION BRENK_VERSION_MAJOR, BRENK_VERSION_MINOR, 0, BRENK_VERSION_BUILD
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS__WINDOWS32
FILETYPE VFT_DLL
FILESUBTYPE VFT2_UNKNOWN
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "CompanyName", "Dravenworks"
            VALUE "FileDescription", "Brenk %s language resources"
            VALUE "FileVersion", BRENK_VERSION_TEXT
            VALUE "ProductName", "Brenk"
            VALUE "ProductVersion", BRENK_VERSION_TEXT
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
""" % description
    with open(output, "w", encoding="cp1252", newline="\n") as f:
        f.write(header + body + version)
    return 0


if __name__ == "__main__":
    sys.exit(main())
