#!/usr/bin/python3
"""Checks that a DVD-Video image puts every title set where the information files say.

usage: check_placement.py IMAGE

VIDEO_TS.IFO's title search pointer table gives each title set's first sector counted
from VIDEO_TS.IFO; each VTS_nn_0.IFO gives its title VOBs' first sector counted from
itself. The image's directory must place VTS_nn_0.IFO and VTS_nn_1.VOB exactly there.
"""
import struct
import sys

import pycdlib


def read(iso, path):
    from io import BytesIO
    out = BytesIO()
    iso.get_file_from_iso_fp(out, iso_path=path)
    return out.getvalue()


def extent(iso, path):
    return iso.get_record(iso_path=path).extent_location()


def main():
    iso = pycdlib.PyCdlib()
    iso.open(sys.argv[1])
    vmg = read(iso, "/VIDEO_TS/VIDEO_TS.IFO;1")
    if vmg[:12] != b"DVDVIDEO-VMG":
        sys.exit("VIDEO_TS.IFO is not a video manager")
    base = extent(iso, "/VIDEO_TS/VIDEO_TS.IFO;1")
    tt_srpt = struct.unpack(">I", vmg[0xC4:0xC8])[0] * 2048
    titles = struct.unpack(">H", vmg[tt_srpt:tt_srpt + 2])[0]
    checked = set()
    for t in range(titles):
        entry = vmg[tt_srpt + 8 + 12 * t: tt_srpt + 20 + 12 * t]
        vts = entry[6]
        start = base + struct.unpack(">I", entry[8:12])[0]
        if vts in checked:
            continue
        checked.add(vts)
        ifo_path = "/VIDEO_TS/VTS_%02d_0.IFO;1" % vts
        ifo_at = extent(iso, ifo_path)
        if ifo_at != start:
            sys.exit("%s at sector %d, the title table says %d" % (ifo_path, ifo_at, start))
        ifo = read(iso, ifo_path)
        vobs = struct.unpack(">I", ifo[0xC4:0xC8])[0]
        vob_path = "/VIDEO_TS/VTS_%02d_1.VOB;1" % vts
        vob_at = extent(iso, vob_path)
        if vob_at != start + vobs:
            sys.exit("%s at sector %d, its IFO says %d" % (vob_path, vob_at, start + vobs))
        print("title set %d: IFO at %d, VOBs at %d, as the information files say"
              % (vts, ifo_at, vob_at))
    iso.close()


main()
