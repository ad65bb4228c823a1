#!/usr/bin/python3
"""The program against the real desktop shells.

Each case starts one shell for real, headless: Xvfb (sway: its headless
backend, as an unprivileged user), a session bus of its own with a scratch
HOME and XDG folders, and the shell's components. Then it runs the program
against it and looks at what a person would see:

  wallpaper  each record of a four-picture queue (stretched, centred
             unresized on the desktop colour, tiled, proportional) made the
             wallpaper by `muralo32 --change`; a screenshot compared with a
             fit worked out here, and the desktop's own setting read back
  start      the window program starts with the queue, minimised
  icons      its tray icons: StatusNotifierWatcher's registered items on the
             session bus (or XEmbed icons where the tray is XEmbed)
  menu       the icons' exported menu, read with com.canonical.dbusmenu
             GetLayout: the popup's items, one of each pair shown
  restore    "Restore" clicked over D-Bus brings the window back
  minimise   minimising hides the window in the tray, the window's state
             watched for a few seconds (a loop shows as many changes), and
             the tray brings it back
  monitors   two monitors of different sizes: a centred record centred at
             its own size on each
  end        "Exit" from the tray menu ends the program, exit code 0

A check that fails for a known fault of the program is an expected
failure: reported with its reason, never silently skipped. Every process a
case starts is ended by its id: the case marks its environment and, at the
end, ends every process that carries the mark.

usage: desktop_suite.py BUILD [--case NAME ...] [--out DIR]
"""

import argparse
import json
import os
import pwd
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "fuzz")]
from queuefiles import qu2_header, text  # noqa: E402

SCREEN = (1024, 768)
DESKTOP_COLOR = (192, 192, 192)  # the desktop colour when none is stored
MARK = "MURALO_DESKTOP_CASE"
TEST_USER = "muralo-desktops"
MAIN_TITLE = "Muralo32 Wallpaper Manager"
CHECKS = ("wallpaper", "monitors", "start", "icons", "menu", "restore", "minimise", "end")
# Panels and title bars: the screenshot is compared between these margins.
TOP_MARGIN, BOTTOM_MARGIN = 64, 64
# A pixel matches when its channels differ by at most this (resampling
# filters differ at the edges of the pictures' blocks).
PIXEL_TOLERANCE = 40
SCREEN_MATCH = 0.95

# Checks that fail for a fault of the program not mended yet: (case, check)
# to the reason. Such a failure is reported as expected; a pass is reported
# too, so the entry can go.
XVFB_MONITORS = ("on monitors cut from Xvfb's one output the desktop draws one backdrop "
                 "across the screen, so its painting per monitor is not seen here")
ONE_PICTURE = "the desktop takes one picture for all monitors and fits it to each"
EXPECTED_FAILURES = {
    ("xfce", "monitors"): XVFB_MONITORS,
    ("plasma", "monitors"): XVFB_MONITORS,
    ("gnome", "monitors"): ONE_PICTURE,
    ("gnome-appindicator", "monitors"): ONE_PICTURE,
    ("mate", "monitors"): ONE_PICTURE,
    ("lxqt", "monitors"): ONE_PICTURE,
    ("cinnamon", "wallpaper"): ("Cinnamon's session started here draws no background (the "
                                "screen stays black); its key is read back all the same"),
    ("cinnamon", "monitors"): "Cinnamon's session started here draws no background",
}


