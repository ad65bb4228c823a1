"""Queue files built byte by byte, for the fuzz seeds (make-corpus.py) and
the whole-program runs (whole-process.py): the QU2 header of 25600 bytes,
its records of 5120 (or 5114) bytes, and the old QUE format."""
import struct

def text(s, width):
    return s.encode("latin-1")[:width].ljust(width, b" ")


def qu2_header(paths_count, last_shown=1):
    h = b"QU2" + struct.pack("<h", last_shown) + text("/pictures", 128) + text("/pictures", 128)
    ints = [1, 0, 0, paths_count, 6000 - paths_count, 0, 0, 0, 0, 2, 600, 800, 0, 2,
            600, 800, 0, 400, 300]
    h += struct.pack("<19h", *ints) + b" " * 1301
    order = b"".join(struct.pack(">H", s) for s in range(1, paths_count + 1))
    h += order.ljust(12000, b"\0")
    free = b"".join(struct.pack(">H", 6001 - i) for i in range(1, 6001 - paths_count))
    h += free.ljust(12000, b"\0")
    assert len(h) == 25600
    return h


def qu2_record(path, dated):
    r = text(path, 260)
    r += struct.pack("<hd", 7, 45000.5) if dated else struct.pack("<hh", 2, 0)
    r += struct.pack("<12h", 0, 24, 0, 0, 640, 480, 0, 3, 0, 1024, 768, 0)
    r += text("", 260) + text("", 566) + b"\0" * 4000
    return r.ljust(5120, b"\0")


def que_file(paths):
    h = b"QUE" + struct.pack("<h", 1) + text("/pictures", 128) + text("/pictures", 128)
    h += struct.pack("<8h", 1, 0, 0, 0, 0, 0, 0, 0) + b"    "
    h += struct.pack("<hh", len(paths), 0)
    order = b"".join(struct.pack(">H", s) for s in range(1, len(paths) + 1))
    h += order.ljust(2000, b"\0") + b"\0" * 2000 + b" " * 833
    f = h.ljust(5120, b"\0")
    for p in paths:
        r = text(p, 128) + struct.pack("<hd", 7, 45000.5)
        r += struct.pack("<8h", 0, 24, 0, 0, 640, 480, 0, 0) + text("", 260)
        f += r.ljust(5120, b"\0")
    return f


