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

namespace muralo {

namespace {

constexpr int PathRole = Qt::UserRole + 1;

// Keeps the hourglass for the life of a scope.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { release(); }
    void release() {
        if (held_) QApplication::restoreOverrideCursor();
        held_ = false;
    }

private:
    bool held_ = true;
};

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
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

// What the shared image and error operations need of the person, answered
// by the chooser: messages in its own boxes, the pointer, and the caller's
// timers when the caller lent its interface.
class ChooserUi : public UserInterface {
public:
    ChooserUi(std::function<void(const QString&)> show, UserInterface* outer)
        : show_(std::move(show)), outer_(outer) {}
    MsgAnswer MessageBox(const QString& text, MsgButtons, MsgIcon, const QString&) override {
        show_(text);
        return MsgAnswer::Ok;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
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

bool IsEnter(QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

FileChooser::FileChooser(Program& program, SettingsStore& settings, const ChooserOptions& options,
                         QWidget* parent)
    : QDialog(parent), p_(program), settings_(settings), options_(options),
      mode_(program.ChooserMode) {
    setObjectName(QStringLiteral("dialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    ui_ = std::make_unique<ChooserUi>([this](const QString& t) { ShowMessage(t); }, options_.Ui);
    BuildControls();
    LoadForMode();
}

void FileChooser::BuildControls() {
    const auto twips = [this](int t) { return RoundHalfEven(double(t) / p_.TwipsPerPixelX); };

    Label1 = new QLabel(QStringLiteral("File &Name:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label1->setBuddy(Text1);
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setFixedWidth(twips(2700));
    File1->setMinimumHeight(twips(3000));

    Label2 = new QLabel(QStringLiteral("&Directories:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFixedWidth(twips(2700));
    Dir1 = new FolderTree(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setHeaderHidden(true);
    Dir1->setRootIsDecorated(false);
    Dir1->setIndentation(twips(180));
    // The folder list always shows the whole chain: double click opens a
    // folder, it never folds one away.
    Dir1->setExpandsOnDoubleClick(false);
    Dir1->setFixedWidth(twips(2700));
    Dir1->setMinimumHeight(twips(3000));
    Label2->setBuddy(Dir1);

    Label5 = new QLabel(QStringLiteral("List Files of &Type:"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setFixedWidth(twips(2700));
    Label5->setBuddy(Combo1);
    Label4 = new QLabel(QStringLiteral("Dri&ves:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setFixedWidth(twips(2700));
    Label4->setBuddy(Drive1);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("&Help"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    CmdPreview = new QPushButton(QStringLiteral("Preview"), this);
    CmdPreview->setObjectName(QStringLiteral("CmdPreview"));
    // Enter belongs to the box or list that has the focus, never to a
    // default button as well.
    for (QPushButton* b : {Command1, Command2, Command3, CmdPreview}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    Check1 = new QCheckBox(QStringLiteral("Auto Preview"), this);
    Check1->setObjectName(QStringLiteral("Check1"));

    Image1 = new QFrame(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFrameShape(QFrame::Box);
    Image1->setFixedSize(twips(PreviewAreaTwips), twips(PreviewAreaTwips));
    imgPreview = new QLabel(Image1);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setScaledContents(true);
    imgPreview->setGeometry(PreviewAreaPixels());
    lblimagesize = new QLabel(this);
    lblimagesize->setObjectName(QStringLiteral("lblimagesize"));
    lblimagesize->setAlignment(Qt::AlignCenter);
    // A fixed place, so a long size text never resizes the window.
    lblimagesize->setWordWrap(true);
    lblimagesize->setFixedSize(twips(2600), 2 * lblimagesize->fontMetrics().lineSpacing() + 4);
    picWork = new QLabel(this);
    picWork->setObjectName(QStringLiteral("picWork"));
    picWork->hide();

    Frame1 = new QGroupBox(QStringLiteral("Tiling"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Option1 = new QRadioButton(QStringLiteral("Tiled"), Frame1);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("Single Image"), Frame1);
    Option2->setObjectName(QStringLiteral("Option2"));
    auto* tiling = new QVBoxLayout(Frame1);
    tiling->addWidget(Option1);
    tiling->addWidget(Option2);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    lblLogo = new QLabel(QStringLiteral("Muralo32"), this);
    lblLogo->setObjectName(QStringLiteral("lblLogo"));
    QFont logoFont = lblLogo->font();
    logoFont.setBold(true);
    lblLogo->setFont(logoFont);

    // Layout: names and files on the left, folders and drives in the
    // middle, buttons, preview and tiling on the right.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(twips(180));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Text1, 1, 0);
    grid->addWidget(File1, 2, 0);
    grid->addWidget(Label5, 3, 0);
    grid->addWidget(Combo1, 4, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Label3, 1, 1);
    grid->addWidget(Dir1, 2, 1);
    grid->addWidget(Label4, 3, 1);
    grid->addWidget(Drive1, 4, 1);

    auto* side = new QVBoxLayout;
    side->addWidget(Command1);
    side->addWidget(Command2);
    side->addWidget(Command3);
    side->addSpacing(twips(120));
    side->addWidget(CmdPreview);
    side->addWidget(Check1);
    side->addWidget(Image1, 0, Qt::AlignHCenter);
    side->addWidget(lblimagesize);
    side->addWidget(Frame1);
    side->addStretch(1);
    auto* logo = new QHBoxLayout;
    logo->setSpacing(8); // the name 8 pixels right of the icon
    logo->addWidget(imgIcon);
    logo->addWidget(lblLogo);
    logo->addStretch(1);
    side->addLayout(logo);
    grid->addLayout(side, 0, 2, 5, 1);
    grid->setRowStretch(2, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    Text1->installEventFilter(this);
    File1->installEventFilter(this);
    Dir1->installEventFilter(this);
    imgPreview->installEventFilter(this);

    connect(Text1, &QLineEdit::textChanged, this, [this] { NameBoxChanged(); });
    connect(Text1, &QLineEdit::returnPressed, this, [this] { Ok(); });
    connect(File1, &QListWidget::itemClicked, this, [this] {
        if (!filling_) FileListClicked();
    });
    // Moving through the list with the keyboard counts as a click too; a
    // mouse press is left to itemClicked.
    connect(File1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* cur) {
        if (filling_ || !cur || QApplication::mouseButtons() != Qt::NoButton) return;
        if (File1->hasFocus()) FileListClicked();
    });
    connect(File1, &QListWidget::itemDoubleClicked, this, [this] { FileListChosen(); });
    // Opening a folder rebuilds the list, so it waits until the list's own
    // double-click handling has finished.
    connect(Dir1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const QString path = item->data(0, PathRole).toString();
        QTimer::singleShot(0, this, [this, path] { ChangeFolder(path); });
    });
    connect(Dir1, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { item->setExpanded(true); });
    connect(Drive1, &QComboBox::activated, this, [this](int i) { DriveChosen(i); });
    connect(Combo1, &QComboBox::activated, this, [this](int i) { FileTypeClicked(i); });
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) { AutoPreviewClicked(on); });
    connect(Option1, &QRadioButton::clicked, this, [this] { p_.TilingChoice = -1; });
    connect(Option2, &QRadioButton::clicked, this, [this] { p_.TilingChoice = 0; });
    connect(CmdPreview, &QPushButton::clicked, this, [this] { PreviewFile(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Ok(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Help(); });
}

void FileChooser::LoadForMode() {
    // 1. The program's icon and name; nothing chosen yet.
    QIcon icon = parentWidget() ? parentWidget()->window()->windowIcon() : QIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    const int iconSide = RoundHalfEven(480.0 / p_.TwipsPerPixelX);
    if (!icon.isNull()) imgIcon->setPixmap(icon.pixmap(iconSide, iconSide));
    imgIcon->setFixedSize(iconSide, iconSide);
    lblLogo->setFixedHeight(iconSide);
    p_.ChooserResult.clear();
    multiSelect_ = false;

    // 2. The tables; change events raised while loading do nothing.
    table_ = FileTypeTable(mode_);
    FlagScope loading(p_.UiBusy);

    // 3. By mode.
    const ChooserStart start =
        StartFor(mode_, p_, {options_.AddFolder, options_.RelinkFolder, options_.Proposed});
    setWindowTitle(ChooserCaption(mode_));
    helpContext_ = ChooserHelpContext(mode_);
    const bool addMode = mode_ == ChooserModes::AddImages;
    const bool soundMode = mode_ == ChooserModes::SoundFile;
    const bool relinkMode = mode_ == ChooserModes::RelinkFolder;
    multiSelect_ = addMode;
    File1->setSelectionMode(multiSelect_ ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    Image1->setVisible(addMode);
    Frame1->setVisible(addMode);
    Check1->setVisible(addMode || soundMode);
    Check1->setChecked(p_.AutoPreview);
    const bool picture = addMode;
    imgPreview->setVisible(picture);
    lblimagesize->setVisible(picture);
    CmdPreview->setVisible(addMode || soundMode);
    const bool typeList = mode_ != ChooserModes::SaveQueue && !relinkMode;
    Combo1->setVisible(typeList);
    Label5->setVisible(typeList);
    Text1->setVisible(!relinkMode);
    Label1->setVisible(!relinkMode);
    File1->setEnabled(!relinkMode);
    for (int i = 0; i < OfferedFileTypeRows(mode_); ++i)
        Combo1->addItem(table_[i].Description);
    if (addMode) {
        (options_.DefaultTiled ? Option1 : Option2)->setChecked(true);
        p_.TilingChoice = options_.DefaultTiled ? -1 : 0;
    }
    Text1->setText(start.NameBox);

    // 4. The type list shows row 0.
    Combo1->setCurrentIndex(0);

    // 5. The start folder, when it exists; otherwise the user's home.
    FillDrives();
    pattern_ = table_[0].Pattern;
    QString startFolder = start.Folder;
    if (startFolder.isEmpty() || !FolderExists(startFolder) || !ChangeFolder(startFolder))
        ChangeFolder(QDir::homePath());

    // 6. The file list's pattern; the folder label.
    pattern_ = table_[0].Pattern;
    FillFileList();
    ShowFolderLabel();
}

void FileChooser::FillDrives() {
    QStringList roots;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady()) continue;
        const QString root = s.rootPath();
        if (!QFileInfo(root).isDir() || roots.contains(root)) continue;
        roots << root;
    }
    if (!roots.contains(QStringLiteral("/"))) roots << QStringLiteral("/");
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        if (a == u"/" || b == u"/") return a == u"/" && b != u"/";
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    Drive1->clear();
    for (const QString& r : roots) {
        const QStorageInfo s(r);
        const QString name = s.displayName();
        Drive1->addItem(name.isEmpty() || name == r ? r : QStringLiteral("%1  [%2]").arg(r, name),
                        r);
    }
}

bool FileChooser::ChangeFolder(const QString& path) {
    QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(target);
    if (!info.isDir()) return false;
    if (!info.isReadable() || !info.isExecutable()) {
        ShowFileError(70, target);
        return false;
    }
    folder_ = target;
    FillFolderList();
    FillFileList();
    ShowFolderLabel();
    FollowDrive();
    if (!p_.UiBusy) {
        const int row = std::max(0, Combo1->currentIndex());
        Text1->setText(table_[row].Pattern);
    }
    return true;
}

void FileChooser::FillFolderList() {
    filling_ = true;
    Dir1->clear();
    const QStyle* st = style();
    const QIcon open = st->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = st->standardIcon(QStyle::SP_DirClosedIcon);
    // The chain from the root down to the current folder, then its subfolders.
    QStringList chain;
    for (QString f = folder_;;) {
        chain.prepend(f);
        if (f == u"/" || f.isEmpty()) break;
        const int slash = f.lastIndexOf(u'/');
        f = slash <= 0 ? QStringLiteral("/") : f.left(slash);
    }
    QTreeWidgetItem* parent = nullptr;
    for (const QString& f : chain) {
        const QString name = f == u"/" ? f : f.mid(f.lastIndexOf(u'/') + 1);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Dir1);
        item->setText(0, name);
        item->setIcon(0, open);
        item->setData(0, PathRole, f);
        parent = item;
    }
    QTreeWidgetItem* current = parent;
    const QStringList subs = QDir(folder_).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& s : subs) {
        auto* item = new QTreeWidgetItem(current);
        item->setText(0, s);
        item->setIcon(0, closed);
        item->setData(0, PathRole, QDir(folder_).filePath(s));
    }
    Dir1->expandAll();
    Dir1->setCurrentItem(current);
    Dir1->scrollToItem(current);
    filling_ = false;
}

void FileChooser::FillFileList() {
    filling_ = true;
    File1->clear();
    const QStringList names =
        QDir(folder_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    File1->addItems(FilterNames(names, pattern_));
    filling_ = false;
}

void FileChooser::ShowFolderLabel() {
    Label3->setText(FitPathToWidth(folder_, Label3->fontMetrics(), Label3->width(), 1));
    Label3->setToolTip(folder_);
}

void FileChooser::FollowDrive() {
    const QString root = QStorageInfo(folder_).rootPath();
    int i = Drive1->findData(root.isEmpty() ? QStringLiteral("/") : root);
    if (i < 0) i = Drive1->findData(QStringLiteral("/"));
    Drive1->setCurrentIndex(i);
}

void FileChooser::DriveChosen(int index) {
    const QString previous = folder_;
    const QString root = Drive1->itemData(index).toString();
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        ShowFileError(71, QString());
        FollowDrive(); // the lists stay on the previous folder
        return;
    }
    if (!ChangeFolder(root)) {
        folder_ = previous;
        FollowDrive();
        return;
    }
    const int row = std::max(0, Combo1->currentIndex());
    Text1->setText(table_[row].Pattern);
}

void FileChooser::FileTypeClicked(int row) {
    if (p_.UiBusy || row < 0 || row >= int(table_.size())) return;
    FlagScope busy(p_.UiBusy);
    pattern_ = table_[row].Pattern;
    FillFileList();
    Text1->setText(pattern_);
}

void FileChooser::FileListClicked() {
    QStringList selected;
    for (int i = 0; i < File1->count(); ++i)
        if (File1->item(i)->isSelected()) selected << File1->item(i)->text();
    const QString current = File1->currentItem() ? File1->currentItem()->text() : QString();
    Text1->setText(NameBoxFromSelection(mode_, selected, current));
    if (mode_ == ChooserModes::SoundFile || (mode_ == ChooserModes::AddImages && p_.AutoPreview))
        PreviewFile();
}

void FileChooser::FileListChosen() {
    if (File1->currentItem()) Text1->setText(File1->currentItem()->text());
    Ok();
}

void FileChooser::AutoPreviewClicked(bool checked) {
    if (p_.UiBusy) return;
    p_.AutoPreview = checked;
    settings_.Write(p_.SettingsSection, QStringLiteral("AutoPreview"), TrueFalse(checked));
    if (checked && !previewHeld()) PreviewFile();
}

void FileChooser::NameBoxChanged() {
    imgPreview->clear();
    imgPreview->setGeometry(PreviewAreaPixels());
    lblimagesize->clear();
}

QRect FileChooser::TwipsToPixels(const QRect& t) const {
    const double x = p_.TwipsPerPixelX, y = p_.TwipsPerPixelY;
    return QRect(RoundHalfEven(t.left() / x), RoundHalfEven(t.top() / y),
                 std::max(1, RoundHalfEven(t.width() / x)),
                 std::max(1, RoundHalfEven(t.height() / y)));
}

QRect FileChooser::PreviewAreaPixels() const {
    return TwipsToPixels(QRect(0, 0, PreviewAreaTwips, PreviewAreaTwips));
}

void FileChooser::PreviewFile() {
    QListWidgetItem* item = File1->currentItem();
    if (!item) return;
    const QString file = WithSeparator(folder_) + TrimTrailingBlanks(item->text());
    if (!FileExists(file)) return;
    if (mode_ == ChooserModes::SoundFile) {
        if (options_.PlaySound) options_.PlaySound(file);
        return;
    }
    const int code = ImageFormatOf(SplitPath(file).Extension);
    if (code == FormatNone) {
        ShowMessage(QStringLiteral("Not a recognized file type"));
        return;
    }
    Hourglass wait;
    // Decoded no larger than the preview will show it on this screen.
    const QRect longest = TwipsToPixels(QRect(0, 0, PreviewLongSideTwips, PreviewLongSideTwips));
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    const int maxSide = int(std::max(longest.width(), longest.height()) * ratio);
    const int e = LoadPreview(work_, file, code, maxSide);
    if (e != 0) {
        wait.release();
        ShowFileError(e, file);
        return;
    }
    const int width = work_.SourceWidth();
    const int height = work_.SourceHeight();
    lblimagesize->setText(PreviewSizeText(width, height, work_.ColorDepth()));
    if (work_.ColorDepth() > p_.ScreenDepth && p_.ScreenDepth < 15)
        FitColorsToScreen(*ui_, work_, p_.ScreenDepth);
    const QRect area(0, 0, PreviewAreaTwips, PreviewAreaTwips);
    const QRect shown = TwipsToPixels(PreviewRectTwips(width, height, area));
    imgPreview->setGeometry(shown);
    QPixmap pm = QPixmap::fromImage(PreviewPicture(work_, shown.size() * ratio));
    pm.setDevicePixelRatio(ratio);
    picWork->setPixmap(pm);
    imgPreview->setPixmap(pm);
}

void FileChooser::Ok() {
    const OkOutcome o = FormChooserResult(mode_, folder_, Text1->text());
    if (!o.Accepted) {
        ShowMessage(o.Message);
        return;
    }
    p_.ChooserResult = o.Result;
    accept();
}

void FileChooser::Cancel() {
    p_.ChooserResult.clear();
    reject();
}

void FileChooser::Help() {
    if (options_.ShowHelp) options_.ShowHelp(helpContext_);
    emit helpRequested(helpContext_);
}

void FileChooser::ShowMessage(const QString& text) {
    if (options_.ShowMessage) {
        options_.ShowMessage(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, p_.Title, text, QMessageBox::Ok, this);
    box.exec();
}

void FileChooser::ShowFileError(int error, const QString& file) {
    if (options_.ShowFileError) {
        options_.ShowFileError(error, file);
        return;
    }
    muralo::ShowFileError(*ui_, error, file);
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::FocusIn) {
        QTimer::singleShot(0, Text1, [t = Text1] { t->selectAll(); });
    } else if (watched == File1 && IsEnter(event)) {
        FileListChosen();
        return true;
    } else if (watched == Dir1 && IsEnter(event)) {
        if (QTreeWidgetItem* item = Dir1->currentItem())
            ChangeFolder(item->data(0, PathRole).toString());
        return true;
    } else if (watched == imgPreview && event->type() == QEvent::MouseButtonDblClick) {
        PreviewFile();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FileChooser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (activatedOnce_) return;
    activatedOnce_ = true;
    // The file list's position from the last add, once the list has its size.
    if (mode_ == ChooserModes::AddImages) {
        QTimer::singleShot(0, this, [this] {
            const int top = p_.ChooserListTop;
            if (top > 0 && top < File1->count())
                File1->scrollToItem(File1->item(top), QAbstractItemView::PositionAtTop);
        });
    }
}

void FileChooser::done(int result) {
    if (mode_ == ChooserModes::AddImages) {
        const QModelIndex top = File1->indexAt(QPoint(1, 1));
        p_.ChooserListTop = top.isValid() ? top.row() : 0;
    }
    QDialog::done(result);
}

ChooserOptions ChooserOptionsFor(const QueueHeader& header) {
    ChooserOptions o;
    o.AddFolder = header.AddFolder.trimmed();
    o.RelinkFolder = header.RelinkFolder.trimmed();
    o.DefaultTiled = header.DefaultTiled != 0;
    return o;
}

bool ShowChooser(Program& program, SettingsStore& settings, int mode, QWidget* parent,
                 const ChooserOptions& options) {
    program.ChooserMode = mode;
    // The chooser's own handlers back off only while it loads: the command
    // that opened it gets its guard back when it closes.
    FlagScope open(program.UiBusy, false);
    FileChooser chooser(program, settings, options, parent);
    chooser.exec();
    return !program.ChooserResult.isEmpty();
}

} // namespace muralo