# ----------------------------------------------------------------- pictures
def block_picture(path, size, seed):
    """A picture of flat coloured blocks, none of them the desktop colour:
    interiors survive any resampling filter, and a wrong fit moves them."""
    from PIL import Image, ImageDraw
    w, h = size
    img = Image.new("RGB", size)
    draw = ImageDraw.Draw(img)
    cols, rows = 5, 4
    for r in range(rows):
        for c in range(cols):
            k = seed * 31 + r * cols + c
            color = ((k * 67) % 200 + 40, (k * 131) % 60 + (20 if r % 2 else 180),
                     (k * 29) % 220 + 20)
            draw.rectangle([c * w // cols, r * h // rows, (c + 1) * w // cols - 1,
                            (r + 1) * h // rows - 1], fill=color)
    img.save(path)


# The four records: (name, size, resize method, tiled). Methods: 0 keeps the
# shape, 1 stretches, 2 leaves the size.
RECORDS = [
    ("stretched", (400, 300), 1, False),
    ("centred", (300, 200), 2, False),
    ("tiled", (160, 120), 2, True),
    ("proportional", (500, 250), 0, False),
]


def record(path, size, method, tiled):
    r = text(path, 260) + struct.pack("<hh", 2, 0)
    r += struct.pack("<12h", -1 if tiled else 0, 24, 0, 0, size[0], size[1], 0, method, 0,
                     SCREEN[0], SCREEN[1], 0)
    r += text("", 260) + text("", 566) + b"\0" * 4000
    return r.ljust(5120, b"\0")


def make_queue(folder):
    """The queue of the four records, shown in order from the first."""
    pictures = []
    for i, (name, size, method, tiled) in enumerate(RECORDS):
        path = os.path.join(folder, name + ".png")
        block_picture(path, size, i + 1)
        pictures.append(path)
    queue = os.path.join(folder, "four.qu2")
    with open(queue, "wb") as f:
        f.write(qu2_header(len(RECORDS), 0))
        for path, (_, size, method, tiled) in zip(pictures, RECORDS):
            f.write(record(path, size, method, tiled))
    return queue, pictures


def round_half_even(v):
    return int(round(v))


def fitted_size(screen, size, method):
    """The size a record is shown at on a screen (the program's rule,
    worked out again here)."""
    tw, th = screen
    w, h = size
    if method == 2:
        return size
    if method == 0 and (w, h) != (tw, th):
        if w / h < tw / th:
            tw = round_half_even(th * w / h)
        else:
            th = round_half_even(tw * h / w)
    return tw, th


def expected_screen(picture, method, tiled, monitors):
    """What the screen should show: the record fitted to each monitor, on
    the desktop colour; an origin of 0 centres, tiles start at the corner."""
    from PIL import Image
    width = max(x + w for x, y, w, h in monitors)
    height = max(y + h for x, y, w, h in monitors)
    out = Image.new("RGB", (width, height), DESKTOP_COLOR)
    src = Image.open(picture).convert("RGB")
    for mx, my, mw, mh in monitors:
        size = fitted_size((mw, mh), src.size, method)
        pic = src if size == src.size else src.resize(size, Image.LANCZOS)
        area = Image.new("RGB", (mw, mh), DESKTOP_COLOR)
        if tiled:
            for ty in range(0, mh, size[1]):
                for tx in range(0, mw, size[0]):
                    area.paste(pic, (tx, ty))
        else:
            area.paste(pic, (round_half_even((mw - size[0]) / 2),
                             round_half_even((mh - size[1]) / 2)))
        out.paste(area, (mx, my))
    return out


def screen_match(shot_path, expected):
    """The share of pixels between the panels' margins that match."""
    from PIL import Image, ImageChops
    shot = Image.open(shot_path).convert("RGB")
    if shot.size != expected.size:
        return 0.0
    box = (0, TOP_MARGIN, shot.size[0], shot.size[1] - BOTTOM_MARGIN)
    diff = ImageChops.difference(shot.crop(box), expected.crop(box))
    channels = diff.split()
    worst = ImageChops.lighter(ImageChops.lighter(channels[0], channels[1]), channels[2])
    histogram = worst.histogram()
    good = sum(histogram[:PIXEL_TOLERANCE + 1])
    return good / max(1, sum(histogram))


# ---------------------------------------------------------------- processes
class Case:
    """One shell's run: its scratch home, its processes, its results."""

    def __init__(self, name, out_dir, build):
        self.name = name
        self.build = build
        self.program = os.path.join(build, "src", "muralo32")
        self.out = os.path.join(out_dir, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="muralo-desktop-")
        self.home = os.path.join(self.root, "home")
        self.mark = "%s-%d-%d" % (name, os.getpid(), int(time.time() * 1000))
        self.procs = []
        self.results = {}
        self.notes = []
        self.display = None
        self.bus = None
        self.env = self.base_env()

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "QT_", "KDE_", "GNOME_",
                                    "DESKTOP_", "SWAYSOCK", "I3SOCK", "GDK_", "GTK_"))
               and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.path(".config"),
                   XDG_DATA_HOME=self.path(".local", "share"),
                   XDG_CACHE_HOME=self.path(".cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.root, "run"),
                   XDG_DATA_DIRS="/usr/local/share:/usr/share",
                   XDG_CONFIG_DIRS="/etc/xdg", NO_AT_BRIDGE="1", LANG="C.UTF-8",
                   TMPDIR=os.path.join(self.root, "tmp"))
        env[MARK] = self.mark
        for d in (env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"],
                  env["XDG_RUNTIME_DIR"], env["TMPDIR"], self.path("Desktop")):
            os.makedirs(d, exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        return env

    def log(self, name):
        return open(os.path.join(self.out, name + ".log"), "ab")

    def start(self, args, name=None, env=None):
        """Starts a process of the case, in a process group of its own."""
        name = name or os.path.basename(args[0])
        with self.log(name) as log:
            p = subprocess.Popen(args, env=env or self.env, stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=log, start_new_session=True,
                                 cwd=self.home)
        self.procs.append((name, p))
        return p

    def run(self, args, timeout=30, env=None, check=False):
        """Runs a command of the case to its end; (exit code, output)."""
        try:
            r = subprocess.run(args, env=env or self.env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=timeout, cwd=self.home)
        except subprocess.TimeoutExpired:
            return -1, "timed out"
        except FileNotFoundError:
            return -1, "%s not installed" % args[0]
        out = (r.stdout + r.stderr).decode(errors="replace")
        if check and r.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(args), out.strip()))
        return r.returncode, out

    def stop_all(self):
        """Ends the processes the case started, newest first, then any
        process carrying the case's mark (services the bus started)."""
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for name, p in reversed(self.procs):
            try:
                p.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(5)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            left = marked_processes(self.mark)
            for pid in left:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            if left:
                time.sleep(1)
        left = marked_processes(self.mark)
        if left:
            self.notes.append("processes still there after the case: %s" % left)
        shutil.rmtree(self.root, ignore_errors=True)

    # The X display and the session bus.
    def start_x(self, number, size=SCREEN):
        lock = "/tmp/.X%d-lock" % number
        sock = "/tmp/.X11-unix/X%d" % number
        if os.path.exists(lock) or os.path.exists(sock):
            raise RuntimeError("display :%d is taken" % number)
        self.start(["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx24" % size, "-noreset",
                    "-nolisten", "tcp", "+extension", "GLX"], "Xvfb")
        if not wait_for(lambda: os.path.exists(sock), 15):
            raise RuntimeError("Xvfb :%d did not start" % number)
        self.display = ":%d" % number
        self.env["DISPLAY"] = self.display
        self.env["XDG_SESSION_TYPE"] = "x11"

    def start_bus(self):
        """A session bus for the case; the environment is complete before
        it starts, since the services it starts inherit it."""
        address_file = os.path.join(self.root, "bus-address")
        self.start(["dbus-run-session", "--", "sh", "-c",
                    'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0"; exec sleep 100000',
                    address_file], "dbus")
        if not wait_for(lambda: os.path.exists(address_file) and
                        open(address_file).read().strip(), 10):
            raise RuntimeError("no session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = open(address_file).read().strip()
        import dbus
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])

    def start_system_bus(self):
        """A stand-in system bus (login manager code asks it). The socket
        appears a moment before the daemon listens; the address it prints
        says it takes connections."""
        path = os.path.join(self.root, "system_bus_socket")
        log = os.path.join(self.out, "system-bus.log")
        self.start(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + path,
                    "--print-address"], "system-bus")
        if not wait_for(lambda: b"unix:path=" + path.encode() in open(log, "rb").read(), 10):
            raise RuntimeError("no stand-in system bus")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + path

    def has_name(self, name):
        try:
            return bool(self.bus.name_has_owner(name))
        except Exception:
            return False

    def wait_name(self, name, seconds=30):
        return wait_for(lambda: self.has_name(name), seconds)


def marked_processes(mark):
    needle = ("%s=%s" % (MARK, mark)).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if needle in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def wait_for(condition, seconds, step=0.2):
    deadline = time.monotonic() + seconds
    while True:
        try:
            if condition():
                return True
        except Exception:
            pass
        if time.monotonic() > deadline:
            return False
        time.sleep(step)


