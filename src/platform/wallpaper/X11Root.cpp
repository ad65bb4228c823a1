#include "platform/wallpaper/X11Root.h"

#include "platform/wallpaper/DesktopPainter.h"
#include <QLoggingCategory>

#include <QPainter>
#include <atomic>
#include <cstdlib>
#include <cstring>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace muralo {

namespace {

Q_LOGGING_CATEGORY(lcRoot, "muralo.desktop.x11")

// A stale window or pixmap id must not end the process, which is what the
// default Xlib handler does: log the error and carry on.
std::atomic<int> xErrors{0};

int logXError(Display* dpy, XErrorEvent* ev) {
    ++xErrors;
    char text[256] = {};
    XGetErrorText(dpy, ev->error_code, text, sizeof text);
    qCWarning(lcRoot) << "X error" << text << "request" << int(ev->request_code) << "resource"
                      << Qt::hex << ev->resourceid;
    return 0;
}

// Our error handler for as long as one connection is in use.
class XConnection {
public:
    explicit XConnection(const QString& name) {
        previous_ = XSetErrorHandler(logXError);
        const QByteArray n = name.toLocal8Bit();
        dpy_ = XOpenDisplay(n.isEmpty() ? nullptr : n.constData());
    }
    ~XConnection() {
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

std::vector<QRect> monitorsOf(Display* dpy) {
    return DistinctMonitors(ListX11Monitors(dpy));
}

int shiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int bitsOf(unsigned long mask) {
    int b = 0;
    for (mask >>= shiftOf(mask); mask & 1; mask >>= 1)
        ++b;
    return b;
}

// Bits per pixel of the server's pixmaps of a depth.
int pixmapBits(Display* dpy, int depth) {
    int bpp = depth > 16 ? 32 : (depth > 8 ? 16 : 8);
    int formats = 0;
    if (XPixmapFormatValues* pf = XListPixmapFormats(dpy, &formats)) {
        for (int i = 0; i < formats; ++i)
            if (pf[i].depth == depth) bpp = pf[i].bits_per_pixel;
        XFree(pf);
    }
    return bpp;
}

// The whole root painted on our side and converted pixel by pixel, for
// pixel layouts other than plain 32-bit RGB.
class RootUpload {
public:
    static bool PlainRgb32(Display* dpy, Visual* visual, int depth) {
        return pixmapBits(dpy, depth) == 32 && visual->red_mask == 0xff0000 &&
               visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    }

    RootUpload(Display* dpy, Visual* visual, int depth, int width, int height)
        : dpy_(dpy), visual_(visual), width_(width), height_(height) {
        const int bpp = pixmapBits(dpy, depth);
        const int stride = ((width * bpp + 31) / 32) * 4;
        char* data = static_cast<char*>(
            std::malloc(static_cast<size_t>(stride) * static_cast<size_t>(height)));
        if (!data) return;
        img_ =
            XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride);
        if (!img_) {
            std::free(data);
            return;
        }
        canvas_ = QImage(width, height, QImage::Format_RGB32);
    }
    ~RootUpload() {
        if (img_) XDestroyImage(img_);
    }
    RootUpload(const RootUpload&) = delete;
    RootUpload& operator=(const RootUpload&) = delete;

    bool Ready() const { return img_ && !canvas_.isNull(); }
    QImage& Canvas() { return canvas_; }

    void Put(Drawable target, GC gc) {
        const unsigned long masks[3] = {visual_->red_mask, visual_->green_mask, visual_->blue_mask};
        int shifts[3], bits[3];
        for (int i = 0; i < 3; ++i) {
            shifts[i] = shiftOf(masks[i]);
            bits[i] = bitsOf(masks[i]);
        }
        for (int y = 0; y < height_; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(canvas_.constScanLine(y));
            for (int x = 0; x < width_; ++x) {
                const int c[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
                unsigned long pixel = 0;
                for (int i = 0; i < 3; ++i) {
                    const unsigned long v = bits[i] >= 8
                                                ? static_cast<unsigned long>(c[i]) << (bits[i] - 8)
                                                : static_cast<unsigned long>(c[i]) >> (8 - bits[i]);
                    pixel |= (v << shifts[i]) & masks[i];
                }
                XPutPixel(img_, x, y, pixel);
            }
        }
        XPutImage(dpy_, target, gc, img_, 0, 0, 0, 0, static_cast<unsigned>(width_),
                  static_cast<unsigned>(height_));
    }

private:
    Display* dpy_;
    Visual* visual_;
    int width_, height_;
    XImage* img_ = nullptr;
    QImage canvas_;
};

// A 32-bit RGB picture as the server reads it, for the plain layout: sent
// over the connection straight from the picture's own memory.
class PictureSource {
public:
    PictureSource(Display* dpy, Visual* visual, int depth, const QImage& picture)
        : dpy_(dpy), picture_(picture) {
        char* pixels = reinterpret_cast<char*>(const_cast<uchar*>(picture_.constBits()));
        img_ = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, pixels,
                            static_cast<unsigned>(picture_.width()),
                            static_cast<unsigned>(picture_.height()), 32,
                            int(picture_.bytesPerLine()));
        // Our rows are native 32-bit words, 0x00RRGGBB.
        if (img_) img_->byte_order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
    }
    ~PictureSource() {
        if (!img_) return;
        img_->data = nullptr; // the picture's own memory
        XDestroyImage(img_);
    }
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    bool Ready() const { return img_ != nullptr; }

    // Copies `from` (picture coordinates) of the picture to `to` on target.
    void Put(Drawable target, GC gc, const QRect& to, QPoint from) {
        XPutImage(dpy_, target, gc, img_, from.x(), from.y(), to.x(), to.y(),
                  static_cast<unsigned>(to.width()), static_cast<unsigned>(to.height()));
    }

private:
    Display* dpy_;
    QImage picture_; // keeps the pixels alive while they are sent
    XImage* img_ = nullptr;
};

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
    bool UsesFile() const override { return false; }
    bool ShowScene(const DesktopScene& scene, QString* error) override {
        return SetRootBackground(display_, scene, error);
    }
    std::vector<QSize> MonitorSizes() override {
        std::vector<QSize> sizes;
        for (const QRect& m : RootMonitors(display_))
            sizes.push_back(m.size());
        return sizes;
    }

private:
    QString display_;
};

// The previous root pixmap when it is one this program made (all three
// properties name it) and still fits the screen: painted over in place, so
// the server need not find memory for a new one.
std::optional<Pixmap> reusablePixmap(Display* dpy, Window root, int width, int height, int depth,
                                     const std::optional<Pixmap>& oldRoot,
                                     const std::optional<Pixmap>& oldEsetroot,
                                     const std::optional<Pixmap>& oldOwn) {
    if (!oldRoot || !oldEsetroot || !oldOwn || *oldRoot != *oldEsetroot || *oldRoot != *oldOwn)
        return std::nullopt;
    Window r = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, d = 0;
    const int before = xErrors.load();
    if (!XGetGeometry(dpy, *oldRoot, &r, &x, &y, &w, &h, &border, &d) || xErrors.load() != before ||
        r != root || int(w) != width || int(h) != height || int(d) != depth)
        return std::nullopt;
    return oldRoot;
}

// Paints the scene on the pixmap: the server fills the desktop colour and
// copies the picture to each place it shows, straight from the picture's
// memory. Only for the plain 32-bit RGB layout.
bool paintOnServer(Display* dpy, Visual* visual, int depth, Pixmap pixmap, GC gc,
                   const std::vector<QRect>& monitors, int width, int height,
                   const DesktopScene& scene, QString* error) {
    XSetForeground(dpy, gc, scene.color.rgb() & 0xffffffu);
    XFillRectangle(dpy, pixmap, gc, 0, 0, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    if (scene.bitmap.isNull()) return true;
    for (const QRect& mon : monitors) {
        // Each monitor shows the picture fitted to its own size.
        const QImage fitted = scene.BitmapFor(mon.size());
        const QImage picture =
            fitted.format() == QImage::Format_RGB32 || fitted.format() == QImage::Format_ARGB32
                ? fitted
                : fitted.convertToFormat(QImage::Format_RGB32);
        PictureSource source(dpy, visual, depth, picture);
        if (!source.Ready()) {
            if (error) *error = QStringLiteral("no memory for the root image");
            return false;
        }
        WallpaperLayout layout;
        layout.screen = mon.size();
        layout.image = picture.size();
        layout.tiled = scene.tiled;
        layout.originX = scene.originX;
        layout.originY = scene.originY;
        for (const QRect& r : WallpaperRects(layout)) {
            // Only the part that shows on this monitor.
            const QRect placed(mon.topLeft() + r.topLeft(), picture.size());
            const QRect shown = placed.intersected(mon);
            if (!shown.isEmpty()) source.Put(pixmap, gc, shown, shown.topLeft() - placed.topLeft());
        }
    }
    XSync(dpy, False);
    return true;
}

} // namespace

std::vector<QRect> RootMonitors(const QString& displayName) {
    XConnection conn(displayName);
    if (!conn.get()) return {};
    return monitorsOf(conn.get());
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
    const std::vector<QRect> monitors = monitorsOf(dpy);

    const Atom rootId = XInternAtom(dpy, "_XROOTPMAP_ID", False);
    const Atom esetrootId = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
    const Atom ownId = XInternAtom(dpy, "_MURALO32_PMAP_ID", False);
    const auto oldRoot = pixmapProperty(dpy, root, rootId);
    const auto oldEsetroot = pixmapProperty(dpy, root, esetrootId);
    const auto reused = reusablePixmap(dpy, root, width, height, depth, oldRoot, oldEsetroot,
                                       pixmapProperty(dpy, root, ownId));
    const Pixmap pixmap =
        reused ? *reused
               : XCreatePixmap(dpy, root, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), static_cast<unsigned>(depth));
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    bool painted = false;
    if (RootUpload::PlainRgb32(dpy, visual, depth)) {
        painted =
            paintOnServer(dpy, visual, depth, pixmap, gc, monitors, width, height, scene, error);
    } else {
        // Another pixel layout: the whole root painted here, then converted.
        RootUpload upload(dpy, visual, depth, width, height);
        if (upload.Ready()) {
            QImage& canvas = upload.Canvas();
            canvas.fill(QColor(scene.color.rgb()));
            for (const QRect& mon : monitors)
                scene.PaintInto(canvas, mon);
            upload.Put(pixmap, gc);
            XSync(dpy, False);
            painted = true;
        } else if (error) {
            *error = QStringLiteral("no memory for the root image");
        }
    }
    XFreeGC(dpy, gc);
    if (!painted) {
        if (!reused) XFreePixmap(dpy, pixmap);
        XSync(dpy, False);
        return false;
    }

    // The previous setter kept its pixmap alive on purpose; when both
    // properties name it, it is ours to free.
    if (oldRoot && oldEsetroot && *oldRoot == *oldEsetroot && *oldRoot != pixmap)
        XKillClient(dpy, *oldRoot);

    const unsigned long id = pixmap;
    for (const Atom a : {rootId, esetrootId, ownId})
        XChangeProperty(dpy, root, a, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&id), 1);
    XSetWindowBackgroundPixmap(dpy, root, pixmap);
    XClearWindow(dpy, root);
    // The pixmap must outlive this connection.
    XSetCloseDownMode(dpy, RetainPermanent);
    XSync(dpy, False);
    return true;
}

std::unique_ptr<WallpaperBackend> MakeX11RootBackend(const DesktopEnvironment& where) {
    return std::make_unique<X11RootBackend>(where.XDisplayName());
}

bool XDisplayReachable(const QString& displayName) {
    if (displayName.isEmpty()) return false;
    XConnection conn(displayName);
    return conn.get() != nullptr;
}

} // namespace muralo
