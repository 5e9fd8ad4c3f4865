#!/usr/bin/python3
"""Reads the last session of an exported virtual disc with independent readers and compares
it with the folders that were recorded: every name (files and folders) and the checksum of
every file. CD sessions are read through Joliet, DVD sessions through UDF (xorriso, which
reads no UDF, then checks the ISO 9660 tree by contents). Also says whether the program's
own files are in the session.

  read_session.py IMAGE START {cd|dvd} [--no-kit|--kit] DIR...

IMAGE: `vdrive export --session N` (LBA-addressed); START: the session's first block. The
DIRs' contents are expected at the root, merged. Prints one line per reader; exit 1 on any
difference.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

KIT = {"autorun.inf", "brenk.exe", "brenk_f.dll", "brenk_i.dll", "brenk_g.dll", "brenk_s.dll"}
SECTOR = 2048


def digest(data):
    return hashlib.sha256(data).hexdigest()


def tree_of_folder(root):
    """Every folder (with a trailing "/") and file (with its checksum) under ROOT."""
    tree = {}
    for top, subdirs, files in os.walk(root):
        for s in subdirs:
            tree[os.path.relpath(os.path.join(top, s), root) + "/"] = None
        for f in files:
            path = os.path.join(top, f)
            with open(path, "rb") as fh:
                tree[os.path.relpath(path, root)] = digest(fh.read())
    return tree


def expected_tree(dirs):
    tree = {}
    for d in dirs:
        tree.update(tree_of_folder(d))
    return tree


def strip_kit(tree):
    """Removes the program's files from the root; returns which of them were there."""
    found = sorted(k for k in tree if "/" not in k and k.lower() in KIT)
    for k in found:
        del tree[k]
    return found


def compare(name, got, want):
    missing = sorted(set(want) - set(got))
    extra = sorted(set(got) - set(want))
    differ = sorted(k for k in want if k in got and got[k] != want[k])
    if missing or extra or differ:
        return "%s: missing %s, unexpected %s, contents differ %s" % (
            name, missing[:5], extra[:5], differ[:5])
    return None


def descriptors_first(image, start, out):
    """A copy of IMAGE whose volume descriptors at block 16 (and UDF anchor at 256) are the
    session's own, for readers that look for a volume only at the start of the image; the
    session's directories address blocks from the start of the disc, so everything else
    stays where it is."""
    shutil.copyfile(image, out)
    with open(image, "rb") as src, open(out, "r+b") as dst:
        src.seek((start + 16) * SECTOR)
        dst.seek(16 * SECTOR)
        dst.write(src.read(32 * SECTOR))
        # The UDF anchor names its own block in its tag: moved, the tag says so (and its
        # checksum, over the tag's other 15 bytes, follows).
        src.seek((start + 256) * SECTOR)
        anchor = bytearray(src.read(SECTOR))
        if len(anchor) == SECTOR and struct.unpack_from("<H", anchor, 0)[0] == 2:
            struct.pack_into("<I", anchor, 12, 256)
            anchor[4] = sum(anchor[i] for i in range(16) if i != 4) & 0xFF
            dst.seek(256 * SECTOR)
            dst.write(anchor)


def read_xorriso(image, start, media, scratch):
    out = os.path.join(scratch, "xorriso")
    cmd = ["xorriso", "-abort_on", "NEVER", "-local_charset", "UTF-8", "-indev", image,
           "-load", "sbsector", str(start), "-osirrox", "on"]
    if media == "cd":
        cmd[1:1] = ["-joliet", "on"]
    cmd += ["-extract", "/", out]
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for top, dirs, _ in os.walk(out):  # extracted read-only
        for d in dirs:
            os.chmod(os.path.join(top, d), 0o755)
    return tree_of_folder(out) if os.path.isdir(out) else {}


