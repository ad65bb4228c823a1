#pragma once
// Picture1, the preview box on the miniature monitor's screen. Its drawing
// lives in a persistent bitmap that is shown by an explicit refresh, so a
// half-finished drawing never shows.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <vector>

namespace muralo {

class PreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit PreviewBox(QWidget* parent = nullptr);

    void setBackground(const QColor& c) { background_ = c; }
    QColor background() const { return background_; }

    // Clears the persistent bitmap to the background colour.
    void Clear();
    // Copies the picture unscaled with its top-left corner at `at`.
    void Blit(const QImage& picture, QPoint at);
    // Copies the whole picture stretched into each rectangle.
    void Stretch(const QImage& picture, const std::vector<QRect>& rects);
    // Shows what has been drawn.
    void Refresh() { update(); }

    const QImage& canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage canvas_;
    QColor background_{0, 128, 128};
};

} // namespace muralo