# --------------------------------------------------------------- X windows
class X:
    """The program's main window as the X server and window manager see
    it, through the X tools."""

    def __init__(self, case):
        self.case = case

    def main_window(self):
        rc, out = self.case.run(["xdotool", "search", "--name", "^%s$" % MAIN_TITLE])
        for w in (int(w) for w in out.split() if w.isdigit()):
            rc, wm_class = self.case.run(["xprop", "-id", str(w), "WM_CLASS"])
            if '"muralo32"' in wm_class:
                return w
        return None

    def state(self, win):
        """(viewable, WM_STATE name or None, in the task list)."""
        if win is None:
            return False, None, False
        rc, info = self.case.run(["xwininfo", "-id", str(win)])
        rc, wm = self.case.run(["xprop", "-id", str(win), "WM_STATE", "_NET_WM_STATE"])
        m = re.search(r"window state: (\w+)", wm)
        # A compositing manager (mutter) keeps a minimised window mapped.
        viewable = "IsViewable" in info and not (m and m.group(1) == "Iconic")
        skip = "_NET_WM_STATE_SKIP_TASKBAR" in wm
        rc, root = self.case.run(["xprop", "-root", "_NET_CLIENT_LIST"])
        listed = win in [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", root)]
        return viewable, (m.group(1) if m else None), listed and not skip

    def describe(self, win):
        if win is None:
            return "no window"
        v, s, t = self.state(win)
        return "%s, WM_STATE %s, %s" % ("shown" if v else "not shown", s or "none",
                                        "in the task list" if t else "not in the task list")

    def changes_while(self, win, seconds, action=None):
        """Counts the window's WM_STATE/_NET_WM_STATE changes for a few
        seconds after the action."""
        out = os.path.join(self.case.root, "spy-%d" % time.monotonic_ns())
        with open(out, "wb") as f:
            spy = subprocess.Popen(["xprop", "-spy", "-id", str(win), "WM_STATE",
                                    "_NET_WM_STATE"], env=self.case.env, stdout=f,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
            time.sleep(0.5)
            if action:
                action()
            time.sleep(seconds)
            spy.terminate()
            spy.wait(5)
        lines = [ln for ln in open(out, errors="replace")
                 if ln.startswith(("WM_STATE", "_NET_WM_STATE"))]
        return max(0, len(lines) - 2)  # xprop prints both once at the start

    def minimise(self, win):
        self.case.run(["xdotool", "windowminimize", str(win)])

    def activate(self, win):
        self.case.run(["xdotool", "windowactivate", str(win)])

    def show(self, win):
        if win is not None:
            self.case.run(["xdotool", "windowmap", str(win)])
            self.case.run(["xdotool", "windowactivate", str(win)])

    def close(self, win):
        """The window manager's close (_NET_CLOSE_WINDOW), as its close box."""
        self.case.run(["wmctrl", "-i", "-c", str(win)])

    def screenshot(self, path):
        rc, out = self.case.run(["import", "-display", self.case.display, "-window", "root",
                                 path])
        return rc == 0

    def popup(self):
        """A viewable window of the program's that is neither an icon nor
        the main window (a popup menu), or None."""
        rc, out = self.case.run(["xdotool", "search", "--onlyvisible", "--classname",
                                 "^muralo32$"])
        main = self.main_window()
        for w in (int(w) for w in out.split() if w.isdigit()):
            if w == main:
                continue
            rc, info = self.case.run(["xwininfo", "-id", str(w)])
            m = re.search(r"Width:\s+(\d+)", info)
            if "IsViewable" in info and m and int(m.group(1)) > 64:
                return w
        return None

    def tray_owner(self):
        """The window holding the XEmbed tray's selection, 0 for none."""
        import ctypes
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        d = x.XOpenDisplay(self.case.display.encode())
        if not d:
            return 0
        try:
            return x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0))
        finally:
            x.XCloseDisplay(d)

    def embedded_icons(self):
        """The program's small viewable windows: its icons in an XEmbed
        tray, as (x, y, width, height), left to right."""
        rc, out = self.case.run(["xdotool", "search", "--classname", "^muralo32$"])
        icons = []
        for w in (int(w) for w in out.split() if w.isdigit()):
            rc, info = self.case.run(["xwininfo", "-id", str(w)])
            g = {k: int(v) for k, v in re.findall(
                r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
            if "IsViewable" in info and len(g) == 4 and 4 < g["Width"] <= 64 and \
                    4 < g["Height"] <= 64:
                icons.append((g["Absolute upper-left X"], g["Absolute upper-left Y"],
                              g["Width"], g["Height"]))
        return sorted(icons)

    def click_at(self, area, button, repeat=1):
        x, y, w, h = area
        self.case.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click",
                       "--repeat", str(repeat), "--delay", "80", str(button)])

    def monitors(self):
        rc, out = self.case.run(["xrandr", "--listactivemonitors"])
        found = []
        for m in re.finditer(r"(\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", out):
            w, h, x, y = map(int, m.groups())
            found.append((x, y, w, h))
        return found or [(0, 0) + SCREEN]


# -------------------------------------------------------------- the tray
def sni_items(case, pid):
    """The StatusNotifierItems the watcher holds for the process: a list of
    (service, path); None when no watcher runs."""
    import dbus
    if not case.has_name("org.kde.StatusNotifierWatcher"):
        return None
    watcher = case.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                        dbus_interface="org.freedesktop.DBus.Properties")
    ours = []
    daemon = case.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    for item in items:
        # "service/path", "service@/path" (GNOME's extension) or "service".
        item = str(item)
        if "@/" in item:
            service, _, path = item.partition("@")
        else:
            service, slash, path = item.partition("/")
            path = "/" + path if slash else "/StatusNotifierItem"
        try:
            owner_pid = int(daemon.GetConnectionUnixProcessID(
                service, dbus_interface="org.freedesktop.DBus"))
        except dbus.DBusException:
            continue
        if owner_pid == pid:
            ours.append((service, path))
    return ours


def item_property(case, item, name):
    obj = case.bus.get_object(*item)
    return obj.Get("org.kde.StatusNotifierItem", name,
                   dbus_interface="org.freedesktop.DBus.Properties")


def menu_layout(case, item):
    """The exported menu's items: (id, label, visible, kind), in order."""
    path = str(item_property(case, item, "Menu"))
    if not path or path == "/" or path == "/NO_DBUSMENU":
        raise RuntimeError("the icon exports no menu (Menu=%s)" % path)
    menu = case.bus.get_object(item[0], path)
    try:
        menu.AboutToShow(0, dbus_interface="com.canonical.dbusmenu")
    except Exception:
        pass
    revision, layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
    entries = []
    for child in layout[2]:
        cid, props, _ = child
        entries.append((int(cid), str(props.get("label", "")).replace("_", ""),
                        bool(props.get("visible", True)), str(props.get("type", "standard"))))
    return menu, entries


def click_menu_item(case, item, caption):
    import dbus
    menu, entries = menu_layout(case, item)
    for cid, label, visible, kind in entries:
        if label == caption:
            menu.Event(cid, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                       dbus_interface="com.canonical.dbusmenu")
            return True
    raise RuntimeError("no item %r in the menu" % caption)


# The popup's items as the host shows them (mnemonics dropped), and the
# pairs of which one is shown at a time.
MENU_ITEMS = ["Restore", "Timer Change Inteval", "Change Wallpaper", "CLear Screen",
              "Change Queue", "EXit Muralo32", "Help", "About"]
MENU_PAIRS = [("Turn Screen Saver On", "Turn Screen Saver Off"),
              ("Turn Timer On", "Turn Timer Off")]


def check_menu_items(entries):
    """What is wrong with the menu's items, or None."""
    shown = {label for _, label, visible, kind in entries if visible and kind != "separator"}
    labels = {label for _, label, _, _ in entries}
    missing = [c for c in MENU_ITEMS if c not in shown]
    if missing:
        return "items missing or hidden: %s (menu: %s)" % (missing, sorted(labels))
    for a, b in MENU_PAIRS:
        if (a in shown) == (b in shown):
            return "%r and %r: %s shown" % (a, b, "both" if a in shown else "neither")
    return None


