#pragma once
// Frame1, the image properties panel: its controls and the three views it
// shows. The texts come from PanelTexts; the panel only shows them and
// reports the person's clicks.

#include <QGroupBox>
#include <QPixmap>

class QLabel;
class QPushButton;
class QRadioButton;

namespace muralo {

struct PanelView {
    QString caption;             // Frame1
    QString describe;            // Label3
    QString imageSize;           // lblImageSize
    QPixmap statusIcon;          // Image3, null for none
    QString resize1;             // Label2
    QString resize2;             // Label7
    int tiling = -1;             // Option1: 0 "Tiled", 1 "Single Image", -1 neither
    bool positionButton = false; // Image5
    QString originX;             // Label9(0)
    QString originY;             // Label9(1)
    QString sound;               // Label10
};

class PropertiesPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit PropertiesPanel(QWidget* parent = nullptr);

    // Shows a whole view. The option buttons are set without emitting
    // tilingClicked.
    void Show(const PanelView& v);
    void SetTiling(int index);
    // Label9(axis): 0 the X origin, 1 the Y origin.
    void SetOriginText(int axis, const QString& text);
    void SetOriginTexts(const QString& x, const QString& y);
    void SetSoundText(const QString& s);
    QString soundText() const;
    // The width Label3 gives a path, in pixels.
    int describeWidth() const;
    // The origin labels' tooltips, shown or cleared.
    void ShowTooltips(bool on);

    // Places the child controls (positions relative to the frame).
    void Place(const QString& name, const QRect& r);

signals:
    void resizeChangeClicked();    // Command1
    void soundChangeClicked();     // Command3
    void tilingClicked(int index); // Option1(index), by the person
    void positionClicked();        // Image5 or Label13
    void originClicked(int axis);  // Label9(axis)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label(const char* name, const QString& text = {});

    QLabel* label3_ = nullptr;
    QLabel* imageSize_ = nullptr; // lblImageSize
    QLabel* image3_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label7_ = nullptr;
    QLabel* label10_ = nullptr;
    QRadioButton* option_[2] = {};
    QLabel* image5_ = nullptr;
    QLabel* label13_ = nullptr;
    QLabel* origin_[2] = {};
    bool settingTiling_ = false;
};

} // namespace muralo
