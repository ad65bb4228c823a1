#!/usr/bin/env python3
"""Fuzzes the whole installed program, the way a cron job or a key binding
runs it: `muralo32 --change QUEUE --desktop file --screen 1024x768`, with no
display, on a one-picture queue in scratch user folders. The fuzz targets
see one decoder each inside a graphical application; this sees every road
the headless change takes, under the bare application it really has.

A run is a finding when the program dies of a signal, runs longer than the
time limit (5 s; killed at twice that, a hang), or peaks above the memory
limit (300 MB). The exit code itself is no finding: a damaged picture is
reported with 1.

    whole-process.py replay PROGRAM WORKDIR DIR...
        every file of the folders once (a picture's format by its
        extension, or by a load_<ext> folder name; files of settings_file
        and registry folders as the settings and the registry file of a
        change of a sound JPEG); the end status is 1 when any run is a
        finding.
    whole-process.py fuzz PROGRAM WORKDIR DIR... [--seconds N] [--count N]
                     [--kinds ext,ext,queue,settings,registry] [--seed N]
        mutated pictures of every format met in the folders, mutated queue
        records and headers, mutated settings files and mutated registry
        files, each kind for N seconds or N runs, whichever ends first.
        Findings are kept in WORKDIR/findings/<kind>/ with a note of what
        happened.
"""
import argparse
import os
import random
import shutil
import signal
import struct
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from queuefiles import qu2_header, qu2_record  # noqa: E402

FORMATS = ["avif", "bmp", "gif", "heic", "ico", "jpg", "jxl", "pcx", "png", "tga", "tif", "webp"]
SCREEN = "1024x768"
TIME_LIMIT = 5.0
MEMORY_LIMIT_KB = 300 * 1024


# ---------------------------------------------------------------- one run
class Sandbox:
    """Scratch user folders for one worker: config, data, run, tmp."""

    def __init__(self, root):
        self.root = root
        for name in ("config", "data", "run", "tmp", "work"):
            os.makedirs(os.path.join(root, name), exist_ok=True)
        os.chmod(os.path.join(root, "run"), 0o700)
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "temp"):
            env.pop(name, None)
        # In a sanitizer build a report is a signal too, not an exit code
        # that a damaged picture also gives. Leaks are the fuzz targets'
        # business (they run with leak checks); here they are not looked for.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            env[name] = "abort_on_error=1:" + env.get(name, "")
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
        env.update(XDG_CONFIG_HOME=os.path.join(root, "config"),
                   XDG_DATA_HOME=os.path.join(root, "data"),
                   XDG_RUNTIME_DIR=os.path.join(root, "run"),
                   TMPDIR=os.path.join(root, "tmp"))
        self.env = env

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def reset(self, settings=None, registry=None):
        """Forgets what the last run left: its settings, its registry file
        and its bitmap; the settings and registry file given are the run's."""
        for name in ("config", "data", "tmp", "work"):
            shutil.rmtree(self.path(name), ignore_errors=True)
            os.makedirs(self.path(name))
        if settings is not None:
            with open(self.path("config", "Northfen.ini"), "wb") as f:
                f.write(settings)
        if registry is not None:
            os.makedirs(self.path("config", "Northfen"))
            with open(self.path("config", "Northfen", "registry.json"), "wb") as f:
                f.write(registry)


