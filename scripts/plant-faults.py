#!/usr/bin/env python3
"""Plants faults one at a time and tells which ones the tests catch.

Each fault is a small change to one rule of one layer: the file, the exact
text it holds once, and what to put in its place. For each fault the file is
changed, that layer's test program is built and run (in the environment
scripts/test.sh gives the tests), the result is recorded as caught or
survived, and the file is put back, whatever happens, Ctrl-C included.

    nice -n 10 scripts/plant-faults.py [--build build] [--layer engine] [--fault ID]...
    scripts/plant-faults.py --list

Not part of `make test`: a run takes many rebuilds.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# (id, layer's test program, file, original text, replacement, what it breaks)
FAULTS = [
    # store
    ("store-ini-semicolon", "platform_store", "src/platform/store/IniText.cpp",
     "if (c == ';' || c == ',' || c == '=') quotes = true;",
     "if (c == ',' || c == '=') quotes = true;",
     "a value holding ';' alone is written unquoted"),
    ("store-ini-comment", "platform_store", "src/platform/store/IniText.cpp",
     "if (c == ';' && !quoted) break;", "if (c == ';' && quoted) break;",
     "a comment is taken inside quotes, not outside"),
    ("store-registry-buffer", "platform_store", "src/platform/store/RegistryStore.cpp",
     "text.toUtf8().size() + 1 > kReadBufferBytes", "text.toUtf8().size() > kReadBufferBytes",
     "the read buffer forgets the terminating NUL"),
    ("store-registry-roots", "platform_store", "src/platform/store/RegistryStore.cpp",
     "root <= 0x80000006u", "root < 0x80000006u", "the last predefined root refused"),
    # system
    ("system-enoent-file", "platform_system", "src/platform/system/FileErrorNumbers.cpp",
     "return 53;", "return 76;", "a missing file reads as a missing path"),
    ("system-sound-busy", "platform_system", "src/platform/system/SoundPlayer.cpp",
     "hooks_.nowMs() < busyUntil_", "hooks_.nowMs() > busyUntil_",
     "a playing sound reads as finished"),
    ("system-kernel-version", "platform_system", "src/platform/system/SystemInfo.cpp",
     "return major * 100 + minor;", "return major * 10 + minor;",
     "the kernel's version number misweighted"),
    # imaging
    ("imaging-exif-range", "platform_imaging", "src/platform/imaging/ExifOrientation.cpp",
     "value >= 1 && value <= 8", "value >= 1 && value < 8",
     "orientation 8 ignored"),
    ("imaging-exif-tag", "platform_imaging", "src/platform/imaging/ExifOrientation.cpp",
     "if (u16(at) != 0x0112) continue;", "if (u16(at) != 0x0113) continue;",
     "the orientation tag never found"),
    ("imaging-jpeg-soi", "platform_imaging", "src/platform/imaging/JpegStream.cpp",
     "if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return frame;",
     "if (n < 4 || d[0] != 0xFF || d[1] != 0xD9) return frame;",
     "the JPEG start marker misread"),
    # session
    ("session-saver-active", "platform_session", "src/platform/session/ScreenSaverControl.cpp",
     "return timeout && *timeout > 0;", "return timeout && *timeout >= 0;",
     "a zero timeout reads as an active screen saver"),
    ("session-saver-kept", "platform_session", "src/platform/session/ScreenSaverControl.cpp",
     "if (kept <= 0) kept = kDefaultTimeout;", "if (kept < 0) kept = kDefaultTimeout;",
     "switching on again with no kept timeout leaves it off"),
    ("session-workarea-desktop", "platform_session", "src/platform/session/SessionActivity.cpp",
     "(current[0] + 1) * 4 <= area.size()", "(current[0] + 1) * 4 < area.size()",
     "the last desktop's work area ignored"),
    # wallpaper
    ("wallpaper-tile-origin", "platform_wallpaper", "src/platform/wallpaper/DesktopPainter.cpp",
     "return p < 0 ? p + size : p;", "return p <= 0 ? p + size : p;",
     "tiles from 0 start one tile late"),
    ("wallpaper-centre-y", "platform_wallpaper", "src/platform/wallpaper/DesktopPainter.cpp",
     "roundEven((l.screen.height() - h) / 2.0)", "roundEven((l.screen.height() - h) / 2.0) + 1",
     "a centred picture a line low"),
    # app
    ("app-twips-floor", "app", "src/app/StartupRules.cpp",
     "return t <= 9 ? 12 : t;", "return t < 9 ? 12 : t;",
     "9 twips per pixel taken as they are"),
    ("app-depth-24", "app", "src/app/StartupRules.cpp",
     "if (d > 14) return 24;", "if (d > 15) return 24;", "15-bit colour not taken as 24"),
    ("app-half-even", "app", "src/app/TextRules.cpp",
     "std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1",
     "std::fmod(floor, 2.0) == 0.0 ? floor + 1 : floor", "halves rounded to odd"),
    ("app-interval-floor", "app", "src/app/Settings.cpp",
     "if (v < 0.1f) v = 0.1f;", "if (v < 0.01f) v = 0.1f;", "intervals below 0.1 kept"),
    # queue
    ("queue-path-width", "queue", "src/queue/QueueEditing.cpp",
     "path.toUtf8().size() <= ImageEntry::kPathWidth",
     "path.toUtf8().size() < ImageEntry::kPathWidth", "a path of the full width refused"),
    ("queue-full", "queue", "src/queue/QueueEditing.cpp",
     "return c.queue.Header.ImageCount >= kMaxImages;",
     "return c.queue.Header.ImageCount > kMaxImages;", "one image past the limit accepted"),
    ("queue-ole-date-sign", "queue", "src/queue/QueueFormat.cpp",
     "return days >= 0 ? double(days) + frac : double(days) - frac;",
     "return days > 0 ? double(days) + frac : double(days) - frac;",
     "the epoch's own day counted backwards"),
    ("queue-small-threshold", "queue", "src/queue/ListOperations.cpp",
     "const bool small = w <= h.ThresholdWidth", "const bool small = w < h.ThresholdWidth",
     "an image exactly at the threshold taken as large"),
    # engine
    ("engine-grid-move-limit", "engine", "src/engine/ThumbnailGrid.cpp",
     "if (d == 0 || d > 4 || d < -4) {", "if (d == 0 || d > 3 || d < -3) {",
     "a scroll of four rows rebuilds"),
    ("engine-gamma-step", "engine", "src/engine/ImageOps.cpp",
     "if (g > 1) return 5 - 4 * (g - 1);", "if (g > 1) return 5 - 5 * (g - 1);",
     "the gamma slider's position above 1"),
    ("engine-taskbar-right", "engine", "src/engine/Scheduler.cpp",
     "t.right > sw - 100", "t.right > sw - 10", "a task bar across the top taken as left"),
    ("engine-offscreen-window", "engine", "src/engine/Scheduler.cpp",
     "w.rect.top < -3000", "w.rect.top < -300", "a window far above counted as shown"),
    # ui/windows
    ("windows-cell-range", "ui_windows", "src/ui/windows/ThumbnailWindow.cpp",
     "if (c < 1 || c > kGridCells) return;", "if (c < 1 || c >= kGridCells) return;",
     "the last cell of the grid never shown"),
    ("windows-type-rows", "ui_windows", "src/ui/windows/ChooserRules.cpp",
     "return mode == ChooserModes::AddImages ? 10 : 1;",
     "return mode == ChooserModes::AddImages ? 9 : 1;", "the last file type not listed"),
    ("windows-preview-rounding", "ui_windows", "src/ui/windows/ChooserRules.cpp",
     "h = RoundHalfEven(double(imageHeight) / imageWidth * PreviewLongSideTwips);",
     "h = int(double(imageHeight) / imageWidth * PreviewLongSideTwips);",
     "a wide preview's height cut instead of rounded"),
    # desktop
    ("desktop-corner-reach", "desktop", "src/desktop/DesktopRules.cpp",
     "std::abs(pointer.x() - corner.x()) <= 4", "std::abs(pointer.x() - corner.x()) < 4",
     "the hot corner a pixel narrower"),
    ("desktop-corner-bottom", "desktop", "src/desktop/DesktopRules.cpp",
     "(y <= 0 ? 0 : 2)", "(y < 0 ? 0 : 2)", "a corner at y 0 taken as bottom"),
    ("desktop-corner-point", "desktop", "src/desktop/DesktopRules.cpp",
     "corner < 2 ? 0 : screenHeight - 1", "corner <= 2 ? 0 : screenHeight - 1",
     "the bottom left corner placed at the top"),
    # ui/main
    ("main-order-marks", "ui_main", "src/ui/main/MainWindow.cpp",
     'Item("menuseq").setChecked(v.SequentialChecked);\n'
     '    Item("menurand").setChecked(!v.SequentialChecked);',
     'Item("menuseq").setChecked(!v.SequentialChecked);\n'
     '    Item("menurand").setChecked(v.SequentialChecked);',
     "the display order's check mark on the wrong item"),
    ("main-sequential-key", "ui_main", "src/ui/main/MainWindow.cpp",
     '{"menuseq",          "&Sequential",                 "Ctrl+S",',
     '{"menuseq",          "&Sequential",                 "Ctrl+Shift+S",',
     "Ctrl+S no longer chooses the sequential order"),
    ("main-origin-center", "ui_main", "src/ui/main/PanelTexts.cpp",
     '(origin == 0 ? QStringLiteral("Center")', '(origin <= 0 ? QStringLiteral("Center")',
     "a negative origin shown as Center"),
    ("main-positioning-edge", "ui_main", "src/ui/main/Positioning.cpp",
     "return v == 0 ? 1 : v;", "return v;", "an origin of 0 stored, meaning centred"),
    ("main-resizable-status", "ui_main", "src/ui/main/PanelTexts.cpp",
     "statusPicture == 1 || statusPicture == 11 || statusPicture == 2",
     "statusPicture == 1 || statusPicture == 11", "a resized image's status forgotten"),
]


def test_environment(scratch, display):
    env = dict(os.environ)
    for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                      ("XDG_RUNTIME_DIR", "run"), ("XDG_CACHE_HOME", "cache")):
        env[name] = os.path.join(scratch, sub)
        os.makedirs(env[name], exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("XDG_CURRENT_DESKTOP", None)
    if display:
        env["DISPLAY"] = env["MURALO_X_DISPLAY"] = display
    return env


def start_xvfb():
    """The private display of scripts/xvfb.sh: (display, pid) or (None, None)."""
    out = subprocess.run(["sh", "-c", '. "$0"; echo "${DISPLAY:-} ${XVFB_PID:-}"',
                          str(ROOT / "scripts" / "xvfb.sh")],
                         capture_output=True, text=True, env={**os.environ, "DISPLAY": ""})
    parts = out.stdout.split()
    if len(parts) == 2:
        return parts[0], int(parts[1])
    return None, None


class Planted:
    """Changes one file and always puts it back."""

    def __init__(self, path, original, replacement):
        self.path, self.original, self.replacement = path, original, replacement
        self.saved = None

    def __enter__(self):
        text = self.path.read_text()
        if text.count(self.original) != 1:
            raise ValueError(f"{self.path}: the original text is not there exactly once")
        self.saved = text
        self.path.write_text(text.replace(self.original, self.replacement))
        return self

    def __exit__(self, *exc):
        if self.saved is not None:
            self.path.write_text(self.saved)
        return False


def run(cmd, env, timeout, log):
    with open(log, "ab") as out:
        out.write(("\n$ " + " ".join(cmd) + "\n").encode())
        out.flush()
        try:
            return subprocess.run(cmd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return None


def first_failures(log, limit=3):
    seen = []
    for line in Path(log).read_text(errors="replace").splitlines():
        if not line.startswith("[  FAILED  ]") or "listed below" in line:
            continue
        name = line[13:].split(" (")[0].split(", where")[0].strip()
        if name not in seen:
            seen.append(name)
    return seen[:limit]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build", help="the configured build folder")
    ap.add_argument("--layer", action="append", help="only these test programs (e.g. engine)")
    ap.add_argument("--fault", action="append", help="only these faults, by id")
    ap.add_argument("--list", action="store_true", help="list the faults and check their texts")
    ap.add_argument("--timeout", type=int, default=900, help="seconds for one test run")
    args = ap.parse_args()

    faults = [f for f in FAULTS
              if (not args.layer or f[1] in args.layer) and (not args.fault or f[0] in args.fault)]
    bad = 0
    for fid, layer, file, original, _, what in faults:
        n = (ROOT / file).read_text().count(original)
        if args.list or n != 1:
            print(f"{fid:28} {layer:18} {file}: {what}" + ("" if n == 1 else f"  [found {n}x]"))
        bad += n != 1
    if args.list or bad:
        return 1 if bad else 0

    build = Path(args.build).resolve()
    scratch = tempfile.mkdtemp(prefix="plant-faults.")
    log = os.path.join(scratch, "log")
    display, xvfb = start_xvfb()
    env = test_environment(scratch, display)
    # Ctrl-C and a kill both unwind through the restoring code.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    results = []
    try:
        for fid, layer, file, original, replacement, what in faults:
            target = f"test_{layer}"
            started = time.monotonic()
            with Planted(ROOT / file, original, replacement):
                rc = run(["cmake", "--build", str(build), "--target", target], env, None, log)
                if rc != 0:
                    verdict, failed = "no build", []
                else:
                    rc = run([str(build / "tests" / target), "--gtest_brief=1"], env,
                             args.timeout, log)
                    verdict = "caught" if rc != 0 else "SURVIVED"
                    failed = first_failures(log) if rc else []
                    Path(log).write_text("")
            results.append((fid, layer, verdict, time.monotonic() - started, failed))
            print(f"{fid:28} {verdict:9} {results[-1][3]:5.0f}s  {', '.join(failed)}",
                  flush=True)
    except KeyboardInterrupt:
        print("interrupted: the file in hand is restored", file=sys.stderr)
    finally:
        if xvfb:
            try:
                os.kill(xvfb, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(scratch, ignore_errors=True)

    print()
    print(f"{'fault':28} {'layer':18} result")
    for fid, layer, verdict, _, _ in results:
        print(f"{fid:28} {layer:18} {verdict}")
    caught = sum(r[2] == "caught" for r in results)
    survived = [r[0] for r in results if r[2] == "SURVIVED"]
    print(f"\nplanted {len(results)}, caught {caught}, survived {len(survived)}"
          + (f": {' '.join(survived)}" if survived else ""))
    # The build tree still holds the last fault's objects; rebuild what was touched.
    targets = sorted({f"test_{r[1]}" for r in results})
    if targets:
        subprocess.run(["cmake", "--build", str(build), "--target", *targets],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return 0 if not survived else 2


if __name__ == "__main__":
    sys.exit(main())