# ------------------------------------------------------------- the checks
def write_settings(case):
    """The program's settings: all four tray icons, the timer off, no
    change at start, the desktop chosen by what runs."""
    folder = os.path.join(case.env["XDG_CONFIG_HOME"])
    os.makedirs(folder, exist_ok=True)
    lines = ["[Muralo32]"]
    for key in ("Use95Tray", "SCTrayIcon", "WPTimerIcon", "NewPaperIcon", "CLSIcon"):
        lines.append("%s=True" % key)
    lines += ["TimerOn=False", "ChangeAtStart=False", "DesktopBackend=auto",
              "ShowFileErrors=True"]
    with open(os.path.join(folder, "Northfen.ini"), "w") as f:
        f.write("\n".join(lines) + "\n")


def set_result(case, check, ok, detail):
    case.results[check] = {"ok": bool(ok), "detail": detail}


def not_applicable(case, check, why):
    case.results[check] = {"ok": None, "detail": why}


def check_wallpaper(case, shell, queue, pictures):
    """Each record made the wallpaper by --change: the screen against the
    fit worked out here, and the desktop's own setting."""
    figures, faults, setting_faults = [], [], []
    for i, (picture, (name, size, method, tiled)) in enumerate(zip(pictures, RECORDS)):
        rc, out = case.run([case.program, "--change", queue], timeout=60,
                           env=shell.program_env())
        if rc != 0:
            faults.append("%s: --change exit %d: %s" % (name, rc, out.strip()[-300:]))
            continue
        expected = expected_screen(picture, method, tiled, shell.monitors())
        shot = os.path.join(case.out, "wallpaper-%d-%s.png" % (i + 1, name))
        best = [0.0]

        def matches():
            if shell.screenshot(shot):
                best[0] = max(best[0], screen_match(shot, expected))
            return best[0] >= SCREEN_MATCH
        matches_now = wait_for(matches, 10, 0.5)
        figures.append("%s %.1f%%" % (name, 100 * best[0]))
        if not matches_now:
            expected.save(os.path.join(case.out, "expected-%d-%s.png" % (i + 1, name)))
            faults.append("%s: %.1f%% of the screen as expected" % (name, 100 * best[0]))
        setting = shell.read_setting()
        if setting is not True:
            setting_faults.append("%s: the desktop's setting: %s" % (name, setting))
    set_result(case, "wallpaper", not faults and not setting_faults,
               "; ".join(faults + setting_faults) or ", ".join(figures))
    # A wrong setting is never excused by what the screen cannot show.
    case.results["wallpaper"]["hard"] = bool(setting_faults)


def laid_out_icons(shell, seconds=10):
    """The XEmbed icons once the tray has placed them. A tray maps a new
    icon at the screen's corner and moves it into the panel a moment later
    (Cinnamon's does so up to a second later), so they count as placed when
    no two overlap and a second look finds them where they were."""
    def apart(icons):
        return all(a[0] + a[2] <= b[0] or b[0] + b[2] <= a[0] or
                   a[1] + a[3] <= b[1] or b[1] + b[3] <= a[1]
                   for i, a in enumerate(icons) for b in icons[i + 1:])
    seen = [None]

    def settled():
        icons = shell.embedded_icons()
        steady = icons == seen[0] and apart(icons)
        seen[0] = icons
        return steady
    wait_for(settled, seconds, 0.5)
    return seen[0] or []


def icon_area(shell, index):
    """Where an XEmbed icon is now: a tray may move its icons at any time."""
    icons = laid_out_icons(shell)
    if not icons:
        raise RuntimeError("no icon in the XEmbed tray to click")
    return icons[index]


def check_program(case, shell, queue):
    """The window program: start, tray icons, menu, restore, minimise, end."""
    env = shell.program_env()
    program = case.start([case.program, queue], "program", env=env)
    pid = program.pid
    # A queue with images starts the window minimised: with a tray it may
    # never be mapped, so the icons show the start as well.
    if not wait_for(lambda: program.poll() is not None or shell.main_window() is not None or
                    (shell.tray and sni_items(case, pid)), 30):
        set_result(case, "start", False, "no main window nor tray icon after 30 s")
        return
    if program.poll() is not None:
        set_result(case, "start", False, "the program ended at once, exit %s" % program.returncode)
        return

    # The tray: the watcher's items of this process, or XEmbed icons.
    items, embedded = [], []
    if shell.tray:
        wait_for(lambda: len(sni_items(case, pid) or []) >= 4 or
                 len(shell.embedded_icons()) >= 4, 30)
        items = sni_items(case, pid) or []
        embedded = [] if items else laid_out_icons(shell)
        if items:
            set_result(case, "icons", len(items) == 4,
                       "%d StatusNotifierItems registered" % len(items))
        else:
            set_result(case, "icons", len(embedded) == 4,
                       "%d icons in the XEmbed tray" % len(embedded))
    else:
        found = sni_items(case, pid)
        set_result(case, "icons", not found,
                   "no tray on this desktop; %d icons registered" % len(found or []))

    # Started with a queue: minimised, and with the tray out of the task list.
    time.sleep(1)
    shown, wm_state, listed = shell.window_state(shell.main_window())
    if shell.tray:
        ok = not shown and not listed
    else:
        ok = not shown and listed
    with open(os.path.join(case.out, "program.log"), "rb") as f:
        errors = f.read().decode(errors="replace")
    quiet = "No such schema" not in errors
    set_result(case, "start", ok and quiet,
               "at start: %s%s" % (shell.describe(shell.main_window()),
                                   "" if quiet else "; prints: No such schema"))

    # The exported menu, its items, and a pair kept current.
    menu_item = items[0] if items else None
    if menu_item:
        try:
            _, entries = menu_layout(case, menu_item)
            wrong = check_menu_items(entries)
            if not wrong:
                click_menu_item(case, menu_item, "Turn Timer On")
                time.sleep(1)
                _, after = menu_layout(case, menu_item)
                shown_now = {label for _, label, v, _ in after if v}
                if "Turn Timer Off" not in shown_now or "Turn Timer On" in shown_now:
                    wrong = "after \"Turn Timer On\" the pair did not switch"
                click_menu_item(case, menu_item, "Turn Timer Off")
            set_result(case, "menu", not wrong,
                       wrong or "%d items, pairs kept current" % len(entries))
        except Exception as e:
            set_result(case, "menu", False, str(e))
    elif embedded:
        # The program's own popup on a right click; its items are not
        # readable from outside, so its coming up and going is checked.
        shell.x.click_at(icon_area(shell, -1), 3)
        popup = wait_for(lambda: shell.x.popup() is not None, 5)
        case.run(["xdotool", "key", "Escape"])
        gone = wait_for(lambda: shell.x.popup() is None, 5)
        set_result(case, "menu", popup and gone,
                   "the popup %s on a right click over XEmbed%s" % (
                       "opened" if popup else "did not open", "" if gone else ", and stayed"))
    elif shell.tray:
        set_result(case, "menu", False, "no tray icon to read a menu from")
    else:
        not_applicable(case, "menu", "no tray on this desktop")

    def restore():
        if menu_item:
            click_menu_item(case, menu_item, "Restore")
        elif embedded:
            shell.x.click_at(icon_area(shell, 0), 1, repeat=2)
        else:
            shell.activate(shell.main_window())

    def restored():
        return wait_for(lambda: shell.window_state(shell.main_window())[0], 10)

    # Restore from the tray (or the task list where there is no tray).
    try:
        restore()
        ok = restored()
        set_result(case, "restore", ok, "after Restore: %s" % shell.describe(shell.main_window()))
    except Exception as e:
        set_result(case, "restore", False, str(e))
    if not shell.window_state(shell.main_window())[0]:
        # Shown by the window manager instead, so the rest can be seen.
        shell.show(shell.main_window())
        restored()

    # Minimise to the tray and back, the window's state watched.
    win = shell.main_window()
    if not shell.can_minimise:
        not_applicable(case, "minimise", shell.can_minimise_why)
    elif win is not None and shell.window_state(win)[0]:
        changes = shell.changes_while(win, 3, lambda: shell.minimise(win))
        state = shell.window_state(win)
        later = shell.changes_while(win, 2)
        if shell.tray:
            hidden = not state[0] and not state[2]
        else:
            hidden = not state[0] and state[1] == "Iconic"
        detail = "%d state changes in 3 s, %d in the next 2 s, then %s" % (
            changes, later, shell.describe(win))
        back = False
        try:
            restore()
            back = restored()
        except Exception as e:
            detail += "; " + str(e)
        if not back:
            detail += "; not back: %s" % shell.describe(win)
        set_result(case, "minimise", hidden and back and later == 0 and changes <= 6, detail)
    else:
        set_result(case, "minimise", False, "the window was not shown to minimise")

    # The end: "Exit" from the tray, else (no tray, or no menu on it) the
    # window's close.
    try:
        try:
            if menu_item:
                click_menu_item(case, menu_item, "EXit Muralo32")
            elif embedded and not shell.window_state(shell.main_window())[0]:
                shell.x.click_at(icon_area(shell, -1), 3)
                if not wait_for(lambda: shell.x.popup() is not None, 5):
                    raise RuntimeError("no popup over XEmbed")
                case.run(["xdotool", "key", "x"])  # "E&Xit Muralo32"
            else:
                raise RuntimeError("no tray menu")
        except Exception as e:
            case.notes.append("ended by the window's close: %s" % e)
            shell.show(shell.main_window())
            shell.close(shell.main_window())
        program.wait(20)
        left = sni_items(case, pid) if shell.tray else []
        set_result(case, "end", program.returncode == 0 and not left,
                   "exit code %d, %d icons left" % (program.returncode, len(left or [])))
    except subprocess.TimeoutExpired:
        set_result(case, "end", False, "still running 20 s after the exit")
    except Exception as e:
        set_result(case, "end", False, str(e))