def run_change(program, box, queue):
    """Runs one change; (what, seconds, peak KB, exit code or -signal)."""
    import subprocess
    start = time.monotonic()
    proc = subprocess.Popen([program, "--change", queue, "--screen", SCREEN, "--desktop", "file"],
                            env=box.env, cwd=box.path("work"), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    killed = []

    def kill():
        killed.append(True)
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(2 * TIME_LIMIT, kill)
    timer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    timer.cancel()
    proc.returncode = 0  # reaped here; keeps Popen from waiting again
    seconds = time.monotonic() - start
    peak = usage.ru_maxrss
    code = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
    if killed:
        what = "hang"
    elif code < 0:
        what = "signal %d" % -code
    elif seconds > TIME_LIMIT:
        what = "slow"
    elif peak > MEMORY_LIMIT_KB:
        what = "memory"
    else:
        what = None
    return what, seconds, peak, code


HEADER_INTS = 3 + 2 + 128 + 128  # magic, last shown, two folders
LARGE_METHOD, SMALL_METHOD = 9, 13  # of the header's integers


def queue_header(fitted):
    """A one-picture header: pictures shown at their own size, or fitted
    to the screen proportionally (the decoders' scaled roads)."""
    h = bytearray(qu2_header(1, 0))
    if fitted:
        for field in (LARGE_METHOD, SMALL_METHOD):
            struct.pack_into("<h", h, HEADER_INTS + 2 * field, 0)
    return bytes(h)


def picture_queue(box, picture_bytes, ext, record=None, header=None):
    """A one-picture queue in the sandbox's work folder; its path."""
    picture = box.path("work", "picture." + ext)
    with open(picture, "wb") as f:
        f.write(picture_bytes)
    queue = box.path("work", "queue.qu2")
    with open(queue, "wb") as f:
        f.write(header if header is not None else queue_header(False))
        f.write(record if record is not None else qu2_record(picture, False))
    return queue


# ---------------------------------------------------------------- inputs
def format_of(path):
    """The picture format a file stands for: its folder's load_<ext> name,
    else its extension; None for anything else."""
    folder = os.path.basename(os.path.dirname(path))
    if folder.startswith("load_") and folder[5:] in FORMATS:
        return folder[5:]
    if folder in ("pcx", "tga"):
        return folder
    if folder == "shrink":
        return None  # a target's own framing before the picture
    ext = os.path.splitext(path)[1][1:].lower()
    return ext if ext in FORMATS else None


def pictures_in(folders):
    found = []
    for top in folders:
        if os.path.isfile(top):
            ext = format_of(top)
            found += [(ext, top)] if ext else []
        for here, _, files in os.walk(top):
            for name in sorted(files):
                path = os.path.join(here, name)
                ext = format_of(path)
                if ext:
                    found.append((ext, path))
    return found


def files_of(folders, folder_name):
    """The files of every folder of that name in the folders."""
    found = []
    for top in folders:
        for here, _, files in os.walk(top):
            if os.path.basename(here) == folder_name:
                found += [os.path.join(here, n) for n in sorted(files)]
    return found


def settings_in(folders):
    return files_of(folders, "settings_file")


def registries_in(folders):
    return files_of(folders, "registry")


INTERESTING16 = [0, 1, 2, 3, 7, 8, 16, 32, 255, 256, 4096, 10000, 16000, 32767, 65535, 32768]
INTERESTING32 = INTERESTING16 + [0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 1 << 24]


def mutate(rng, data, others=()):
    """A few of the usual changes: flipped bits, bytes set, interesting
    16- and 32-bit values (both byte orders), cut, grown, a piece of
    another seed spliced in."""
    d = bytearray(data)
    for _ in range(rng.choice([1, 1, 1, 2, 3, 5])):
        op = rng.randrange(8)
        if not d:
            d += bytes([rng.randrange(256)])
            continue
        i = rng.randrange(len(d))
        if op == 0:
            d[i] ^= 1 << rng.randrange(8)
        elif op == 1:
            d[i] = rng.choice([0, 1, 0x7F, 0x80, 0xFF, rng.randrange(256)])
        elif op == 2 and i + 2 <= len(d):
            d[i:i + 2] = struct.pack(rng.choice("<>") + "H", rng.choice(INTERESTING16) & 0xFFFF)
        elif op == 3 and i + 4 <= len(d):
            d[i:i + 4] = struct.pack(rng.choice("<>") + "I", rng.choice(INTERESTING32) & 0xFFFFFFFF)
        elif op == 4:
            del d[i:i + rng.randrange(1, 16)]
        elif op == 5:
            d[i:i] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 16)))
        elif op == 6:
            del d[rng.randrange(len(d)):]
        elif op == 7 and others:
            o = rng.choice(others)
            if o:
                j = rng.randrange(len(o))
                d[i:i + 16] = o[j:j + rng.randrange(1, 64)]
    return bytes(d)


def mutate_record(rng, record):
    """A record whose sizes and options are damaged: its twelve integers
    after the path and date, mostly, and now and then any byte."""
    d = bytearray(record)
    lead = 260 + 4  # path, then the short date form
    for _ in range(rng.choice([1, 2, 3])):
        if rng.random() < 0.8:
            field = rng.randrange(12)
            value = rng.choice(INTERESTING16 + [rng.randrange(-32768, 32768)])
            d[lead + 2 * field:lead + 2 * field + 2] = struct.pack("<H", value & 0xFFFF)
        else:
            d = bytearray(mutate(rng, bytes(d)))
    return bytes(d)


