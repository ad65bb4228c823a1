/*
 * A modal dialog that picks image files, queues, a sound file or a relink folder, and stores the
 * choice as text in Program::ChooserResult. The constructor builds the widgets, then loadForMode
 * shapes them for Program::ChooserMode and opens the start folder. ChangeFolder is the one path
 * that moves the dialog: it sets folder_, then rebuilds the folder tree, file list, folder label
 * and drive combo. The filling_ flag silences list signals while the lists are repopulated, and
 * Program::UiBusy makes change handlers back off while loading or switching types. OK, the text
 * rules and the preview geometry come from ChooserRules; ShowChooser is the entry point and
 * reports whether anything was chosen.
 */
#include "ui/windows/FileChooser.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/Settings.h"
#include "app/TextRules.h"
#include "engine/FileErrors.h"
#include "engine/ImageOps.h"
#include "ui/windows/FitPath.h"
#include "ui/windows/PreviewDecode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace muralo {

namespace {

// Each folder-tree item shows only its last path segment, so the full path is kept under this role
// for opening.
constexpr int PathRole = Qt::UserRole + 1;

// Keeps the hourglass for the life of a scope.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { release(); }
    // Lets a caller drop the wait cursor before showing an error box. held_ stops the destructor
    // from restoring the override cursor a second time.
    void release() {
        if (held_) QApplication::restoreOverrideCursor();
        held_ = false;
    }

private:
    bool held_ = true;
};

// Applied to list item text before it is joined to the folder.
QString TrimTrailingBlanks(QString s) {
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    return s;
}

// The folder list draws no fold markers: every folder on the way to the
// current one stays open.
class FolderTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // An empty override, so no expand or collapse markers are painted.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