def check_monitors(case, shell, queue):
    """Two monitors of different sizes; the centred record (the second)
    shown again must come out centred at its own size on each."""
    layout = shell.monitor_layout
    if not shell.set_monitors(layout):
        set_result(case, "monitors", False, "the monitors could not be set")
        return
    time.sleep(3)
    # The queue's second record is the centred one: show it again.
    with open(queue, "r+b") as f:
        f.seek(3)
        f.write(struct.pack("<h", 1))
    rc, out = case.run([case.program, "--change", queue], timeout=60, env=shell.program_env())
    picture = os.path.join(os.path.dirname(queue), "centred.png")
    expected = expected_screen(picture, 2, False, layout)
    shot = os.path.join(case.out, "monitors.png")
    best = [0.0]

    def matches():
        if shell.screenshot(shot):
            best[0] = max(best[0], screen_match(shot, expected))
        return best[0] >= SCREEN_MATCH
    ok = rc == 0 and wait_for(matches, 10, 0.5)
    if not ok:
        expected.save(os.path.join(case.out, "monitors-expected.png"))
    set_result(case, "monitors", ok, "monitors %s: %.1f%% of the screen as expected%s" % (
        " + ".join("%dx%d" % (w, h) for x, y, w, h in layout), 100 * best[0],
        "" if rc == 0 else "; --change exit %d" % rc))
    shell.set_monitors(None)


# --------------------------------------------------------------- the shells
TWO_MONITORS = [(0, 0, 640, 768), (640, 0, 384, 768)]


class XShell:
    """A shell on Xvfb: the program under xcb, the window seen through X."""
    desktop = ""
    tray = True
    can_minimise, can_minimise_why = True, ""
    monitor_layout, monitor_why = TWO_MONITORS, ""

    def __init__(self, case, number):
        self.case = case
        self.number = number
        self.x = X(case)

    def start(self):
        raise NotImplementedError

    def program_env(self):
        env = dict(self.case.env)
        env["QT_QPA_PLATFORM"] = "xcb"
        return env

    def main_window(self):
        return self.x.main_window()

    def window_state(self, win):
        return self.x.state(win)

    def describe(self, win):
        return self.x.describe(win)

    def changes_while(self, win, seconds, action=None):
        return self.x.changes_while(win, seconds, action)

    def minimise(self, win):
        self.x.minimise(win)

    def activate(self, win):
        self.x.activate(win)

    def show(self, win):
        self.x.show(win)

    def embedded_icons(self):
        return self.x.embedded_icons() if self.x.tray_owner() else []

    def close(self, win):
        self.x.close(win)

    def screenshot(self, path):
        return self.x.screenshot(path)

    def monitors(self):
        return self.x.monitors()

    def set_monitors(self, layout):
        """RandR monitors cut from the one output, the first the primary
        (None: back to the output's own)."""
        rc, out = self.case.run(["xrandr", "--listactivemonitors"])
        for name in re.findall(r"^\s*\d+: [+*]*(\S+)", out, re.M):
            self.case.run(["xrandr", "--delmonitor", name])
        if layout:
            output = self.output_name()
            for i, (x, y, w, h) in enumerate(layout):
                self.case.run(["xrandr", "--setmonitor", "%sM%d" % ("*" if i == 0 else "", i),
                               "%d/%dx%d/%d+%d+%d" % (w, w * 254 // 960, h, h * 254 // 960, x, y),
                               output if i == 0 else "none"])
        return sorted(self.monitors()) == sorted(layout or [(0, 0) + SCREEN])

    def output_name(self):
        rc, out = self.case.run(["xrandr", "--query"])
        m = re.search(r"^(\S+) connected", out, re.M)
        return m.group(1) if m else "screen"

    # The desktop's own setting, read back: True when it names the picture
    # the program painted.
    def read_setting(self):
        return True

    def painted(self, value, what):
        value = value.strip().strip("'\"")
        if value.startswith("file://"):
            from urllib.parse import unquote
            value = unquote(value[len("file://"):])
        if value.startswith(self.case.root) and os.path.isfile(value):
            return True
        return "%s is %r, not the painted picture" % (what, value)

    def gsetting(self, schema, key):
        rc, out = self.case.run(["gsettings", "get", schema, key])
        return out.strip()

    def wait_wm(self, seconds=30):
        return wait_for(lambda: "window id" in self.case.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])[1], seconds)