def mutate_header(rng, header):
    d = bytearray(header)
    ints = HEADER_INTS
    for _ in range(rng.choice([1, 2, 3])):
        if rng.random() < 0.8:
            field = rng.randrange(19)
            value = rng.choice(INTERESTING16 + [rng.randrange(-32768, 32768)])
            d[ints + 2 * field:ints + 2 * field + 2] = struct.pack("<H", value & 0xFFFF)
        else:
            d = bytearray(mutate(rng, bytes(d)))
    return bytes(d)


# ---------------------------------------------------------------- findings
class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.runs = {}
        self.findings = {}
        self.worst = {}

    def add(self, kind, result):
        what, seconds, peak, _ = result
        with self.lock:
            self.runs[kind] = self.runs.get(kind, 0) + 1
            w = self.worst.setdefault(kind, [0.0, 0, 0])
            w[0] = max(w[0], seconds)
            w[1] = max(w[1], peak)
            w[2] += 1 if result[3] == 0 else 0
            if what:
                self.findings.setdefault(kind, {}).setdefault(what, 0)
                self.findings[kind][what] += 1

    def report(self, out=sys.stdout):
        for kind in sorted(self.runs):
            found = self.findings.get(kind, {})
            text = ", ".join("%d %s" % (n, w) for w, n in sorted(found.items())) or "clean"
            seconds, peak, changed = self.worst[kind]
            print("%-9s %6d runs, %d changed the wallpaper, %s (slowest %.2f s, peak %d MB)" %
                  (kind, self.runs[kind], changed, text, seconds, peak // 1024), file=out)
        return sum(sum(f.values()) for f in self.findings.values())


def keep_finding(workdir, kind, box, result, note):
    what, seconds, peak, code = result
    folder = os.path.join(workdir, "findings", kind)
    os.makedirs(folder, exist_ok=True)
    stem = "%s-%s-%d" % (what.replace(" ", ""), time.strftime("%H%M%S"), random.randrange(10**6))
    shutil.copytree(box.path("work"), os.path.join(folder, stem))
    settings = box.path("config", "Northfen.ini")
    if os.path.exists(settings):
        shutil.copy(settings, os.path.join(folder, stem, "Northfen.ini"))
    registry = box.path("config", "Northfen", "registry.json")
    if os.path.exists(registry):
        shutil.copy(registry, os.path.join(folder, stem, "registry.json"))
    with open(os.path.join(folder, stem, "what.txt"), "w") as f:
        f.write("%s: %.2f s, peak %d MB, exit %s\n%s\n" % (what, seconds, peak // 1024, code, note))
    return os.path.join(folder, stem)


# ---------------------------------------------------------------- modes
def replay(args):
    files = pictures_in(args.dirs)
    if not files:
        print("replay: no pictures in " + " ".join(args.dirs), file=sys.stderr)
        return 1
    tally = Tally()
    failures = []
    lock = threading.Lock()
    boxes = [Sandbox(os.path.join(args.scratch, "box%d" % i)) for i in range(args.jobs)]
    free = list(boxes)

    base = first_jpeg(files)

    def one(item):
        kind, path, fitted = item
        with lock:
            box = free.pop()
        try:
            with open(path, "rb") as f:
                data = f.read()
            if kind in FORMATS:
                box.reset()
                queue = picture_queue(box, data, kind, header=queue_header(fitted))
            else:
                box.reset(**{kind: data})
                queue = picture_queue(box, base, "jpg")
            result = run_change(args.program, box, queue)
            tally.add(kind, result)
            if result[0]:
                with lock:
                    failures.append("%s%s: %s (%.2f s, %d MB)" %
                                    (path, ", fitted" if fitted else "", result[0], result[1],
                                     result[2] // 1024))
        finally:
            with lock:
                free.append(box)

    # Each picture at its own size and fitted to the screen; each settings
    # and registry file as the change of a sound picture reads it.
    runs = [(ext, path, fitted) for ext, path in files for fitted in (False, True)]
    if base is not None:
        runs += [("settings", path, False) for path in settings_in(args.dirs)]
        runs += [("registry", path, False) for path in registries_in(args.dirs)]
    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(one, runs))
    tally.report()
    for f in failures:
        print("FINDING " + f, file=sys.stderr)
    print("%d passed, %d failed" % (len(runs) - len(failures), len(failures)))
    return 1 if failures else 0


def first_jpeg(pictures):
    """The bytes of the first JPEG among (format, path) pairs, or None."""
    for ext, path in pictures:
        if ext == "jpg":
            with open(path, "rb") as f:
                return f.read()
    return None


def fuzz(args):
    rng = random.Random(args.seed)
    pictures = pictures_in(args.dirs)
    by_format = {}
    for ext, path in pictures:
        with open(path, "rb") as f:
            by_format.setdefault(ext, []).append(f.read())
    def contents(paths):
        out = []
        for path in paths:
            with open(path, "rb") as f:
                out.append(f.read())
        return out

    settings = contents(settings_in(args.dirs))
    registries = contents(registries_in(args.dirs))
    kinds = (args.kinds.split(",") if args.kinds else
             sorted(by_format) + ["queue", "settings", "registry"])
    base = by_format.get("jpg", [None])[0] or by_format.get("png", [None])[0]
    tally = Tally()
    kept = []
    lock = threading.Lock()
    for kind in kinds:
        if kind in FORMATS and kind not in by_format:
            print("%s: no seeds" % kind, file=sys.stderr)
            continue
        if (kind == "settings" and not settings) or (kind == "registry" and not registries):
            continue
        deadline = time.monotonic() + args.seconds
        count = [0]
        seeds = by_format.get(kind, [])
        boxes = [Sandbox(os.path.join(args.scratch, "box%d" % i)) for i in range(args.jobs)]

        def worker(box, wrng):
            while True:
                with lock:
                    if time.monotonic() >= deadline or count[0] >= args.count:
                        return
                    count[0] += 1
                if kind in FORMATS:
                    data = mutate(wrng, wrng.choice(seeds), seeds)
                    box.reset()
                    fitted = wrng.random() < 0.5
                    queue = picture_queue(box, data, kind, header=queue_header(fitted))
                    note = "a mutated .%s picture" % kind
                elif kind == "queue":
                    box.reset()
                    picture = box.path("work", "picture.jpg")
                    record = qu2_record(picture, False)
                    header = queue_header(wrng.random() < 0.5)
                    if wrng.random() < 0.7:
                        record = mutate_record(wrng, record)
                    else:
                        header = mutate_header(wrng, header)
                    queue = picture_queue(box, base, "jpg", record, header)
                    note = "a mutated queue record or header over a sound JPEG"
                elif kind == "registry":
                    box.reset(registry=mutate(wrng, wrng.choice(registries), registries))
                    queue = picture_queue(box, base, "jpg")
                    note = "a mutated registry file"
                else:
                    box.reset(mutate(wrng, wrng.choice(settings), settings))
                    queue = picture_queue(box, base, "jpg")
                    note = "a mutated settings file"
                result = run_change(args.program, box, queue)
                tally.add(kind, result)
                if result[0]:
                    where = keep_finding(args.workdir, kind, box, result, note)
                    with lock:
                        kept.append(where)

        threads = [threading.Thread(target=worker, args=(b, random.Random(rng.random())))
                   for b in boxes]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    found = tally.report()
    for where in kept:
        print("FINDING kept in " + where, file=sys.stderr)
    return 1 if found else 0


def main():
    global TIME_LIMIT, MEMORY_LIMIT_KB
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=["replay", "fuzz"])
    parser.add_argument("program")
    parser.add_argument("workdir")
    parser.add_argument("dirs", nargs="+")
    parser.add_argument("--seconds", type=float, default=60, help="per kind (fuzz)")
    parser.add_argument("--count", type=int, default=10**9, help="runs per kind (fuzz)")
    parser.add_argument("--kinds", default="",
                        help="comma-separated formats, queue, settings, registry")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--time-limit", type=float, default=TIME_LIMIT, help="seconds a run")
    parser.add_argument("--memory-mb", type=int, default=MEMORY_LIMIT_KB // 1024,
                        help="peak memory a run")
    args = parser.parse_args()
    TIME_LIMIT = args.time_limit
    MEMORY_LIMIT_KB = args.memory_mb * 1024
    # The program runs in a sandbox folder: every path it is given is whole.
    args.program = os.path.abspath(args.program)
    args.workdir = os.path.abspath(args.workdir)
    args.dirs = [os.path.abspath(d) for d in args.dirs]
    os.makedirs(args.workdir, exist_ok=True)
    # Findings stay in the work folder; the sandboxes go with each run.
    with tempfile.TemporaryDirectory(dir=args.workdir) as scratch:
        args.scratch = scratch
        return replay(args) if args.mode == "replay" else fuzz(args)


if __name__ == "__main__":
    sys.exit(main())
