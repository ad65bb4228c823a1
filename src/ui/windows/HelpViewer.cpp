/*
 * Serves the program's help from HTML topics compiled into the program as resources. HelpTopics is
 * the fixed table of context numbers, titles and resource paths, and HelpTopicFor maps a context
 * number onto it. HelpWindow shows the table as a contents list beside a text view, with a find
 * page listing the topics whose text holds every typed word. HelpViewer keeps one HelpWindow,
 * creates it on the first command, reparents it to the window asking for help, and turns each
 * command number into a Show call or a close.
 */
#include "ui/windows/HelpViewer.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

// The topics live in a static library: their resource must be registered
// explicitly, outside any namespace.
static void RegisterHelpResources() {
    // The static local is initialised once, so the resource is registered on the first call only,
    // whether that call comes from the window's constructor or from ReadTopic.
    static const bool done = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    (void)done;
}

namespace muralo {

const QList<HelpTopic>& HelpTopics() {
    // The order here is the contents list's row order: the contents, the find results and
    // ShowTopic all index this list by row.
    static const QList<HelpTopic> topics = {
        {0, QStringLiteral("Muralo32 Wallpaper Manager"), QStringLiteral(":/help/overview.html")},
        {0, QStringLiteral("The main window"), QStringLiteral(":/help/mainwindow.html")},
        {16, QStringLiteral("Queues and queue files"), QStringLiteral(":/help/queues.html")},
        {13, QStringLiteral("Adding images"), QStringLiteral(":/help/adding.html")},
        {0, QStringLiteral("The properties panel"), QStringLiteral(":/help/properties.html")},
        {0, QStringLiteral("The screen preview"), QStringLiteral(":/help/preview.html")},
        {0, QStringLiteral("Changing the wallpaper"), QStringLiteral(":/help/changing.html")},
        {8, QStringLiteral("Resize options"), QStringLiteral(":/help/resize.html")},
        {18, QStringLiteral("Default origins"), QStringLiteral(":/help/origins.html")},
        {0, QStringLiteral("Positioning an image"), QStringLiteral(":/help/positioning.html")},
        {28, QStringLiteral("Sounds"), QStringLiteral(":/help/sounds.html")},
        {24, QStringLiteral("Screen gamma correction"), QStringLiteral(":/help/gamma.html")},
        {0, QStringLiteral("Temporary wallpaper folder"), QStringLiteral(":/help/folder.html")},
        {12, QStringLiteral("The thumbnail window"), QStringLiteral(":/help/thumbnails.html")},
        {26, QStringLiteral("Relinking image files"), QStringLiteral(":/help/relink.html")},
        {27, QStringLiteral("Task bar tray icons"), QStringLiteral(":/help/tray.html")},
        {25, QStringLiteral("Screen saver hot corner"), QStringLiteral(":/help/screensaver.html")},
        {0, QStringLiteral("Commands from other programs"), QStringLiteral(":/help/commands.html")},
        {0, QStringLiteral("Keys and shortcuts"), QStringLiteral(":/help/keys.html")},
    };
    return topics;
}

const HelpTopic* HelpTopicFor(int context) {
    // Context 0 marks topics reached only from the contents, so it never selects one, even though
    // several entries carry it; otherwise the first entry with the number wins.
    if (context == 0) return nullptr;
    for (const HelpTopic& t : HelpTopics())
        if (t.context == context) return &t;
    return nullptr;
}

namespace {

QString ReadTopic(const QString& resource) {
    RegisterHelpResources();
    QFile f(resource);
    // A resource that cannot be opened gives an empty text, so the view goes blank and no search
    // word matches it.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    RegisterHelpResources();
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Muralo32 Help"));
    resize(640, 440);

    tabs_ = new QTabWidget;
    contents_ = new QListWidget;
    contents_->setObjectName(QStringLiteral("HelpContents"));
    for (const HelpTopic& t : HelpTopics())
        contents_->addItem(t.title);
    tabs_->addTab(contents_, QStringLiteral("Contents"));

    auto* findPage = new QWidget;
    auto* findLayout = new QVBoxLayout(findPage);
    findLayout->addWidget(new QLabel(QStringLiteral("Type the words you are looking for:")));
    findBox_ = new QLineEdit;
    findBox_->setObjectName(QStringLiteral("HelpFindBox"));
    findLayout->addWidget(findBox_);
    found_ = new QListWidget;
    found_->setObjectName(QStringLiteral("HelpFound"));
    findLayout->addWidget(found_);
    tabs_->addTab(findPage, QStringLiteral("Find"));

    view_ = new QTextBrowser;
    view_->setObjectName(QStringLiteral("HelpText"));
    view_->setOpenLinks(false);

    auto* split = new QSplitter;
    split->addWidget(tabs_);
    split->addWidget(view_);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 440});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    // Picking a contents row opens its topic; the first topic also opens this way, through
    // setCurrentRow(0) at the end of the constructor.
    connect(contents_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < HelpTopics().size()) openTopic(HelpTopics()[row]);
    });
    connect(found_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row stored by filter leads back to the topic, because the found list holds only
        // matching topics and its rows differ from the table's.
        const int row = item->data(Qt::UserRole).toInt();
        if (row >= 0 && row < HelpTopics().size()) openTopic(HelpTopics()[row]);
    });
    connect(findBox_, &QLineEdit::textChanged, this, &HelpWindow::filter);
    // Empty words list every topic, so the find page starts full.
    filter({});
    contents_->setCurrentRow(0);
}

