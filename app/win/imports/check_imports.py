#!/usr/bin/env python3
"""Checks that the program and its libraries import only what Windows 98 SE and Windows
2000 offer: every DLL and function in the import tables (objdump -p) must be on the
allowlist beside this script. A function a newer Windows added must be found at run time
(GetProcAddress) with a fallback instead of being imported.

    check_imports.py OBJDUMP ALLOWLIST STAMP FILE...
"""
import re
import subprocess
import sys


def read_allowlist(path):
    allowed = {}
    dll = None
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[([A-Za-z0-9_.]+)\]", line)
            if m:
                dll = m.group(1).lower()
                allowed.setdefault(dll, set())
                continue
            if dll is None:
                sys.exit(f"{path}:{number}: a function before any [DLL] heading")
            allowed[dll].add(line)
    return allowed


def imports_of(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True,
                         text=True).stdout
    found = {}
    dll = None
    for line in out.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            found.setdefault(dll, set())
            continue
        if dll is None:
            continue
        # Import lines: "\t<vma or hint>  <hint>  <name>" (by name) or "<ordinal>" alone.
        m = re.match(r"\s+[0-9a-fA-F]+\s+([0-9a-fA-F]+\s+)?([A-Za-z_?@$][\w@$?]*)\s*$", line)
        if m and not line.strip().startswith("vma"):
            found[dll].add(m.group(2))
        elif not line.strip():
            dll = None
    return found


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    objdump, allowlist, stamp, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    allowed = read_allowlist(allowlist)
    faults = []
    for path in files:
        for dll, names in sorted(imports_of(objdump, path).items()):
            if dll not in allowed:
                faults.append(f"{path}: imports {dll}, which is not a system library of "
                              "Windows 98 SE and 2000")
                continue
            for name in sorted(names - allowed[dll]):
                faults.append(f"{path}: {dll}!{name} is not on the Windows 98 SE / 2000 list")
    if faults:
        print("\n".join(faults), file=sys.stderr)
        print(f"check_imports: {len(faults)} import(s) outside {allowlist}", file=sys.stderr)
        return 1
    with open(stamp, "w", encoding="ascii") as f:
        f.write("checked\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