class Xfce(XShell):
    desktop = "XFCE"

    def start(self):
        c = self.case
        c.env["XDG_CURRENT_DESKTOP"] = "XFCE"
        xml = os.path.join(c.env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(xml)
        # The panel takes its default layout (with the tray) only from here.
        shutil.copy("/etc/xdg/xfce4/panel/default.xml", os.path.join(xml, "xfce4-panel.xml"))
        c.start_x(self.number)
        c.start_bus()
        c.start(["xfwm4", "--compositor=off"], "xfwm4")
        if not self.wait_wm():
            raise RuntimeError("xfwm4 did not start")
        c.start(["xfce4-panel"], "xfce4-panel")
        c.start(["xfdesktop"], "xfdesktop")
        if not c.wait_name("org.kde.StatusNotifierWatcher", 40):
            raise RuntimeError("the panel's tray did not start")
        time.sleep(2)

    def read_setting(self):
        rc, out = self.case.run(["xfconf-query", "-c", "xfce4-desktop", "-l"])
        props = [p for p in out.split() if p.endswith("/last-image")]
        if not props:
            return "no backdrop property"
        for p in props:
            rc, value = self.case.run(["xfconf-query", "-c", "xfce4-desktop", "-p", p])
            r = self.painted(value, p)
            if r is not True:
                return r
        return True


class Plasma(XShell):
    desktop = "KDE"

    def start(self):
        c = self.case
        c.env.update(XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5",
                     QT_QUICK_BACKEND="software", LIBGL_ALWAYS_SOFTWARE="1",
                     QT_XCB_GL_INTEGRATION="none")
        c.start_x(self.number)
        c.start_bus()
        c.run(["kbuildsycoca5"], timeout=120)
        c.start(["kwin_x11"], "kwin_x11")
        if not self.wait_wm(40):
            raise RuntimeError("kwin did not start")
        c.start(["kded5"], "kded5")
        c.start(["plasmashell"], "plasmashell")
        if not c.wait_name("org.kde.StatusNotifierWatcher", 60):
            raise RuntimeError("kded's StatusNotifierWatcher did not start")
        if not c.wait_name("org.kde.plasmashell", 60):
            raise RuntimeError("plasmashell did not start")
        time.sleep(8)

    def program_env(self):
        env = super().program_env()
        for k in ("QT_QUICK_BACKEND", "LIBGL_ALWAYS_SOFTWARE", "QT_XCB_GL_INTEGRATION"):
            env.pop(k, None)
        return env

    def read_setting(self):
        shell = self.case.bus.get_object("org.kde.plasmashell", "/PlasmaShell")
        script = ("var out = [];"
                  "desktops().forEach(function (d) {"
                  " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                  " out.push(d.readConfig('Image')); });"
                  "print(out.join('\\n'));")
        printed = str(shell.evaluateScript(script, dbus_interface="org.kde.PlasmaShell"))
        values = [v for v in printed.splitlines() if v.strip()]
        if not values:
            return "no desktop has an image"
        for v in values:
            r = self.painted(v, "Image")
            if r is not True:
                return r
        return True


class Gnome(XShell):
    desktop = "GNOME"

    def __init__(self, case, number, indicator):
        super().__init__(case, number)
        self.indicator = indicator
        self.tray = indicator

    def start(self):
        c = self.case
        c.env.update(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_DESKTOP="gnome",
                     GNOME_SHELL_SESSION_MODE="user")
        c.start_x(self.number)
        # Its login manager code aborts without a system bus to ask.
        c.start_system_bus()
        c.start_bus()
        if self.indicator:
            uuid = next((e for e in os.listdir("/usr/share/gnome-shell/extensions")
                         if "appindicator" in e), None)
            if not uuid:
                raise RuntimeError("the AppIndicator extension is not installed")
            c.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions",
                   "['%s']" % uuid], check=True)
            c.run(["gsettings", "set", "org.gnome.shell", "disable-user-extensions", "false"])
        # No banner over the screen (a session of root's is warned about).
        c.run(["gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false"])
        c.start(["gnome-shell", "--x11", "--replace"], "gnome-shell")
        if not c.wait_name("org.gnome.Shell", 60) or not self.wait_wm(30):
            raise RuntimeError("gnome-shell did not start")
        if self.indicator and not c.wait_name("org.kde.StatusNotifierWatcher", 30):
            raise RuntimeError("the AppIndicator extension did not start")
        time.sleep(2)
        if not wait_for(self.leave_overview, 30, 1):
            raise RuntimeError("gnome-shell stays in its overview")

    def overview(self, *value):
        rc, out = self.case.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                                 "--object-path", "/org/gnome/Shell", "--method",
                                 "org.freedesktop.DBus.Properties.%s" % (
                                     "Set" if value else "Get"),
                                 "org.gnome.Shell", "OverviewActive"] + list(value))
        return "true" in out

    def leave_overview(self):
        """Closes the overview, which the shell opens on its own once its
        start-up is over; True when it is closed."""
        if not self.overview():
            return True
        self.overview("<false>")
        time.sleep(1)
        return not self.overview()

    def screenshot(self, path):
        self.leave_overview()
        return super().screenshot(path)

    def minimise(self, win):
        self.leave_overview()
        super().minimise(win)

    def read_setting(self):
        for key in ("picture-uri", "picture-uri-dark"):
            r = self.painted(self.gsetting("org.gnome.desktop.background", key), key)
            if r is not True:
                return r
        return True


class Mate(XShell):
    desktop = "MATE"

    def start(self):
        c = self.case
        c.env["XDG_CURRENT_DESKTOP"] = "MATE"
        c.start_x(self.number)
        c.start_bus()
        c.start(["marco", "--no-composite"], "marco")
        if not self.wait_wm():
            raise RuntimeError("marco did not start")
        c.start(["mate-panel"], "mate-panel")
        c.start(["caja", "--force-desktop", "--no-default-window"], "caja")
        if not c.wait_name("org.kde.StatusNotifierWatcher", 40):
            raise RuntimeError("mate-panel's tray did not start")
        time.sleep(3)

    def read_setting(self):
        return self.painted(self.gsetting("org.mate.background", "picture-filename"),
                            "picture-filename")


class Lxqt(XShell):
    desktop = "LXQt"

    def start(self):
        c = self.case
        c.env.update(XDG_CURRENT_DESKTOP="LXQt", XDG_CONFIG_DIRS="/etc/xdg:/usr/share")
        c.start_x(self.number)
        c.start_bus()
        c.start(["openbox", "--sm-disable"], "openbox")
        if not self.wait_wm():
            raise RuntimeError("openbox did not start")
        c.start(["pcmanfm-qt", "--desktop", "--profile=lxqt"], "pcmanfm-qt")
        c.start(["lxqt-panel"], "lxqt-panel")
        if not c.wait_name("org.kde.StatusNotifierWatcher", 40):
            raise RuntimeError("lxqt-panel's tray did not start")
        time.sleep(3)

    def read_setting(self):
        conf = os.path.join(self.case.env["XDG_CONFIG_HOME"], "pcmanfm-qt", "lxqt",
                            "settings.conf")
        try:
            m = re.search(r"^Wallpaper=(.*)$", open(conf).read(), re.M)
        except OSError:
            return "pcmanfm-qt has no settings file"
        return self.painted(m.group(1) if m else "", "pcmanfm-qt's Wallpaper")


