#pragma once
// The program's help: HTML topics compiled into the program, shown in one
// help window. Commands follow the classic help calls: open the topics
// window on its contents, open it on its finder, open a topic by its
// context number, or close the window.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QLineEdit;
class QTabWidget;
class QTextBrowser;

namespace muralo {

constexpr int HELP_CONTEXT = 1;
constexpr int HELP_QUIT = 2;
constexpr int HELP_FINDER = 11;
constexpr int HELP_TAB = 15;

struct HelpTopic {
    int context; // 0 for topics reached only from the contents
    QString title;
    QString resource; // ":/help/....html"
};

// Every topic, in the order of the contents.
const QList<HelpTopic>& HelpTopics();
// The topic of a context number; nullptr when there is none.
const HelpTopic* HelpTopicFor(int context);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    void ShowContents();
    void ShowFinder();
    // False when no topic has that number (the contents are shown instead).
    bool ShowTopic(int context);

    QString currentTitle() const { return currentTitle_; }
    QString currentHtml() const;
    int currentTab() const;

private:
    void openTopic(const HelpTopic& t);
    void filter(const QString& words);

    QTabWidget* tabs_ = nullptr;
    QListWidget* contents_ = nullptr;
    QLineEdit* findBox_ = nullptr;
    QListWidget* found_ = nullptr;
    QTextBrowser* view_ = nullptr;
    QString currentTitle_;
};

// The help service of the program: one help window, created on first use.
class HelpViewer {
public:
    // Runs one help command for the owner window; returns true when done.
    bool WinHelp(QWidget* owner, const QString& helpFile, int command, int data);
    HelpWindow* window() const { return window_; }

private:
    QPointer<HelpWindow> window_;
};

} // namespace muralo
