#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: a few small, valid inputs for each
target, from which the fuzzer mutates. Pictures come from ImageMagick's
`convert`, today's formats from their reference encoders; queue files, settings, registry files and requests are built
here byte by byte.

    fuzz/make-corpus.py OUTDIR      # OUTDIR/<target>/<seed>
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from queuefiles import qu2_header, qu2_record, que_file  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else "fuzz-corpus"


def put(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def convert(args, ext):
    """A picture made by ImageMagick, as bytes; None when it cannot."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "seed." + ext)
        try:
            subprocess.run(["convert", *args, path], check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            return None
        with open(path, "rb") as f:
            return f.read()


# ---------------------------------------------------------------- pictures
small = ["-size", "7x5", "gradient:red-blue"]
palette = ["-size", "6x4", "plasma:fractal", "-colors", "16"]
pictures = {
    "bmp": [("rgb", small, []), ("pal8", palette, ["-type", "Palette"]),
            ("rle8", palette, ["-type", "Palette", "-compress", "RLE"])],
    "gif": [("pal", palette, []), ("mono", small, ["-monochrome"])],
    "pcx": [("rgb", small, []), ("pal", palette, ["-type", "Palette"])],
    "tga": [("rgb", small, []), ("rle", small, ["-compress", "RLE"]),
            ("grey", small, ["-colorspace", "Gray"])],
    "tif": [("rgb", small, []), ("packbits", small, ["-compress", "RLE"])],
    "jpg": [("baseline", small, []), ("progressive", small, ["-interlace", "JPEG"]),
            ("grey", small, ["-colorspace", "Gray"]),
            ("exif", small, ["-orient", "RightTop"])],
    "png": [("rgb", small, []), ("alpha", small, ["-alpha", "set", "-channel", "A",
                                                  "-evaluate", "set", "50%"]),
            ("interlaced", small, ["-interlace", "PNG"])],
    "ico": [("icon", ["-size", "16x16", "gradient:red-blue"], [])],
}
made = {}
for ext, variants in pictures.items():
    for name, source, options in variants:
        data = convert([*source, *options], ext)
        if data is None:
            continue
        made[(ext, name)] = data
        put("load_" + ext, name + "." + ext, data)


def encoded(tool, ext, source_options):
    """A picture made by a format's reference encoder from a PNG, as bytes;
    None when it cannot. tool: the command with IN and OUT for the files."""
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.png"), os.path.join(tmp, "seed." + ext)
        try:
            subprocess.run(["convert", *source_options, src], check=True, capture_output=True)
            subprocess.run([{"IN": src, "OUT": dst}.get(a, a) for a in tool], check=True,
                           capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            return None
        with open(dst, "rb") as f:
            return f.read()


alpha = [*small, "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"]
deep = [*small, "-depth", "16"]
encoders = {
    "webp": [("lossy", ["cwebp", "-quiet", "-q", "80", "IN", "-o", "OUT"], small),
             ("lossless", ["cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"], small),
             ("alpha", ["cwebp", "-quiet", "-q", "80", "IN", "-o", "OUT"], alpha)],
    "avif": [("rgb", ["avifenc", "-s", "10", "IN", "OUT"], small),
             ("alpha", ["avifenc", "-s", "10", "IN", "OUT"], alpha),
             ("deep", ["avifenc", "-s", "10", "--depth", "10", "IN", "OUT"], deep)],
    "heic": [("rgb", ["heif-enc", "-q", "50", "IN", "-o", "OUT"], small),
             ("alpha", ["heif-enc", "-q", "50", "IN", "-o", "OUT"], alpha)],
    "jxl": [("lossy", ["cjxl", "IN", "OUT", "-d", "1"], small),
            ("lossless", ["cjxl", "IN", "OUT", "-d", "0"], small),
            ("alpha", ["cjxl", "IN", "OUT", "-d", "1"], alpha)],
}
for ext, variants in encoders.items():
    for name, tool, source in variants:
        data = encoded(tool, ext, source)
        if data is not None:
            put("load_" + ext, name + "." + ext, data)

for (ext, name), data in made.items():
    if ext == "pcx":
        put("pcx", name + ".pcx", data)
    if ext == "tga":
        put("tga", name + ".tga", data)
    if ext in ("jpg", "png"):
        # Shrink: a format byte, the target size, then the file.
        flag = b"\x01" if ext == "png" else b"\x00"
        put("shrink", name + "." + ext, flag + struct.pack("<HH", 3, 2) + data)

# Large enough that the shrinking decoder takes them.
for ext in ("jpg", "png"):
    data = convert(["-size", "64x48", "gradient:yellow-navy"], ext)
    if data:
        flag = b"\x01" if ext == "png" else b"\x00"
        put("shrink", "larger." + ext, flag + struct.pack("<HH", 20, 15) + data)

# ---------------------------------------------------------------- resampler
put("resample", "square", struct.pack("<HHHHB", 9, 9, 4, 4, 3) + bytes(range(64)))
put("resample", "wide", struct.pack("<HHHHB", 40, 3, 7, 2, 1) + bytes(range(0, 250, 7)))

# ---------------------------------------------------------------- EXIF
def exif(little, orientation):
    e = "<" if little else ">"
    tiff = (b"II" if little else b"MM") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack(e + "I", 0)
    return b"Exif\0\0" + tiff


put("exif", "intel", exif(True, 6))
put("exif", "motorola", exif(False, 8))

# ---------------------------------------------------------------- queues
header = qu2_header(2)
rec1, rec2 = qu2_record("/pictures/a.jpg", False), qu2_record("/pictures/b.png", True)
put("queue_records", "header", b"\x00" + header)
put("queue_records", "record-short", b"\x01" + rec1[:5114])
put("queue_records", "record-dated", b"\x01" + rec2)
que = que_file(["/pictures/old.bmp"])
put("queue_records", "old-header", b"\x02" + que[:5118])
put("queue_records", "old-record", b"\x03" + que[5120:])
put("queue_open", "two-images", b"\x00" + header + rec1 + rec2)
put("queue_open", "empty", b"\x00" + qu2_header(0, 0))
put("queue_open", "old-format", b"\x01" + que)
# A queue with a journal of its header beside it.
journal_payload = header
journal = b"MQJOURN1" + struct.pack("<QQQI", 0, 0, 0, len(journal_payload)) + journal_payload
put("queue_open", "with-journal", b"\x00" + header + rec1 + rec2 + b"\xff\xfe" + journal + b"\0" * 8)

# ---------------------------------------------------------------- settings
for i, t in enumerate(["5", "0.05", " 1 000.5x", "-1", "yes", "On", "0 0", "5000",
                       "192 128 64", "-1.0", "0.6", "Image"]):
    put("text_rules", "text%02d" % i, t.encode())

put("settings_file", "plain", b"[Muralo32]\nTimerTime=5\nUseHotCorner=Yes\n"
    b"FileAlias=\"/pictures/b, c.jpg\"\nDefaultSoundFile=/sounds/a\\tb.wav\n\n"
    b"[Lantern32]\nProgramPath=/opt/lantern\n")
put("settings_file", "escapes", b"[General]\nA=\"  spaced  \"\nB=x\\x41\\0\\n;c\n"
    b"[%General]\nC=@@at\nD=caf\xc3\xa9\n")

# ---------------------------------------------------------------- registry
put("registry", "desktop", b'{"80000001\\\\Control Panel\\\\Desktop": '
    b'{"Wallpaper": "/tmp/muralo32.bmp", "TileWallpaper": "0", "WallpaperOriginX": 12},'
    b' "profile:Colors": {"Background": "0 128 128"}}')
put("registry", "empty", b"{}")

# ---------------------------------------------------------------- commands
for name, request in [("change", b"Change\n"), ("timer", b"TimerOn\n"),
                      ("partial", b"Rest"), ("two", b"Close\nRestore\n")]:
    put("command", name, request)
