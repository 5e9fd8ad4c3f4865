#!/usr/bin/python3
"""Lists what an independent reader sees in a disc image, one line per entry:
   "D <path>" for a folder, "F <path> <size> <digest> <flags>" for a file, where the
   digest is the first 16 hex digits of the SHA-256 of the contents ("-" when the file is
   larger than 64 MB and not read) and flags is "h" for a hidden entry or "-".
   Version suffixes ";1" are dropped. Modes:
     source DIR               the local tree DIR, paths starting at its own name
     source-latin1 DIR        the same with characters beyond Latin-1 shown as "_"
     pycdlib-iso|pycdlib-joliet|pycdlib-udf IMAGE
     isoinfo-iso|isoinfo-joliet IMAGE
     xorriso IMAGE
     7z IMAGE
"""
import hashlib, os, re, subprocess, sys, tempfile

# Files above this size are listed but not read; RV_NO_CONTENTS=1 reads none.
LIMIT = -1 if os.environ.get('RV_NO_CONTENTS') == '1' else 64 << 20


def digest_bytes(data):
    return hashlib.sha256(data).hexdigest()[:16]


def digest_file(path, size):
    if size > LIMIT:
        return '-'
    with open(path, 'rb') as f:
        return digest_bytes(f.read())


def strip(name):
    return name[:-2] if name.endswith(';1') else name


def emit(lines):
    for line in sorted(lines):
        print(line)


def latin1(path):
    return ''.join(c if ord(c) < 256 else '_' for c in path)


def source(top, shown=lambda p: p):
    top = os.path.abspath(top)
    base = '/' + os.path.basename(top)
    out = ['D ' + shown(base)]
    for d, dirs, files in os.walk(top):
        rel = base + d[len(top):]
        for x in dirs:
            out.append('D ' + shown('%s/%s' % (rel, x)))
        for x in files:
            p = os.path.join(d, x)
            size = os.path.getsize(p)
            name = shown('%s/%s' % (rel, x))
            dg = digest_file(p, size) if name == '%s/%s' % (rel, x) else '-'
            out.append('F %s %d %s -' % (name, size, dg))
    emit(out)


def udf_walk(facade, path='/'):
    """Like facade.walk, with every name decoded in its own compression: pycdlib's walk
    decodes the path of a folder with the encoding of the entry listed before it."""
    dirs, files = [], []
    for child in facade.list_children(path):
        if child is None or child.file_ident is None or child.file_ident.is_parent():
            continue
        name = child.file_ident.fi.decode(child.file_ident.encoding)
        (dirs if child.is_dir() else files).append(name)
    yield path, dirs, files
    for name in dirs:
        yield from udf_walk(facade, (path if path != '/' else '') + '/' + name)


def record_walk(facade, path='/'):
    """Walks an ISO 9660 or Joliet facade; the records of a multi-extent file are one
    file whose size is the sum of its extents."""
    dirs, files = [], {}
    for child in facade.list_children(path):
        if child is None or child.is_dot() or child.is_dotdot():
            continue
        raw = child.file_identifier()
        name = raw.decode('utf-16_be') if joliet_facade(facade) else raw.decode('utf-8')
        if child.is_dir():
            dirs.append(name)
        else:
            size, hidden, rec = 0, bool(child.file_flags & 1), child
            while rec is not None:  # pycdlib chains the further extents' records
                size += rec.get_data_length()
                rec = rec.data_continuation
            files[name] = (size, hidden)
    yield path, dirs, files
    for name in dirs:
        yield from record_walk(facade, (path if path != '/' else '') + '/' + name)


def joliet_facade(facade):
    return type(facade).__name__ == 'PyCdlibJoliet'


