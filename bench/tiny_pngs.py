#!/usr/bin/env python3
"""Writes COUNT tiny PNG files into FOLDER: 16 x 16 RGB, each of its own colour, as one writer makes
them, so that the default settings slim none smaller and a run costs what each file's scheduling
and checks cost. Named image-NNNNNN.png.

    tiny_pngs.py FOLDER COUNT
"""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    for i in range(count):
        pixel = bytes(((i * 7) & 255, (i >> 3) & 255, (i >> 11) & 255))
        rows = b"".join(b"\0" + pixel * 16 for _ in range(16))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
        with open("%s/image-%06d.png" % (folder, i), "wb") as f:
            f.write(png)


if __name__ == "__main__":
    main()
