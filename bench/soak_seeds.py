#!/usr/bin/env python3
"""Writes small mixed seed files for bench/soak.sh: PNG images, PPM sources for JPEGs, and
one-page PDFs whose images (Flate RGB and, given JPEG files, DCT) are drawn smaller than their
pixels, so the PDF pass resamples them.

    soak_seeds.py OUTDIR COUNT [JPEG...]
"""
import os
import random
import sys
import zlib


def picture(width, height, seed):
    """RGB bytes: a smooth gradient with a little grain, row after row."""
    rng = random.Random(seed)
    grain = bytes(rng.randrange(0, 8) for _ in range(3 * width + 64))
    rows = []
    for y in range(height):
        g = y * 255 // max(height - 1, 1)
        start = rng.randrange(0, 64)
        row = bytearray(3 * width)
        row[0::3] = bytes(x * 255 // max(width - 1, 1) for x in range(width))
        row[1::3] = bytes([g]) * width
        row[2::3] = bytes((x + y) * 255 // (width + height) for x in range(width))
        noise = grain[start:start + 3 * width]
        rows.append(bytes((a ^ b) for a, b in zip(row, noise)))
    return b"".join(rows)


def png(path, width, height, rgb):
    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")

    stride = 3 * width
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    ihdr = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def jpeg_size(data):
    """Width and height from a JPEG's first SOF marker."""
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            break
        marker, length = data[i + 1], int.from_bytes(data[i + 2:i + 4], "big")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return int.from_bytes(data[i + 7:i + 9], "big"), int.from_bytes(data[i + 5:i + 7], "big")
        i += 2 + length
    return None


def pdf(path, images):
    """images: (width, height, filter, data), each drawn in a box a third of its pixel size."""
    objects = [b"<</Type/Catalog/Pages 2 0 R>>", None, None]
    names, content = [], []
    for index, (width, height, filt, data) in enumerate(images):
        number = 4 + index
        names.append(b"/Im%d %d 0 R" % (index, number))
        content.append(b"q %d 0 0 %d %d %d cm /Im%d Do Q" % (width // 3, height // 3, 20 + 30 * index, 20 + 40 * index, index))
        objects.append(b"<</Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/DeviceRGB/BitsPerComponent 8"
                       b"/Filter/%s/Length %d>>stream\n" % (width, height, filt, len(data)) + data + b"\nendstream")
    stream = b"\n".join(content)
    content_number = 4 + len(images)
    objects.append(b"<</Length %d>>stream\n" % len(stream) + stream + b"\nendstream")
    objects[1] = b"<</Type/Pages/Kids[3 0 R]/Count 1>>"
    objects[2] = (b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<<" + b"".join(names) +
                  b">>>>/Contents %d 0 R>>" % content_number)
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    folder, count, jpegs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    jpeg_data = []
    for name in jpegs:
        with open(name, "rb") as f:
            data = f.read()
        size = jpeg_size(data)
        if size:
            jpeg_data.append((size[0], size[1], b"DCTDecode", data))
    rng = random.Random(20261216)
    for i in range(count):
        width, height = rng.randrange(200, 1400), rng.randrange(150, 1000)
        kind = i % 3
        if kind == 0:
            png(os.path.join(folder, "seed-%03d.png" % i), width, height, picture(width, height, i))
        elif kind == 1:
            ppm(os.path.join(folder, "seed-%03d.ppm" % i), width, height, picture(width, height, i))
        else:
            images = []
            for j in range(rng.randrange(1, 5)):
                if jpeg_data and j % 2 == 1:
                    images.append(rng.choice(jpeg_data))
                    continue
                w, h = rng.randrange(150, 900), rng.randrange(120, 700)
                images.append((w, h, b"FlateDecode", zlib.compress(picture(w, h, 1000 * i + j), 6)))
            pdf(os.path.join(folder, "seed-%03d.pdf" % i), images)


if __name__ == "__main__":
    main()
