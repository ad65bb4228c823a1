#!/usr/bin/env python3
"""Writes sound pictures at the program's pixel limit (10000 x 10000), one
of each kind whose decoder once took two copies of the pixels: an RLE TGA,
an RLE8 and an RLE4 BMP, a PCX, a GIF whose logical screen holds one 1 x 1
frame, an icon holding a PNG, and a deflate TIFF. Small files (runs of one colour),
large pictures: for measuring `muralo32 --change` on them with
whole-process.py replay and its --memory-mb limit.

    fuzz/make-limit-pictures.py OUTDIR [SIDE]
"""
import os
import struct
import sys
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else "limit-pictures"
side = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
os.makedirs(out, exist_ok=True)


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def runs(count, longest):
    while count > 0:
        n = min(count, longest)
        yield n
        count -= n


# TGA type 10 (RLE true colour), 32 bits with 8 of alpha, top-down rows.
tga = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 32, 0x28))
row = bytearray()
for n in runs(side, 128):
    row += bytes([0x80 | (n - 1), 40, 120, 200, 128])
tga += row * side
put("limit.tga", bytes(tga))

# BMP RLE8: each row runs of one index, an end of line; end of bitmap.
palette = b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(256))
row = b"".join(bytes([n, 7]) for n in runs(side, 255)) + b"\0\0"
pixels = row * side + b"\0\1"
offset = 14 + 40 + len(palette)
bmp = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
bmp += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
put("limit-rle8.bmp", bmp + palette + pixels)

# BMP RLE4: runs of two alternating indices, 16 colours.
palette = b"".join(struct.pack("<BBBB", 16 * i, 255 - 16 * i, 8 * i, 0) for i in range(16))
row = b"".join(bytes([n, 0x5A]) for n in runs(side, 254)) + b"\0\0"
pixels = row * side + b"\0\1"
offset = 14 + 40 + len(palette)
bmp = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
bmp += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 4, 2, len(pixels), 2835, 2835, 16, 0)
put("limit-rle4.bmp", bmp + palette + pixels)

# PCX, 8 bits, one plane, runs of at most 63, the 256-colour palette.
pcx = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, side - 1, side - 1, 72, 72)
pcx += b"\0" * 48 + b"\0" + bytes([1]) + struct.pack("<HH", side, 1) + b"\0" * 58
row = b"".join(bytes([0xC0 | n, 9]) for n in runs(side, 63))
put("limit.pcx", pcx + row * side + b"\x0c" + bytes(range(256)) * 3)

# GIF: a logical screen of side x side, one 1 x 1 frame.
gif = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
gif += b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00;"
put("limit-screen.gif", gif)


# PNG, 8-bit RGB, rows compressed as they come.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


z = zlib.compressobj(9)
line = b"\0" + bytes([30, 90, 160]) * side
idat = b"".join(z.compress(line) for _ in range(side)) + z.flush()
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", idat) + chunk(b"IEND", b"")
put("limit.png", png)
ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 22)
put("limit-png.ico", ico + png)

# TIFF, 8-bit RGB, deflate, 16 rows a strip.
rows_per_strip = 16
strips = []
raw_row = bytes([200, 44, 40]) * side
for first in range(0, side, rows_per_strip):
    n = min(rows_per_strip, side - first)
    strips.append(zlib.compress(raw_row * n, 9))
data = b"".join(strips)
count = len(strips)
offsets, at = [], 8
for s in strips:
    offsets.append(at)
    at += len(s)
extra = at  # bits per sample, then the strip arrays
bits_at, offsets_at = extra, extra + 6
counts_at = offsets_at + 4 * count
ifd_at = counts_at + 4 * count
entries = [
    (256, 4, 1, side), (257, 4, 1, side), (258, 3, 3, bits_at), (259, 3, 1, 8),
    (262, 3, 1, 2), (273, 4, count, offsets_at), (277, 3, 1, 3), (278, 4, 1, rows_per_strip),
    (279, 4, count, counts_at), (284, 3, 1, 1),
]
tif = b"II*\0" + struct.pack("<I", ifd_at) + data + struct.pack("<HHH", 8, 8, 8)
tif += b"".join(struct.pack("<I", o) for o in offsets)
tif += b"".join(struct.pack("<I", len(s)) for s in strips)
tif += struct.pack("<H", len(entries))
for tag, kind, n, value in entries:
    packed = struct.pack("<H", value) + b"\0\0" if kind == 3 and n == 1 else struct.pack("<I", value)
    tif += struct.pack("<HHI", tag, kind, n) + packed
tif += struct.pack("<I", 0)
put("limit-deflate.tif", tif)