class Cinnamon(XShell):
    """Cinnamon's own session when it comes up here, else nemo's desktop
    under Cinnamon's name: then the key written is what can be checked.
    Its tray here is XEmbed (no StatusNotifierItem watcher runs)."""
    desktop = "X-Cinnamon"

    def start(self):
        c = self.case
        c.env.update(XDG_CURRENT_DESKTOP="X-Cinnamon", XDG_SESSION_DESKTOP="cinnamon")
        c.start_x(self.number)
        c.start_system_bus()
        c.start_bus()
        self.before = self.gsetting("org.gnome.desktop.background", "picture-uri")
        log = os.path.join(c.out, "cinnamon.log")
        self.session = False
        if shutil.which("cinnamon"):
            c.start(["cinnamon", "--replace"], "cinnamon")
            self.session = wait_for(lambda: "Cinnamon took" in open(log, errors="replace").read(),
                                    60, 1) and self.wait_wm(10)
            if self.session and not wait_for(lambda: self.x.tray_owner(), 20):
                raise RuntimeError("Cinnamon's tray did not start")
        if not self.session:
            c.notes.append("Cinnamon's session did not come up: nemo's desktop instead")
            self.tray = False
            self.monitor_layout = None
            self.monitor_why = "nemo's desktop alone draws no wallpaper"
            c.start(["openbox", "--sm-disable"], "openbox")
            self.wait_wm()
            c.start(["nemo-desktop"], "nemo-desktop")
        time.sleep(3)

    def read_setting(self):
        r = self.painted(self.gsetting("org.cinnamon.desktop.background", "picture-uri"),
                         "org.cinnamon.desktop.background picture-uri")
        if r is not True:
            return r
        if self.gsetting("org.gnome.desktop.background", "picture-uri") != self.before:
            return "org.gnome.desktop.background picture-uri was written too"
        return True