void HelpWindow::openTopic(const HelpTopic& t) {
    currentTitle_ = t.title;
    view_->setHtml(ReadTopic(t.resource));
}

void HelpWindow::filter(const QString& words) {
    found_->clear();
    const QStringList wanted = words.split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < HelpTopics().size(); ++i) {
        const HelpTopic& t = HelpTopics()[i];
        // Every call reads all topics again and searches their raw HTML, markup included, without
        // regard to case; a topic is listed only when every word occurs somewhere in it.
        const QString text = ReadTopic(t.resource);
        bool all = true;
        for (const QString& w : wanted)
            if (!text.contains(w, Qt::CaseInsensitive)) {
                all = false;
                break;
            }
        if (!all) continue;
        auto* item = new QListWidgetItem(t.title, found_);
        item->setData(Qt::UserRole, i);
    }
}

QString HelpWindow::currentHtml() const {
    return view_->toHtml();
}
int HelpWindow::currentTab() const {
    return tabs_->currentIndex();
}

void HelpWindow::ShowContents() {
    tabs_->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
}

void HelpWindow::ShowFinder() {
    tabs_->setCurrentIndex(1);
    show();
    raise();
    activateWindow();
    findBox_->setFocus();
}

bool HelpWindow::ShowTopic(int context) {
    const HelpTopic* t = HelpTopicFor(context);
    if (!t) {
        ShowContents();
        return false;
    }
    // The row is the topic's position in the table, taken from its address in the list's
    // contiguous storage.
    const int row = int(t - HelpTopics().data());
    // Blocked so the row change does not open the topic a second time through the contents
    // connection; the explicit openTopic below also covers a row that was already current, where
    // no signal would fire.
    contents_->blockSignals(true);
    contents_->setCurrentRow(row);
    contents_->blockSignals(false);
    openTopic(*t);
    tabs_->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
    return true;
}

bool HelpViewer::WinHelp(QWidget* owner, const QString& /*helpFile*/, int command, int data) {
    // Quit closes without deleting, so the next command reuses the same window.
    if (command == HELP_QUIT) {
        if (window_) window_->close();
        return true;
    }
    // Owned by the program's main window so it closes with it, but a
    // window of its own. A modal window shuts out every window but its
    // own, so help asked for while one is open belongs to that one.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* parent = modal ? modal : owner ? owner->window() : nullptr;
    if (!window_) {
        window_ = new HelpWindow(parent);
        // Closing only hides it; the QPointer empties if the parent deletes it, and the next
        // command then creates a new window.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
    } else if (window_->parentWidget() != parent) {
        // Qt::Window is given again because setParent resets the window flags; without it the help
        // would become a child widget inside the new parent.
        window_->setParent(parent, Qt::Window);
    }
    switch (command) {
    case HELP_TAB:
        window_->ShowContents();
        return true;
    case HELP_FINDER:
        window_->ShowFinder();
        return true;
    case HELP_CONTEXT:
        return window_->ShowTopic(data);
    default:
        return false;
    }
}

} // namespace muralo
