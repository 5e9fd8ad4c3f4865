#!/usr/bin/python3
"""Packs a DVD folder (VIDEO_TS, AUDIO_TS) into the input of the dvd_ifo fuzz target:
entries of a name number, a 16-bit little-endian length, and for an information file its
contents (at most 65535 bytes); other files give their size in sectors."""
import os
import struct
import sys

# The same order as kNames in dvd_ifo_fuzz.cpp.
NAMES = [
    "VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VIDEO_TS.VOB", "VIDEO_TS/VIDEO_TS.BUP",
    "VIDEO_TS/VTS_01_0.IFO", "VIDEO_TS/VTS_01_0.VOB", "VIDEO_TS/VTS_01_1.VOB",
    "VIDEO_TS/VTS_01_2.VOB", "VIDEO_TS/VTS_01_0.BUP", "VIDEO_TS/VTS_02_0.IFO",
    "VIDEO_TS/VTS_02_0.VOB", "VIDEO_TS/VTS_02_1.VOB", "VIDEO_TS/VTS_02_0.BUP",
    "AUDIO_TS/AUDIO_TS.IFO", "AUDIO_TS/AUDIO_TS.VOB", "AUDIO_TS/AUDIO_TS.BUP",
    "AUDIO_TS/AUDIO_PP.IFO", "AUDIO_TS/DVDAUDIO.MKB", "AUDIO_TS/AUDIO_SV.IFO",
    "AUDIO_TS/AUDIO_SV.VOB", "AUDIO_TS/AUDIO_SV.BUP", "AUDIO_TS/ATS_01_0.IFO",
    "AUDIO_TS/ATS_01_1.AOB", "AUDIO_TS/ATS_01_0.BUP", "AUDIO_TS/ATS_02_0.IFO",
    "AUDIO_TS/ATS_02_1.AOB", "AUDIO_TS/ATS_02_0.BUP", "AUDIO_TS/DVDAUDIO.BUP",
    "README.TXT",
]


def main(folder, out):
    data = bytearray()
    for number, name in enumerate(NAMES):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            continue
        if name.endswith(".IFO"):
            contents = open(path, "rb").read()[:65535]
            data += struct.pack("<BH", number, len(contents)) + contents
        else:
            sectors = (os.path.getsize(path) + 2047) // 2048
            data += struct.pack("<BH", number, min(sectors, 65535))
    open(out, "wb").write(data)
    return 0 if data else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