class Sway:
    """sway on its headless backend; the program under Wayland, the window
    seen in sway's tree."""
    desktop = "sway"
    tray = True
    can_minimise, can_minimise_why = False, "sway has no minimised state to hide into the tray"
    monitor_layout, monitor_why = None, "sway scales no picture: the program paints each output"

    def __init__(self, case):
        self.case = case

    def start(self):
        c = self.case
        config = os.path.join(c.root, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution %dx%d position 0 0\n" % SCREEN)
            f.write("default_border none\n")
            f.write("bar {\n    position top\n    tray_output *\n"
                    "    status_command while true; do date +%%T; sleep 60; done\n}\n")
        c.env.update(XDG_CURRENT_DESKTOP="sway", XDG_SESSION_TYPE="wayland",
                     WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                     WLR_RENDERER="pixman")
        c.start_bus()
        c.start(["sway", "-c", config], "sway")
        run = c.env["XDG_RUNTIME_DIR"]

        def sockets():
            names = os.listdir(run)
            ipc = [n for n in names if n.startswith("sway-ipc.") and n.endswith(".sock")]
            way = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
            if ipc and way:
                c.env["SWAYSOCK"] = os.path.join(run, ipc[0])
                c.env["WAYLAND_DISPLAY"] = way[0]
                return True
            return False
        if not wait_for(sockets, 30):
            raise RuntimeError("sway did not start")
        if not c.wait_name("org.kde.StatusNotifierWatcher", 30):
            raise RuntimeError("swaybar's tray did not start")
        time.sleep(1)

    def program_env(self):
        env = dict(self.case.env)
        env["QT_QPA_PLATFORM"] = "wayland"
        env.pop("DISPLAY", None)
        return env

    def tree_node(self):
        rc, out = self.case.run(["swaymsg", "-r", "-t", "get_tree"])
        todo = [json.loads(out)] if rc == 0 else []
        while todo:
            n = todo.pop()
            if n.get("app_id") in ("muralo32", "Muralo32") and n.get("name") == MAIN_TITLE:
                return n
            todo += n.get("nodes", []) + n.get("floating_nodes", [])
        return None

    def main_window(self):
        # The window is found by title when it is mapped; a hidden one is
        # only the program's own business, so any running program counts.
        return "main"

    def window_state(self, win):
        n = self.tree_node()
        return (bool(n and n.get("visible")), None, n is not None)

    def describe(self, win):
        n = self.tree_node()
        return "in sway's tree, %s" % ("shown" if n.get("visible") else "not shown") if n \
            else "not in sway's tree"

    def changes_while(self, win, seconds, action=None):
        return 0

    def activate(self, win):
        self.case.run(["swaymsg", '[title="^%s$"] focus' % MAIN_TITLE])

    def show(self, win):
        pass

    def embedded_icons(self):
        return []

    def close(self, win):
        self.case.run(["swaymsg", '[title="^%s$"] kill' % MAIN_TITLE])

    def screenshot(self, path):
        rc, out = self.case.run(["grim", path])
        return rc == 0

    def monitors(self):
        rc, out = self.case.run(["swaymsg", "-r", "-t", "get_outputs"])
        found = []
        for o in json.loads(out) if rc == 0 else []:
            r = o.get("rect", {})
            if o.get("active"):
                found.append((r["x"], r["y"], r["width"], r["height"]))
        return found or [(0, 0) + SCREEN]

    def read_setting(self):
        """sway keeps no setting to read: its swaybg shows the file."""
        for pid in marked_processes(self.case.mark):
            try:
                args = open("/proc/%d/cmdline" % pid, "rb").read().split(b"\0")
            except OSError:
                continue
            if os.path.basename(args[0]) == b"swaybg":
                paths = [a.decode() for a in args if a.decode().startswith(self.case.root)]
                if any(os.path.isfile(p) for p in paths):
                    return True
                return "swaybg shows %s" % [a.decode() for a in args]
        return "no swaybg runs"


CASES = ["xfce", "plasma", "gnome", "gnome-appindicator", "mate", "lxqt", "cinnamon", "sway"]


def make_shell(name, case, number):
    return {"xfce": lambda: Xfce(case, number),
            "plasma": lambda: Plasma(case, number),
            "gnome": lambda: Gnome(case, number, False),
            "gnome-appindicator": lambda: Gnome(case, number, True),
            "mate": lambda: Mate(case, number),
            "lxqt": lambda: Lxqt(case, number),
            "cinnamon": lambda: Cinnamon(case, number),
            "sway": lambda: Sway(case)}[name]()


def run_case(name, number, build, out_dir):
    """One shell: started, checked, ended. Its results as a dict."""
    case = Case(name, out_dir, build)
    started = time.monotonic()
    try:
        shell = make_shell(name, case, number)
        try:
            shell.start()
        except Exception as e:
            for check in CHECKS:
                set_result(case, check, False, "the shell did not start: %s" % e)
            return case_summary(case, started)
        pictures_dir = os.path.join(case.root, "pictures")
        os.makedirs(pictures_dir)
        queue, pictures = make_queue(pictures_dir)
        write_settings(case)
        try:
            check_wallpaper(case, shell, queue, pictures)
        except Exception as e:
            set_result(case, "wallpaper", False, "%s: %s" % (type(e).__name__, e))
        # Several monitors, before any window covers the desktop.
        try:
            if shell.monitor_layout:
                check_monitors(case, shell, queue)
            else:
                not_applicable(case, "monitors", shell.monitor_why)
        except Exception as e:
            set_result(case, "monitors", False, "%s: %s" % (type(e).__name__, e))
        try:
            check_program(case, shell, queue)
        except Exception as e:
            case.notes.append("the checks stopped: %s: %s" % (type(e).__name__, e))
        return case_summary(case, started)
    finally:
        # For a look at a case by hand: its display stays up this long.
        hold = float(os.environ.get("MURALO_DESKTOPS_HOLD", "0") or 0)
        if hold:
            print("%s: holding %s for %.0f s" % (name, case.display, hold), flush=True)
            time.sleep(hold)
        case.stop_all()


def case_summary(case, started):
    return {"name": case.name, "results": case.results, "notes": case.notes,
            "seconds": time.monotonic() - started}


def run_as_test_user(name, build, out_dir):
    """sway refuses root: the case runs as an unprivileged user, on a copy
    of the program, its modules and this suite (the user may not reach the
    build tree, say in a home folder of root's)."""
    if subprocess.run(["id", TEST_USER], capture_output=True).returncode != 0:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                        "/usr/sbin/nologin", TEST_USER], check=True)
    user = pwd.getpwnam(TEST_USER)
    started = time.monotonic()
    copy = tempfile.mkdtemp(prefix="muralo-desktops-copy-")
    shutil.copytree(os.path.join(build, "lib", "muralo32"), os.path.join(copy, "lib", "muralo32"))
    os.makedirs(os.path.join(copy, "src"))
    shutil.copy2(os.path.join(build, "src", "muralo32"), os.path.join(copy, "src"))
    suite = os.path.join(copy, "suite")
    os.makedirs(suite)
    for f in (os.path.abspath(__file__), os.path.join(HERE, "..", "..", "fuzz", "queuefiles.py")):
        shutil.copy2(f, suite)
    out = os.path.join(copy, "out")
    os.makedirs(out)
    os.chown(out, user.pw_uid, user.pw_gid)
    for root, dirs, files in os.walk(copy):
        os.chmod(root, 0o755)
    results = os.path.join(out, "results.json")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
    child = subprocess.Popen([sys.executable, os.path.join(suite, os.path.basename(__file__)),
                              copy, "--case", name, "--out", out, "--results", results,
                              "--quiet"],
                             user=user.pw_uid, group=user.pw_gid, extra_groups=[], env=env,
                             cwd="/", start_new_session=True)
    try:
        child.wait(600)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
    shutil.rmtree(os.path.join(out_dir, name), ignore_errors=True)
    if os.path.isdir(os.path.join(out, name)):
        shutil.copytree(os.path.join(out, name), os.path.join(out_dir, name))
    try:
        with open(results) as f:
            return json.load(f)[0]
    except (OSError, ValueError, IndexError):
        return {"name": name, "results": {c: {"ok": False, "detail": "the case did not report"}
                                          for c in CHECKS},
                "notes": [], "seconds": time.monotonic() - started}
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def report(summaries, out):
    """The table, the details, and the closing count."""
    passed = failed = expected = 0
    width = max([len("desktop")] + [len(s["name"]) for s in summaries]) + 2
    print("\n%-*s%s" % (width, "desktop", "".join("%-10s" % c for c in CHECKS)), file=out)
    for s in summaries:
        row = ""
        for check in CHECKS:
            r = s["results"].get(check)
            reason = EXPECTED_FAILURES.get((s["name"], check))
            if r is not None and r.get("hard"):
                reason = None
            if r is None:
                word = "-"
            elif r["ok"] is None:
                word = "n/a"
            elif r["ok"]:
                word = "pass" if not reason else "pass!"
            else:
                word = "xfail" if reason else "FAIL"
            row += "%-10s" % word
        print("%-*s%s" % (width, s["name"], row), file=out)
    print("", file=out)
    for s in summaries:
        print("%s (%.0f s):" % (s["name"], s["seconds"]), file=out)
        for check in CHECKS:
            r = s["results"].get(check)
            reason = EXPECTED_FAILURES.get((s["name"], check))
            if r is not None and r.get("hard"):
                reason = None
            if r is None:
                failed += 1
                print("  %-9s FAIL: not reached" % check, file=out)
                continue
            if r["ok"] is None:
                print("  %-9s n/a: %s" % (check, r["detail"]), file=out)
            elif r["ok"]:
                passed += 1
                print("  %-9s pass: %s" % (check, r["detail"]), file=out)
                if reason:
                    print("  %-9s (expected to fail for: %s; it passes now)" % ("", reason),
                          file=out)
            elif reason:
                expected += 1
                print("  %-9s expected failure (%s): %s" % (check, reason, r["detail"]),
                      file=out)
            else:
                failed += 1
                print("  %-9s FAIL: %s" % (check, r["detail"]), file=out)
        for note in s["notes"]:
            print("  note: %s" % note, file=out)
    print("%d expected failures" % expected, file=out)
    print("desktops: %d passed, %d failed" % (passed, failed), file=out)
    return failed


def main():
    parser = argparse.ArgumentParser(description="The program against the real desktop shells.")
    parser.add_argument("build")
    parser.add_argument("--case", action="append", choices=CASES)
    parser.add_argument("--out")
    parser.add_argument("--results")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    out_dir = os.path.abspath(args.out or os.path.join(build, "desktops"))
    os.makedirs(out_dir, exist_ok=True)
    summaries = []
    suite_started = time.monotonic()
    for name in args.case or CASES:
        number = 80 + CASES.index(name)
        t = time.monotonic()
        if name == "sway" and os.getuid() == 0:
            summary = run_as_test_user(name, build, out_dir)
        else:
            summary = run_case(name, number, build, out_dir)
        summaries.append(summary)
        if not args.quiet:
            print("%s: %.0f s" % (name, time.monotonic() - t), flush=True)
    if args.results:
        with open(args.results, "w") as f:
            json.dump(summaries, f)
    if args.quiet:
        return 0
    print("screenshots and logs: %s" % out_dir)
    print("the suite took %.0f s" % (time.monotonic() - suite_started))
    return 1 if report(summaries, sys.stdout) else 0


if __name__ == "__main__":
    sys.exit(main())