def read_7z(patched, media, scratch):
    out = os.path.join(scratch, "7z")
    kind = "-tiso" if media == "cd" else "-tudf"
    subprocess.run(["7z", "x", kind, "-y", "-o" + out, patched],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return tree_of_folder(out) if os.path.isdir(out) else {}


def without_udf(patched, out):
    """A copy without the UDF recognition sequence: pycdlib then reads the ISO 9660 tree.
    (Its UDF reading takes the file set descriptor at the partition's first block, where a
    later session, whose partition covers the whole disc, does not have it.)"""
    shutil.copyfile(patched, out)
    with open(out, "r+b") as f:
        for block in range(16, 48):
            f.seek(block * SECTOR + 1)
            if f.read(5) in (b"BEA01", b"NSR02", b"NSR03", b"TEA01"):
                f.seek(block * SECTOR)
                f.write(bytes(SECTOR))


def read_pycdlib(patched, media, scratch):
    import io
    import pycdlib
    if media == "dvd":
        plain = os.path.join(scratch, "iso9660-only.iso")
        without_udf(patched, plain)
        patched = plain
    iso = pycdlib.PyCdlib()
    iso.open(patched)
    tree = {}
    key = "joliet_path" if media == "cd" else "iso_path"
    for top, dirs, files in iso.walk(**{key: "/"}):
        rel = top.lstrip("/")
        for d in dirs:
            tree[(rel + "/" if rel else "") + d + "/"] = None
        for f in files:
            path = (top.rstrip("/") + "/" + f)
            buf = io.BytesIO()
            iso.get_file_from_iso_fp(buf, **{key: path})
            name = f[:-2] if f.endswith(";1") else f
            tree[(rel + "/" if rel else "") + name] = digest(buf.getvalue())
    iso.close()
    return tree


def main():
    image, start, media = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rest = sys.argv[4:]
    kit_rule = None
    if rest and rest[0] in ("--kit", "--no-kit"):
        kit_rule = rest.pop(0)
    want = expected_tree(rest)
    failures = 0
    scratch = tempfile.mkdtemp(prefix="read-session-", dir=os.path.dirname(os.path.abspath(image)))
    try:
        patched = os.path.join(scratch, "descriptors-first.iso")
        descriptors_first(image, start, patched)
        readers = [("xorriso", lambda: read_xorriso(image, start, media, scratch)),
                   ("7z", lambda: read_7z(patched, media, scratch))]
        try:
            import pycdlib  # noqa: F401
            readers.append(("pycdlib", lambda: read_pycdlib(patched, media, scratch)))
        except ImportError:
            print("SKIP pycdlib: not installed")
        for name, read in readers:
            try:
                got = read()
            except Exception as e:  # a reader that cannot read the session is a failure
                print("FAIL %s: %s" % (name, e))
                failures += 1
                continue
            kit = strip_kit(got)
            if name != "7z" and media == "dvd":
                # A DVD's ISO 9660 names are the engine's d-character forms (its long names
                # are in UDF, which 7z reads): the same files by contents, the same number
                # of folders.
                problem = None
                if sorted(v for v in got.values() if v) != sorted(v for v in want.values() if v):
                    problem = name + ": file contents differ from the recorded ones"
                elif sum(1 for v in got if v.endswith("/")) != sum(1 for v in want if v.endswith("/")):
                    problem = name + ": another number of folders"
            else:
                problem = compare(name, got, want)
            if kit_rule == "--kit" and len(kit) != len(KIT):
                problem = (problem or name) + ": program files %s" % kit
            if kit_rule == "--no-kit" and kit:
                problem = (problem or name) + ": the program's files are still there: %s" % kit
            if problem:
                print("FAIL " + problem)
                failures += 1
            else:
                files = sum(1 for v in want.values() if v)
                what = ("%d files by checksum, %d folders (ISO 9660 names)" % (
                    files, len(want) - files) if name != "7z" and media == "dvd" else
                    "%d names, %d files by checksum" % (len(want), files))
                print("PASS %s: %s, program files %s" % (
                    name, what, "absent" if not kit else "present"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
