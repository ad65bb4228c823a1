/*
 * Paints a DesktopScene directly onto the X root window. An RGB32 image the size of the screen is
 * filled with the scene colour, and each monitor's picture is painted at that monitor's place. The
 * image is converted to the server's pixel layout, uploaded into a new pixmap, and published
 * through _XROOTPMAP_ID and ESETROOT_PMAP_ID. The pixmap is kept after the connection closes.
 * Every connection opened here runs under a logging error handler, and the handler in use before
 * is restored when the connection closes. The file also supplies the monitor list, the backend
 * factory and a reachability check.
 */
#include "platform/X11Root.h"

#include <QLoggingCategory>
#include <QPainter>
#include <cstdlib>
#include <cstring>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace muralo {

namespace {

Q_LOGGING_CATEGORY(lcRoot, "muralo.desktop.x11")

// A stale window or pixmap id must not end the process, which is what the
// default Xlib handler does: log the error and carry on.
int logXError(Display* dpy, XErrorEvent* ev) {
    char text[256] = {};
    XGetErrorText(dpy, ev->error_code, text, sizeof text);
    qCWarning(lcRoot) << "X error" << text << "request" << int(ev->request_code) << "resource"
                      << Qt::hex << ev->resourceid;
    // Xlib ignores the return value; returning lets the program go on after the failed request.
    return 0;
}

// Our error handler for as long as one connection is in use.
class XConnection {
public:
    // The handler is installed before the display opens, so errors during the whole connection are
    // logged.
    explicit XConnection(const QString& name) {
        previous_ = XSetErrorHandler(logXError);
        const QByteArray n = name.toLocal8Bit();
        dpy_ = XOpenDisplay(n.isEmpty() ? nullptr : n.constData());
    }
    ~XConnection() {
        // Closing before the old handler is restored means errors reported while closing still
        // reach the logger.
        if (dpy_) XCloseDisplay(dpy_);
        XSetErrorHandler(previous_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    Display* get() const { return dpy_; }

private:
    Display* dpy_ = nullptr;
    XErrorHandler previous_ = nullptr;
};

// Uses RandR 1.5 monitors, active ones only, and skips any with zero width or height. When RandR
// is older, missing, or yields nothing, one rectangle covering the whole default screen is used
// instead.
std::vector<QRect> monitorsOf(Display* dpy, Window root) {
    std::vector<QRect> out;
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase)) {
        int major = 0, minor = 0;
        if (XRRQueryVersion(dpy, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
            int count = 0;
            if (XRRMonitorInfo* mons = XRRGetMonitors(dpy, root, True, &count)) {
                for (int i = 0; i < count; ++i)
                    if (mons[i].width > 0 && mons[i].height > 0)
                        out.emplace_back(mons[i].x, mons[i].y, mons[i].width, mons[i].height);
                XRRFreeMonitors(mons);
            }
        }
    }
    if (out.empty()) {
        const int scr = DefaultScreen(dpy);
        out.emplace_back(0, 0, DisplayWidth(dpy, scr), DisplayHeight(dpy, scr));
    }
    return out;
}

// Counts the zero bits below the mask's lowest set bit, for example 0xf800 gives 11. A zero mask
// gives 0.
int shiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Width of the lowest run of set bits, for example 0xf800 gives 5.
int bitsOf(unsigned long mask) {
    int b = 0;
    for (mask >>= shiftOf(mask); mask & 1; mask >>= 1)
        ++b;
    return b;
}

// The image as the server's pixel layout wants it, ready for XPutImage.
XImage* toXImage(Display* dpy, Visual* visual, int depth, const QImage& rgb) {
    const int w = rgb.width();
    const int h = rgb.height();
    // Bits per pixel of the depth's pixmap format.
    int bpp = depth > 16 ? 32 : (depth > 8 ? 16 : 8);
    int formats = 0;
    if (XPixmapFormatValues* pf = XListPixmapFormats(dpy, &formats)) {
        for (int i = 0; i < formats; ++i)
            if (pf[i].depth == depth) bpp = pf[i].bits_per_pixel;
        XFree(pf);
    }
    // Rows are padded to whole 32-bit units, for example w=3 at 16 bpp gives (48+31)/32 = 2 units,
    // so 8 bytes.
    const int stride = ((w * bpp + 31) / 32) * 4;
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(stride) * h));
    if (!data) return nullptr;
    // Once created, the XImage owns data, and XDestroyImage frees both.
    XImage* img = XCreateImage(dpy, visual, depth, ZPixmap, 0, data, w, h, 32, stride);
    if (!img) {
        std::free(data);
        return nullptr;
    }
    // When the server wants exactly 0x00RRGGBB in 32 bits, rows are copied as they are. The byte
    // order is set to the host's, since the copied words are native.
    const bool plainRgb32 = bpp == 32 && visual->red_mask == 0xff0000 &&
                            visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    if (plainRgb32) {
        // Our rows are native 32-bit words, 0x00RRGGBB.
        img->byte_order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
        for (int y = 0; y < h; ++y)
            std::memcpy(data + static_cast<size_t>(y) * stride, rgb.constScanLine(y),
                        static_cast<size_t>(w) * 4);
        return img;
    }
    // Otherwise each 8-bit channel is scaled to its mask's width and shifted into place, pixel by
    // pixel. For example, red 200 into mask 0xf800 gives 200>>3 = 25, then 25<<11 = 0xC800.
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    int shifts[3], bits[3];
    for (int i = 0; i < 3; ++i) {
        shifts[i] = shiftOf(masks[i]);
        bits[i] = bitsOf(masks[i]);
    }
    for (int y = 0; y < h; ++y) {
        // Reading rows as QRgb needs a 32-bit image; the caller passes Format_RGB32.
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int c[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            unsigned long pixel = 0;
            for (int i = 0; i < 3; ++i) {
                const unsigned long v = bits[i] >= 8
                                            ? static_cast<unsigned long>(c[i]) << (bits[i] - 8)
                                            : static_cast<unsigned long>(c[i]) >> (8 - bits[i]);
                pixel |= (v << shifts[i]) & masks[i];
            }
            XPutPixel(img, x, y, pixel);
        }
    }
    return img;
}

