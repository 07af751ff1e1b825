#!/usr/bin/env python3
"""Python's zipfile as an independent peer of the ZIP tests.

  zip_tool.py check ARCHIVE             one line per entry: name, size, flag bits, method;
                                        then "testzip ok" when every CRC matches
  zip_tool.py make MODE ARCHIVE FILE... writes an archive of the files under their bare names;
                                        MODE: deflated, stored, zip64 (forced ZIP64 records),
                                        stream (ARCHIVE "-": to stdout with data descriptors)
"""
import os
import sys
import zipfile


def check(archive):
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            print("%s\t%d\t%d\t%d" % (info.filename, info.file_size, info.flag_bits, info.compress_type))
        bad = z.testzip()
        print("testzip ok" if bad is None else "testzip failed: %s" % bad)


def make(mode, archive, files):
    method = zipfile.ZIP_STORED if mode == "stored" else zipfile.ZIP_DEFLATED
    target = sys.stdout.buffer if archive == "-" else archive
    with zipfile.ZipFile(target, "w", compression=method) as z:
        for f in files:
            name = os.path.basename(f)
            if mode == "zip64":
                with open(f, "rb") as src, z.open(name, "w", force_zip64=True) as dst:
                    dst.write(src.read())
            else:
                z.write(f, name)


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2])
    else:
        make(sys.argv[2], sys.argv[3], sys.argv[4:])
