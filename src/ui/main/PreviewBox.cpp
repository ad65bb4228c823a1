/*
 * Keeps the preview's drawing in an off-screen RGB32 canvas. Clear, Blit and Stretch paint only
 * into that canvas, and paintEvent just copies it to the widget, so nothing drawn shows until
 * Refresh asks for a repaint.
 */
#include "ui/main/PreviewBox.h"

#include <QPainter>

namespace muralo {

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Picture1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_ = QImage(152, 114, QImage::Format_RGB32);
    canvas_.fill(background_);
}

void PreviewBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize starts a fresh canvas at the new size and discards what was drawn; an empty size
    // keeps the old canvas.
    if (canvas_.size() != size() && !size().isEmpty()) {
        canvas_ = QImage(size(), QImage::Format_RGB32);
        canvas_.fill(background_);
    }
}

void PreviewBox::Clear() {
    canvas_.fill(background_);
}

void PreviewBox::Blit(const QImage& picture, QPoint at) {
    QPainter p(&canvas_);
    p.drawImage(at, picture);
}

void PreviewBox::Stretch(const QImage& picture, const std::vector<QRect>& rects) {
    QPainter p(&canvas_);
    // The plain stretch of the original, no smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect& r : rects)
        if (r.intersects(canvas_.rect())) p.drawImage(r, picture);
}

void PreviewBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, canvas_);
}

} // namespace muralo