// What the shared image and error operations need of the person, answered
// by the chooser: messages in its own boxes, the pointer, and the caller's
// timers when the caller lent its interface.
class ChooserUi : public UserInterface {
public:
    // outer_ may be null; the timer calls are then no-ops. MessageBox shows the text through the
    // chooser and always reports Ok, and InputBox never returns text.
    ChooserUi(std::function<void(const QString&)> show, UserInterface* outer)
        : show_(std::move(show)), outer_(outer) {}
    MsgAnswer MessageBox(const QString& text, MsgButtons, MsgIcon, const QString&) override {
        show_(text);
        return MsgAnswer::Ok;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    // depth_ counts each pushed wait cursor so RestorePointer can pop exactly that many.
    void ShowHourglass() override {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++depth_;
    }
    void RestorePointer() override {
        for (; depth_ > 0; --depth_)
            QApplication::restoreOverrideCursor();
    }
    void HoldTimers() override {
        if (outer_) outer_->HoldTimers();
    }
    void ReleaseTimers() override {
        if (outer_) outer_->ReleaseTimers();
    }

private:
    std::function<void(const QString&)> show_;
    UserInterface* outer_;
    int depth_ = 0;
};

// Both the main Return key and the keypad Enter count.
bool IsEnter(QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The mode is read from Program at construction, so ShowChooser must set it first. Controls must
// exist before loadForMode configures them.
FileChooser::FileChooser(Program& program, SettingsStore& settings, const ChooserOptions& options,
                         QWidget* parent)
    : QDialog(parent), p_(program), settings_(settings), options_(options),
      mode_(program.ChooserMode) {
    setObjectName(QStringLiteral("dialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    ui_ = std::make_unique<ChooserUi>([this](const QString& t) { showMessage(t); }, options_.Ui);
    buildControls();
    loadForMode();
}

void FileChooser::buildControls() {
    // Twips convert with the horizontal factor only, even for heights. Example: 15 twips per pixel
    // makes 2700 twips 180 pixels.
    const auto twips = [this](int t) { return RoundHalfEven(double(t) / p_.TwipsPerPixelX); };

    label1_ = new QLabel(QStringLiteral("File &Name:"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    text1_ = new QLineEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    // The names of a whole folder selected at once, however many.
    text1_->setMaxLength(std::numeric_limits<int>::max());
    label1_->setBuddy(text1_);
    file1_ = new QListWidget(this);
    file1_->setObjectName(QStringLiteral("File1"));
    file1_->setFixedWidth(twips(2700));
    file1_->setMinimumHeight(twips(3000));

    label2_ = new QLabel(QStringLiteral("&Directories:"), this);
    label2_->setObjectName(QStringLiteral("Label2"));
    label3_ = new QLabel(this);
    label3_->setObjectName(QStringLiteral("Label3"));
    label3_->setFixedWidth(twips(2700));
    dir1_ = new FolderTree(this);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setHeaderHidden(true);
    dir1_->setRootIsDecorated(false);
    dir1_->setIndentation(twips(180));
    // The folder list always shows the whole chain: double click opens a
    // folder, it never folds one away.
    dir1_->setExpandsOnDoubleClick(false);
    dir1_->setFixedWidth(twips(2700));
    dir1_->setMinimumHeight(twips(3000));
    label2_->setBuddy(dir1_);

    label5_ = new QLabel(QStringLiteral("List Files of &Type:"), this);
    label5_->setObjectName(QStringLiteral("Label5"));
    combo1_ = new QComboBox(this);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setFixedWidth(twips(2700));
    label5_->setBuddy(combo1_);
    label4_ = new QLabel(QStringLiteral("Dri&ves:"), this);
    label4_->setObjectName(QStringLiteral("Label4"));
    drive1_ = new QComboBox(this);
    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->setFixedWidth(twips(2700));
    label4_->setBuddy(drive1_);

    command1_ = new QPushButton(QStringLiteral("OK"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command2_ = new QPushButton(QStringLiteral("Cancel"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command3_ = new QPushButton(QStringLiteral("&Help"), this);
    command3_->setObjectName(QStringLiteral("Command3"));
    cmdPreview_ = new QPushButton(QStringLiteral("Preview"), this);
    cmdPreview_->setObjectName(QStringLiteral("CmdPreview"));
    // Enter belongs to the box or list that has the focus, never to a
    // default button as well.
    for (QPushButton* b : {command1_, command2_, command3_, cmdPreview_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    check1_ = new QCheckBox(QStringLiteral("Auto Preview"), this);
    check1_->setObjectName(QStringLiteral("Check1"));

    image1_ = new QFrame(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setFrameShape(QFrame::Box);
    image1_->setFixedSize(twips(PreviewAreaTwips), twips(PreviewAreaTwips));
    imgPreview_ = new QLabel(image1_);
    imgPreview_->setObjectName(QStringLiteral("imgPreview"));
    imgPreview_->setScaledContents(true);
    // The preview label starts out covering the whole frame; PreviewFile later shrinks it to the
    // image's proportions.
    imgPreview_->setGeometry(previewAreaPixels());
    lblImageSize_ = new QLabel(this);
    lblImageSize_->setObjectName(QStringLiteral("lblimagesize"));
    lblImageSize_->setAlignment(Qt::AlignCenter);
    // A fixed place, so a long size text never resizes the window.
    lblImageSize_->setWordWrap(true);
    // The height fits two wrapped lines plus a small margin.
    lblImageSize_->setFixedSize(twips(2600), 2 * lblImageSize_->fontMetrics().lineSpacing() + 4);
    picWork_ = new QLabel(this);
    picWork_->setObjectName(QStringLiteral("picWork"));
    // A hidden label that just keeps a copy of the last preview pixmap.
    picWork_->hide();

    frame1_ = new QGroupBox(QStringLiteral("Tiling"), this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    option1_ = new QRadioButton(QStringLiteral("Tiled"), frame1_);
    option1_->setObjectName(QStringLiteral("Option1"));
    option2_ = new QRadioButton(QStringLiteral("Single Image"), frame1_);
    option2_->setObjectName(QStringLiteral("Option2"));
    auto* tiling = new QVBoxLayout(frame1_);
    tiling->addWidget(option1_);
    tiling->addWidget(option2_);

    imgIcon_ = new QLabel(this);
    imgIcon_->setObjectName(QStringLiteral("imgIcon"));
    lblLogo_ = new QLabel(QStringLiteral("Muralo32"), this);
    lblLogo_->setObjectName(QStringLiteral("lblLogo"));
    QFont logoFont = lblLogo_->font();
    logoFont.setBold(true);
    lblLogo_->setFont(logoFont);

    // Layout: names and files on the left, folders and drives in the
    // middle, buttons, preview and tiling on the right.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(twips(180));
    grid->addWidget(label1_, 0, 0);
    grid->addWidget(text1_, 1, 0);
    grid->addWidget(file1_, 2, 0);
    grid->addWidget(label5_, 3, 0);
    grid->addWidget(combo1_, 4, 0);
    grid->addWidget(label2_, 0, 1);
    grid->addWidget(label3_, 1, 1);
    grid->addWidget(dir1_, 2, 1);
    grid->addWidget(label4_, 3, 1);
    grid->addWidget(drive1_, 4, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(command1_);
    side->addWidget(command2_);
    side->addWidget(command3_);
    side->addSpacing(twips(120));
    side->addWidget(cmdPreview_);
    side->addWidget(check1_);
    side->addWidget(image1_, 0, Qt::AlignHCenter);
    side->addWidget(lblImageSize_);
    side->addWidget(frame1_);
    side->addStretch(1);
    auto* logo = new QHBoxLayout;
    logo->setSpacing(8); // the name 8 pixels right of the icon
    logo->addWidget(imgIcon_);
    logo->addWidget(lblLogo_);
    logo->addStretch(1);
    side->addLayout(logo);
    grid->addLayout(side, 0, 2, 5, 1);
    grid->setRowStretch(2, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    // SetFixedSize locks the dialog to its layout's size hint, so the person cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // These filters give the name box select-all on focus, Enter handling in both lists, and
    // double-click preview on the picture.
    text1_->installEventFilter(this);
    file1_->installEventFilter(this);
    dir1_->installEventFilter(this);
    imgPreview_->installEventFilter(this);

    connect(text1_, &QLineEdit::textChanged, this, [this] { nameBoxChanged(); });
    connect(text1_, &QLineEdit::returnPressed, this, [this] { Ok(); });
    // Clicks that happen while the lists are being refilled are ignored.
    connect(file1_, &QListWidget::itemClicked, this, [this] {
        if (!filling_) FileListClicked();
    });
    // Moving through the list with the keyboard counts as a click too; a
    // mouse press is left to itemClicked. The list moves its current row
    // before it extends a Shift selection, so the click waits for that.
    connect(file1_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* cur) {
        if (filling_ || !cur || QApplication::mouseButtons() != Qt::NoButton) return;
        // Only focused keyboard moves count; changes made by code while the list lacks focus do
        // not trigger a click.
        if (file1_->hasFocus())
            QTimer::singleShot(0, this, [this] {
                if (!filling_) FileListClicked();
            });
    });
    // The name box holds what is selected, however the selection was made.
    connect(file1_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_) followSelection();
    });
    connect(file1_, &QListWidget::itemDoubleClicked, this, [this] { FileListChosen(); });
    // Opening a folder rebuilds the list, so it waits until the list's own
    // double-click handling has finished.
    connect(dir1_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const QString path = item->data(0, PathRole).toString();
        QTimer::singleShot(0, this, [this, path] { ChangeFolder(path); });
    });
    // Any collapse, such as with the Left key, is undone at once so the chain stays open.
    connect(dir1_, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { item->setExpanded(true); });
    connect(drive1_, &QComboBox::activated, this, [this](int i) { DriveChosen(i); });
    connect(combo1_, &QComboBox::activated, this, [this](int i) { FileTypeClicked(i); });
    connect(check1_, &QCheckBox::clicked, this, [this](bool on) { AutoPreviewClicked(on); });
    connect(option1_, &QRadioButton::clicked, this, [this] { p_.TilingChoice = Tiling::Tiled; });
    connect(option2_, &QRadioButton::clicked, this, [this] { p_.TilingChoice = Tiling::Single; });
    connect(cmdPreview_, &QPushButton::clicked, this, [this] { PreviewFile(); });
    connect(command1_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(command2_, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(command3_, &QPushButton::clicked, this, [this] { Help(); });
}

void FileChooser::loadForMode() {
    // The program's icon and name; nothing chosen yet.
    QIcon icon = parentWidget() ? parentWidget()->window()->windowIcon() : QIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    // At 15 twips per pixel this is 32 pixels.
    const int iconSide = RoundHalfEven(480.0 / p_.TwipsPerPixelX);
    if (!icon.isNull()) imgIcon_->setPixmap(icon.pixmap(iconSide, iconSide));
    imgIcon_->setFixedSize(iconSide, iconSide);
    lblLogo_->setFixedHeight(iconSide);
    p_.ChooserResult.clear();
    multiSelect_ = false;

    // The tables; change events raised while loading do nothing.
    table_ = FileTypeTable(mode_);
    // While this scope holds UiBusy, ChangeFolder leaves the name box alone and the combo and
    // check-box handlers return early.
    FlagScope loading(p_.UiBusy);

    // What the mode shows: caption, help topic, controls, the first name.
    const ChooserStart start =
        StartFor(mode_, p_, {options_.AddFolder, options_.RelinkFolder, options_.Proposed});
    setWindowTitle(ChooserCaption(mode_));
    helpContext_ = ChooserHelpContext(mode_);
    const bool addMode = mode_ == ChooserModes::AddImages;
    const bool soundMode = mode_ == ChooserModes::SoundFile;
    const bool relinkMode = mode_ == ChooserModes::RelinkFolder;
    multiSelect_ = addMode;
    file1_->setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::SingleSelection);
    image1_->setVisible(addMode);
    frame1_->setVisible(addMode);
    check1_->setVisible(addMode || soundMode);
    check1_->setChecked(p_.AutoPreview);
    const bool picture = addMode;
    imgPreview_->setVisible(picture);
    lblImageSize_->setVisible(picture);
    cmdPreview_->setVisible(addMode || soundMode);
    const bool typeList = mode_ != ChooserModes::SaveQueue && !relinkMode;
    combo1_->setVisible(typeList);
    label5_->setVisible(typeList);
    text1_->setVisible(!relinkMode);
    label1_->setVisible(!relinkMode);
    file1_->setEnabled(!relinkMode);
    // Outside AddImages this adds row 0 only, so the combo has one entry.
    for (int i = 0; i < OfferedFileTypeRows(mode_); ++i)
        combo1_->addItem(table_[i].Description);
    if (addMode) {
        (options_.DefaultTiled ? option1_ : option2_)->setChecked(true);
        p_.TilingChoice = options_.DefaultTiled ? Tiling::Tiled : Tiling::Single;
    }
    // Set before the folder is opened; UiBusy keeps ChangeFolder from replacing it with the
    // pattern.
    text1_->setText(start.NameBox);

    // The type list shows row 0.
    combo1_->setCurrentIndex(0);

    // The start folder, when it exists; otherwise the user's home.
    fillDrives();
    // The pattern must be set before ChangeFolder, because ChangeFolder fills the file list with
    // it.
    pattern_ = table_[0].Pattern;
    QString startFolder = start.Folder;
    // Falls back to the home folder when the start folder is empty, missing, or refused. A refused
    // folder has already shown an error.
    if (startFolder.isEmpty() || !FolderExists(startFolder) || !ChangeFolder(startFolder))
        ChangeFolder(QDir::homePath());

    // The file list's pattern; the folder label.
    pattern_ = table_[0].Pattern;
    // The list is refilled with row 0's pattern after the folder is settled.
    fillFileList();
    showFolderLabel();
}

// Lists the roots of valid, ready mounted volumes, each once, and always includes "/". Item data
// holds the root path; the text adds the display name in brackets when it differs from the root.
void FileChooser::fillDrives() {
    QStringList roots;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady()) continue;
        const QString root = s.rootPath();
        if (!QFileInfo(root).isDir() || roots.contains(root)) continue;
        roots << root;
    }
    if (!roots.contains(QStringLiteral("/"))) roots << QStringLiteral("/");
    // "/" sorts first and the rest sort case-insensitively; the comparator returns false for "/"
    // against "/", so the order stays strict.
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        if (a == u"/" || b == u"/") return a == u"/" && b != u"/";
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    drive1_->clear();
    for (const QString& r : roots) {
        const QStorageInfo s(r);
        const QString name = s.displayName();
        drive1_->addItem(name.isEmpty() || name == r ? r : QStringLiteral("%1  [%2]").arg(r, name),
                         r);
    }
}

// A path that is not a directory returns false silently. An unreadable or unsearchable one shows
// error 70 and also returns false. In both cases folder_ is unchanged.
bool FileChooser::ChangeFolder(const QString& path) {
    QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(target);
    if (!info.isDir()) return false;
    if (!info.isReadable() || !info.isExecutable()) {
        showFileError(70, target);
        return false;
    }
    // folder_ is assigned before the fills because each of them reads it.
    folder_ = target;
    fillFolderList();
    fillFileList();
    showFolderLabel();
    followDrive();
    if (!p_.UiBusy) {
        // Index -1 from an empty combo is raised to 0, so row 0's pattern is used.
        const int row = std::max(0, combo1_->currentIndex());
        text1_->setText(table_[row].Pattern);
    }
    return true;
}

void FileChooser::fillFolderList() {
    // Suppresses tree-driven handlers while the tree is rebuilt.
    filling_ = true;
    dir1_->clear();
    const QStyle* st = style();
    const QIcon open = st->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = st->standardIcon(QStyle::SP_DirClosedIcon);
    // The chain from the root down to the current folder, then its subfolders.
    QStringList chain;
    // Walks up one level at a time. Example: "/data/img/pics" gives "/", "/data", "/data/img",
    // "/data/img/pics". For "/data", lastIndexOf returns 0, which maps to "/".
    for (QString f = folder_;;) {
        chain.prepend(f);
        if (f == u"/" || f.isEmpty()) break;
        const int slash = f.lastIndexOf(u'/');
        f = slash <= 0 ? QStringLiteral("/") : f.left(slash);
    }
    QTreeWidgetItem* parent = nullptr;
    for (const QString& f : chain) {
        const QString name = f == u"/" ? f : f.mid(f.lastIndexOf(u'/') + 1);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(dir1_);
        item->setText(0, name);
        item->setIcon(0, open);
        item->setData(0, PathRole, f);
        parent = item;
    }
    // After the loop, parent is the current folder's own item; its subfolders hang below it with
    // closed icons.
    QTreeWidgetItem* current = parent;
    const QStringList subs = QDir(folder_).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& s : subs) {
        auto* item = new QTreeWidgetItem(current);
        item->setText(0, s);
        item->setIcon(0, closed);
        item->setData(0, PathRole, QDir(folder_).filePath(s));
    }
    dir1_->expandAll();
    dir1_->setCurrentItem(current);
    dir1_->scrollToItem(current);
    filling_ = false;
}

void FileChooser::fillFileList() {
    filling_ = true;
    file1_->clear();
    const QStringList names =
        QDir(folder_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    file1_->addItems(FilterNames(names, pattern_));
    filling_ = false;
}

void FileChooser::showFolderLabel() {
    // The path is shortened by FitPathToWidth to the label's fixed width; the tooltip keeps the
    // full path.
    label3_->setText(FitPathToWidth(folder_, label3_->fontMetrics(), label3_->width(), 1));
    label3_->setToolTip(folder_);
}

void FileChooser::followDrive() {
    // An empty root or one missing from the combo falls back to the "/" entry, which fillDrives
    // always adds.
    const QString root = QStorageInfo(folder_).rootPath();
    int i = drive1_->findData(root.isEmpty() ? QStringLiteral("/") : root);
    if (i < 0) i = drive1_->findData(QStringLiteral("/"));
    drive1_->setCurrentIndex(i);
}

// An unusable root shows error 71 and resets the combo to the current folder's volume. If
// ChangeFolder refuses the root, folder_ and the combo are restored.
void FileChooser::DriveChosen(int index) {
    const QString previous = folder_;
    const QString root = drive1_->itemData(index).toString();
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        showFileError(71, QString());
        followDrive(); // the lists stay on the previous folder
        return;
    }
    if (!ChangeFolder(root)) {
        folder_ = previous;
        followDrive();
        return;
    }
    // Written even if UiBusy is set, unlike ChangeFolder's own update, so a drive pick always
    // resets the box to the current type's pattern.
    const int row = std::max(0, combo1_->currentIndex());
    text1_->setText(table_[row].Pattern);
}

// Ignored while busy or for an out-of-range row. UiBusy is held so changes raised during the
// refill do nothing.
void FileChooser::FileTypeClicked(int row) {
    if (p_.UiBusy || row < 0 || row >= int(table_.size())) return;
    FlagScope busy(p_.UiBusy);
    pattern_ = table_[row].Pattern;
    fillFileList();
    text1_->setText(pattern_);
}

// Items are scanned from the top, so the name box lists names in list order, not click order.
void FileChooser::followSelection() {
    QStringList selected;
    for (int i = 0; i < file1_->count(); ++i)
        if (file1_->item(i)->isSelected()) selected << file1_->item(i)->text();
    const QString current = file1_->currentItem() ? file1_->currentItem()->text() : QString();
    text1_->setText(NameBoxFromSelection(mode_, selected, current));
}

// Sound mode plays on every click; AddImages previews only when Auto Preview is on.
void FileChooser::FileListClicked() {
    followSelection();
    if (mode_ == ChooserModes::SoundFile || (mode_ == ChooserModes::AddImages && p_.AutoPreview))
        PreviewFile();
}

// A double click or Enter keeps only the current item, dropping any multi-selection, then runs OK.
void FileChooser::FileListChosen() {
    if (file1_->currentItem()) text1_->setText(file1_->currentItem()->text());
    Ok();
}

// The setting is saved at once under the program's section. Turning it on previews the current
// item unless previewHeld() is true.
void FileChooser::AutoPreviewClicked(bool checked) {
    if (p_.UiBusy) return;
    p_.AutoPreview = checked;
    settings_.Write(p_.SettingsSection, QStringLiteral("AutoPreview"), TrueFalse(checked));
    if (checked && !previewHeld()) PreviewFile();
}

// Any edit to the name box clears the shown picture and size, and resets the label to the full
// area.
void FileChooser::nameBoxChanged() {
    imgPreview_->clear();
    imgPreview_->setGeometry(previewAreaPixels());
    lblImageSize_->clear();
}

// X and Y use their own factors, and width and height never drop below 1 pixel. Example at 15:
// 1344 twips becomes 89.6, rounded to 90.
QRect FileChooser::twipsToPixels(const QRect& t) const {
    const double x = p_.TwipsPerPixelX, y = p_.TwipsPerPixelY;
    return QRect(RoundHalfEven(t.left() / x), RoundHalfEven(t.top() / y),
                 std::max(1, RoundHalfEven(t.width() / x)),
                 std::max(1, RoundHalfEven(t.height() / y)));
}

QRect FileChooser::previewAreaPixels() const {
    return twipsToPixels(QRect(0, 0, PreviewAreaTwips, PreviewAreaTwips));
}

// Uses the list's current item, not the name box text. Nothing happens when there is no item or
// the file is gone. Sound mode calls PlaySound only when one is given.
void FileChooser::PreviewFile() {
    QListWidgetItem* item = file1_->currentItem();
    if (!item) return;
    const QString file = WithSeparator(folder_) + TrimTrailingBlanks(item->text());
    if (!FileExists(file)) return;
    if (mode_ == ChooserModes::SoundFile) {
        if (options_.PlaySound) options_.PlaySound(file);
        return;
    }
    const int code = ImageFormatOf(SplitPath(file).Extension);
    if (code == FormatNone) {
        showMessage(QStringLiteral("Not a recognized file type"));
        return;
    }
    Hourglass wait;
    // Decoded no larger than the preview will show it on this screen.
    const QRect longest = twipsToPixels(QRect(0, 0, PreviewLongSideTwips, PreviewLongSideTwips));
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    // Example: 1320 twips at 15 per pixel is 88 pixels, and a ratio of 2 allows decoding up to
    // 176.
    const int maxSide = int(std::max(longest.width(), longest.height()) * ratio);
    const int e = LoadPreview(work_, file, code, maxSide);
    if (e != 0) {
        // The cursor goes back to normal before the error box appears.
        wait.release();
        showFileError(e, file);
        return;
    }
    const int width = work_.SourceWidth();
    const int height = work_.SourceHeight();
    lblImageSize_->setText(PreviewSizeText(width, height, work_.ColorDepth()));
    // Colours are reduced only when the image is deeper than a screen of fewer than 15 bits.
    if (work_.ColorDepth() > p_.ScreenDepth && p_.ScreenDepth < 15)
        FitColorsToScreen(*ui_, work_, p_.ScreenDepth);
    const QRect area(0, 0, PreviewAreaTwips, PreviewAreaTwips);
    const QRect shown = twipsToPixels(PreviewRectTwips(width, height, area));
    imgPreview_->setGeometry(shown);
    // Rendered at the physical pixel size and tagged with the ratio, so it shows at the logical
    // size without blur.
    QPixmap pm = QPixmap::fromImage(PreviewPicture(work_, shown.size() * ratio));
    pm.setDevicePixelRatio(ratio);
    picWork_->setPixmap(pm);
    imgPreview_->setPixmap(pm);
}

// Opening a typed folder keeps the dialog open. A rejected name shows its message and also keeps
// it open; only an accepted result stores the text and closes with accept.
void FileChooser::Ok() {
    // A folder typed in the name box is opened, as choosers do.
    const QString typedFolder = FolderNamedInNameBox(mode_, folder_, text1_->text());
    if (!typedFolder.isEmpty()) {
        ChangeFolder(typedFolder);
        return;
    }
    const OkOutcome o = FormChooserResult(mode_, folder_, text1_->text());
    if (!o.Accepted) {
        showMessage(o.Message);
        return;
    }
    p_.ChooserResult = o.Result;
    accept();
}

// An empty result is what makes ShowChooser return false.
void FileChooser::Cancel() {
    p_.ChooserResult.clear();
    reject();
}

// The callback, when set, runs first; the signal is emitted in both cases.
void FileChooser::Help() {
    if (options_.ShowHelp) options_.ShowHelp(helpContext_);
    emit helpRequested(helpContext_);
}

// Without a caller's callback, a modal box titled with the program title is shown over the
// chooser.
void FileChooser::showMessage(const QString& text) {
    if (options_.ShowMessage) {
        options_.ShowMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, p_.Title, text, QMessageBox::Ok, this);
    box.exec();
}

void FileChooser::showFileError(int error, const QString& file) {
    if (options_.ShowFileError) {
        options_.ShowFileError(error, file);
        return;
    }
    // Without a callback, the shared error routine is used, with its messages going through the
    // chooser's own interface.
    muralo::ShowFileError(*ui_, error, file);
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text1_ && event->type() == QEvent::FocusIn) {
        // Deferred, so the selection is made after focus handling has finished.
        QTimer::singleShot(0, text1_, [t = text1_] { t->selectAll(); });
    } else if (watched == file1_ && IsEnter(event)) {
        FileListChosen();
        // Consumed so Enter goes no further than the list.
        return true;
    } else if (watched == dir1_ && IsEnter(event)) {
        if (QTreeWidgetItem* item = dir1_->currentItem())
            ChangeFolder(item->data(0, PathRole).toString());
        // Enter opens the highlighted folder; it is consumed even when nothing is current.
        return true;
    } else if (watched == imgPreview_ && event->type() == QEvent::MouseButtonDblClick) {
        PreviewFile();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FileChooser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on the first show only; later shows keep the scroll position.
    if (activatedOnce_) return;
    activatedOnce_ = true;
    // The file list's position from the last add, once the list has its size.
    if (mode_ == ChooserModes::AddImages) {
        QTimer::singleShot(0, this, [this] {
            const int top = p_.ChooserListTop;
            // 0 is skipped because a fresh list already starts at the top. A row past the new
            // folder's count is ignored.
            if (top > 0 && top < file1_->count())
                file1_->scrollToItem(file1_->item(top), QAbstractItemView::PositionAtTop);
        });
    }
}

void FileChooser::done(int result) {
    if (mode_ == ChooserModes::AddImages) {
        // Every close, whether by OK, Cancel or the close box, passes through done. The row at
        // viewport point (1,1) is the top visible one, or 0 when the list is empty.
        const QModelIndex top = file1_->indexAt(QPoint(1, 1));
        p_.ChooserListTop = top.isValid() ? top.row() : 0;
    }
    QDialog::done(result);
}

// Folder fields are trimmed; any non-zero DefaultTiled means tiled.
ChooserOptions ChooserOptionsFor(const QueueHeader& header) {
    ChooserOptions o;
    o.AddFolder = header.AddFolder.trimmed();
    o.RelinkFolder = header.RelinkFolder.trimmed();
    o.DefaultTiled = header.DefaultTiled != 0;
    return o;
}

// Returns true only when a result was stored, so Cancel, or closing without OK, gives false.
bool ShowChooser(Program& program, SettingsStore& settings, ChooserModes::Mode mode,
                 QWidget* parent, const ChooserOptions& options) {
    // Set before construction because the chooser reads its mode in the constructor.
    program.ChooserMode = mode;
    // The chooser's own handlers back off only while it loads: the command
    // that opened it gets its guard back when it closes.
    FlagScope open(program.UiBusy, false);
    FileChooser chooser(program, settings, options, parent);
    chooser.exec();
    return !program.ChooserResult.isEmpty();
}

} // namespace muralo