def pycdlib_list(image, kind):
    import io
    import pycdlib
    iso = pycdlib.PyCdlib()
    iso.open(image)
    facade = {'iso': iso.get_iso9660_facade, 'joliet': iso.get_joliet_facade,
              'udf': iso.get_udf_facade}[kind]()
    out = []
    walk = udf_walk(facade) if kind == 'udf' else record_walk(facade)
    for d, dirs, files in walk:
        prefix = '' if d == '/' else d
        for x in dirs:
            out.append('D %s/%s' % (prefix, x))
        for x in files:
            p = '%s/%s' % (prefix, x)
            if kind == 'udf':
                rec = facade.get_record(p)
                size = rec.get_data_length()
                hidden = bool(rec.file_ident and rec.file_ident.file_characteristics & 1)
            else:
                size, hidden = files[x]
            dg = '-'
            if size <= LIMIT:
                buf = io.BytesIO()
                facade.get_file_from_iso_fp(buf, p)
                dg = digest_bytes(buf.getvalue())
            out.append('F %s %d %s %s' % (strip(p), size, dg, 'h' if hidden else '-'))
    iso.close()
    emit(out)


def isoinfo_list(image, joliet):
    args = ['isoinfo', '-l', '-i', image] + (['-J', '-j', 'iso8859-1'] if joliet else [])
    text = subprocess.run(args, capture_output=True, check=True).stdout.decode('latin-1')
    # The flags column of a multi-extent record overflows its brackets ("[ 41 FFFF NAME").
    entry = re.compile(r'^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\S+\s+\d+\s+\d+\s+\[\s*\d+\s+[0-9a-fA-F]+\]?\s+(.*?) ?$')
    cur = None
    sizes, dirs = {}, set()
    for line in text.splitlines():
        if line.startswith('Directory listing of '):
            cur = line[len('Directory listing of '):].rstrip('/')
            continue
        m = entry.match(line)
        if not m or m.group(3) in ('.', '..'):
            continue
        p = '%s/%s' % (cur, strip(m.group(3)))
        if m.group(1) == 'd':
            dirs.add(p)
        else:  # the extents of a multi-extent file add up
            sizes[p] = sizes.get(p, 0) + int(m.group(2))
    out = ['D ' + d for d in dirs]
    for p, size in sizes.items():
        dg = '-'
        if size <= LIMIT:
            name = (p + ';1').encode('latin-1')
            args = [b'isoinfo', b'-i', image.encode(), b'-x', name] + ([b'-J', b'-j', b'iso8859-1'] if joliet else [])
            if '_' not in p or not joliet:  # "_" may stand for a character isoinfo cannot show
                dg = digest_bytes(subprocess.run(args, capture_output=True, check=True).stdout)
        out.append('F %s %d %s -' % (p, size, dg))
    emit(out)


def tree_list(top, reader):
    out = []
    for d, dirs, files in os.walk(top):
        rel = d[len(top):]
        for x in dirs:
            out.append('D %s/%s' % (rel, x))
        for x in files:
            p = os.path.join(d, x)
            size = os.path.getsize(p)
            out.append('F %s/%s %d %s -' % (rel, strip(x), size, digest_file(p, size)))
    emit(out)


def xorriso_list(image):
    with tempfile.TemporaryDirectory() as tmp:
        target = os.path.join(tmp, 'x')
        subprocess.run(['xorriso', '-osirrox', 'on', '-indev', image, '-extract', '/', target],
                       capture_output=True, check=True)
        tree_list(target, 'xorriso')


def sevenzip_list(image):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(['7z', 'x', '-y', '-o' + tmp, image], capture_output=True, check=True)
        tree_list(tmp, '7z')


def main():
    mode, arg = sys.argv[1], sys.argv[2]
    if mode == 'source':
        source(arg)
    elif mode == 'source-latin1':  # names as isoinfo shows them: "_" beyond Latin-1
        source(arg, latin1)
    elif mode.startswith('pycdlib-'):
        pycdlib_list(arg, mode[len('pycdlib-'):])
    elif mode.startswith('isoinfo-'):
        isoinfo_list(arg, mode == 'isoinfo-joliet')
    elif mode == 'xorriso':
        xorriso_list(arg)
    elif mode == '7z':
        sevenzip_list(arg)
    else:
        sys.exit('unknown mode ' + mode)


main()