// Yields an id only when the property is a single 32-bit PIXMAP item; any other type, format or
// count gives nullopt. The returned data is freed in every case.
std::optional<Pixmap> pixmapProperty(Display* dpy, Window root, Atom prop) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Pixmap> out;
    if (XGetWindowProperty(dpy, root, prop, 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        type == XA_PIXMAP && format == 32 && items == 1 && data)
        out = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return out;
}

class X11RootBackend : public WallpaperBackend {
public:
    explicit X11RootBackend(QString display) : display_(std::move(display)) {}
    QString Name() const override { return QStringLiteral("x11"); }
    // No file is involved: the scene is painted straight to the root.
    bool UsesFile() const override { return false; }
    bool ShowScene(const DesktopScene& scene, QString* error) override {
        return SetRootBackground(display_, scene, error);
    }

private:
    QString display_;
};

} // namespace

// Empty when the display cannot be opened.
std::vector<QRect> RootMonitors(const QString& displayName) {
    XConnection conn(displayName);
    if (!conn.get()) return {};
    return monitorsOf(conn.get(), DefaultRootWindow(conn.get()));
}

bool SetRootBackground(const QString& displayName, const DesktopScene& scene, QString* error) {
    XConnection conn(displayName);
    Display* dpy = conn.get();
    if (!dpy) {
        if (error) *error = QStringLiteral("cannot open X display \"%1\"").arg(displayName);
        return false;
    }
    const int scr = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, scr);
    const int width = DisplayWidth(dpy, scr);
    const int height = DisplayHeight(dpy, scr);
    const int depth = DefaultDepth(dpy, scr);
    Visual* visual = DefaultVisual(dpy, scr);

    // The whole root in the desktop colour, each monitor painted to its size.
    QImage whole(width, height, QImage::Format_RGB32);
    if (whole.isNull()) {
        if (error) *error = QStringLiteral("no memory for the root image");
        return false;
    }
    whole.fill(scene.color.rgb());
    {
        QPainter p(&whole);
        // Source mode makes each monitor's picture replace the background pixels instead of
        // blending with them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& mon : monitorsOf(dpy, root))
            p.drawImage(mon.topLeft(), scene.Paint(mon.size()));
    }

    XImage* img = toXImage(dpy, visual, depth, whole);
    if (!img) {
        if (error) *error = QStringLiteral("no memory for the root image");
        return false;
    }
    const Pixmap pixmap =
        XCreatePixmap(dpy, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                      static_cast<unsigned>(depth));
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XPutImage(dpy, pixmap, gc, img, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(dpy, gc);
    // The client-side image is freed here; the server-side pixmap alone holds the picture from now
    // on.
    XDestroyImage(img);

    const Atom rootId = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    const Atom esetrootId = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
    // The previous setter kept its pixmap alive on purpose; when both
    // properties name it, it is ours to free.
    const auto oldRoot = pixmapProperty(dpy, root, rootId);
    const auto oldEsetroot = pixmapProperty(dpy, root, esetrootId);
    // Killing by a resource id ends the client that made it, freeing the resources that client
    // kept after closing. This is done only when both properties agree and do not name the new
    // pixmap.
    if (oldRoot && oldEsetroot && *oldRoot == *oldEsetroot && *oldRoot != pixmap)
        XKillClient(dpy, *oldRoot);

    // Format-32 property data is passed as unsigned long, as Xlib expects on every platform.
    const unsigned long id = pixmap;
    XChangeProperty(dpy, root, rootId, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&id), 1);
    XChangeProperty(dpy, root, esetrootId, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&id), 1);
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    // Clearing makes the root redraw at once with the new background.
    XClearWindow(dpy, root);
    // The pixmap must outlive this connection.
    XSetCloseDownMode(dpy, RetainPermanent);
    // Waits until the server has handled every request, so errors are reported before the
    // connection closes.
    XSync(dpy, False);
    return true;
}

std::unique_ptr<WallpaperBackend> MakeX11RootBackend(const DesktopEnvironment& where) {
    return std::make_unique<X11RootBackend>(where.XDisplayName());
}

bool XDisplayReachable(const QString& displayName) {
    // Unlike the other calls here, an empty name is refused outright instead of falling back to
    // DISPLAY.
    if (displayName.isEmpty()) return false;
    XConnection conn(displayName);
    return conn.get() != nullptr;
}

} // namespace muralo
