/*
 * Builds the frame's labels, buttons and two option buttons as named children, which Place later
 * finds and positions by name, and turns the person's clicks on them into signals. Show pushes a
 * whole PanelView into the controls. The option buttons are always set through SetTiling, whose
 * settingTiling_ flag keeps a programmatic check from being reported as a tiling click. Clicks on
 * the position picture, its caption and the two origin labels arrive through the event filter
 * installed on those four controls.
 */
#include "ui/main/PropertiesPanel.h"

#include "ui/main/ToolbarArt.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace muralo {

// Creates a child label of the panel; the object name given here is what Place looks it up by.
QLabel* PropertiesPanel::label(const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    return l;
}

PropertiesPanel::PropertiesPanel(QWidget* parent) : QGroupBox(parent) {
    setObjectName(QStringLiteral("Frame1"));
    label3_ = label("Label3");
    label3_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imageSize_ = label("lblImageSize");
    imageSize_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label("Label11", QStringLiteral("Resizing:"));
    auto* change1 = new QPushButton(QStringLiteral("Change..."), this);
    change1->setObjectName(QStringLiteral("Command1"));
    image3_ = label("Image3");
    image3_->setScaledContents(true);
    label2_ = label("Label2");
    label7_ = label("Label7");
    label("Label5", QStringLiteral("Tiling:"));
    option_[0] = new QRadioButton(QStringLiteral("Tiled"), this);
    option_[0]->setObjectName(QStringLiteral("Option1(0)"));
    option_[1] = new QRadioButton(QStringLiteral("Single Image"), this);
    option_[1]->setObjectName(QStringLiteral("Option1(1)"));
    // Exclusive by hand, so that "neither selected" can be shown.
    for (int i = 0; i < 2; ++i)
        option_[i]->setAutoExclusive(false);
    image5_ = label("Image5");
    image5_->setPixmap(DrawDotsButton());
    image5_->setCursor(Qt::PointingHandCursor);
    label13_ = label("Label13", QStringLiteral("Position:"));
    origin_[0] = label("Label9(0)", QStringLiteral("X : Center"));
    origin_[1] = label("Label9(1)", QStringLiteral("Y: Center"));
    for (QLabel* l : origin_) {
        l->setAlignment(Qt::AlignCenter);
        l->setCursor(Qt::PointingHandCursor);
    }
    label("Label8", QStringLiteral("Sound:"));
    label10_ = label("Label10");
    label10_->setWordWrap(true);
    label10_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* change3 = new QPushButton(QStringLiteral("Change..."), this);
    change3->setObjectName(QStringLiteral("Command3"));

    connect(change1, &QPushButton::clicked, this, &PropertiesPanel::resizeChangeClicked);
    connect(change3, &QPushButton::clicked, this, &PropertiesPanel::soundChangeClicked);
    for (int i = 0; i < 2; ++i) {
        // With auto-exclusion off, a click on an already checked button would uncheck it, so the
        // click re-sets both buttons with only the clicked one checked, then reports the index.
        connect(option_[i], &QRadioButton::clicked, this, [this, i](bool) {
            if (settingTiling_) return;
            SetTiling(i);
            emit tilingClicked(i);
        });
    }
    for (QObject* o : {static_cast<QObject*>(image5_), static_cast<QObject*>(label13_),
                       static_cast<QObject*>(origin_[0]), static_cast<QObject*>(origin_[1])})
        o->installEventFilter(this);
}

bool PropertiesPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        // Only a left-button release that is still inside the control counts, like a button's
        // click; such a release is consumed, whichever of the four watched controls it hit.
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint())) {
            if (watched == image5_ || watched == label13_)
                emit positionClicked();
            else if (watched == origin_[0])
                emit originClicked(0);
            else if (watched == origin_[1])
                emit originClicked(1);
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void PropertiesPanel::Place(const QString& name, const QRect& r) {
    // Searches all descendants by object name; a name with no match places nothing.
    if (auto* w = findChild<QWidget*>(name)) w->setGeometry(r);
}

// An index of -1, or any value other than 0 and 1, leaves both buttons unchecked, the "neither"
// state.
void PropertiesPanel::SetTiling(int index) {
    settingTiling_ = true;
    option_[0]->setChecked(index == 0);
    option_[1]->setChecked(index == 1);
    settingTiling_ = false;
}

void PropertiesPanel::SetOriginText(int axis, const QString& text) {
    // The axis must be 0 or 1, since it indexes the two-label array directly.
    origin_[axis]->setText(text);
}

void PropertiesPanel::SetOriginTexts(const QString& x, const QString& y) {
    SetOriginText(0, x);
    SetOriginText(1, y);
}

void PropertiesPanel::SetSoundText(const QString& s) {
    label10_->setText(s);
}

QString PropertiesPanel::soundText() const {
    return label10_->text();
}

int PropertiesPanel::describeWidth() const {
    return label3_->width();
}

void PropertiesPanel::ShowTooltips(bool on) {
    // An empty QString removes the tooltip rather than showing an empty one.
    for (QLabel* l : origin_)
        l->setToolTip(on ? QStringLiteral("Image Position") : QString());
}

void PropertiesPanel::Show(const PanelView& v) {
    setTitle(v.caption);
    label3_->setText(v.describe);
    imageSize_->setText(v.imageSize);
    // A null pixmap clears the label, so no stale picture stays from the previous view.
    if (v.statusIcon.isNull())
        image3_->clear();
    else
        image3_->setPixmap(v.statusIcon);
    label2_->setText(v.resize1);
    label7_->setText(v.resize2);
    SetTiling(v.tiling);
    image5_->setVisible(v.positionButton);
    SetOriginTexts(v.originX, v.originY);
    SetSoundText(v.sound);
}

} // namespace muralo
