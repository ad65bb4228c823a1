#include "ui/main/FirstPaintReport.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace muralo {

namespace {

// Sees the first paint event of a widget of the window. The toolkit paints the whole window
// (list, panel, preview) in one pass and hands it to the server after the
// pass; the report waits for the end of that pass and a round trip to the
// server, so the pixels are there when the clock is read.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget& widget) : QObject(&widget), widget_(&widget) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    void report() {
        QGuiApplication::sync();
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "first-paint %lld.%09ld\n", static_cast<long long>(now.tv_sec),
                     now.tv_nsec);
        std::fflush(stderr);
        if (widget_) widget_->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> widget_;
    bool seen_ = false;
};

} // namespace

void WatchFirstPaint(QWidget& widget) {
    if (!qEnvironmentVariableIsSet(kFirstPaintVariable)) return;
    widget.installEventFilter(new FirstPaintWatch(widget));
}

} // namespace muralo
