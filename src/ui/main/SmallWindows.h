#pragma once
// The about box Form2 and the borderless message window Message.

#include <QDialog>

class QLabel;
class QPushButton;

namespace muralo {

// "About Muralo32": a frame captioned "Muralo32 ver 3.2", the program's
// icon in a bordered picture, and OK.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(const QPixmap& icon, QWidget* owner = nullptr);
};

// A note without title bar, always on top, that sizes itself around its
// text. The OK button shows only while positioning is active.
class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(QWidget* owner = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Sizes and places the window: centred over `over` (the positioning
    // window) with OK when positioning, else centred on the screen.
    void Arrange(bool positioning, QWidget* over = nullptr);

    QLabel* label() const { return label_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLabel* label_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace muralo
