#pragma once
// The program's own file chooser, the window "dialog": adding images (with
// a preview and the tiling choice for the new images), opening and saving
// a queue, choosing a folder for relinking, and choosing a sound file. The
// caller sets Program::ChooserMode, shows it modally and reads
// Program::ChooserResult afterwards; empty means cancelled.

#include "app/Program.h"
#include "app/UserInterface.h"
#include "platform/imaging/Picbuf.h"
#include "platform/store/SettingsStore.h"
#include "queue/QueueFormat.h"
#include "ui/windows/ChooserRules.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace muralo {

// What the chooser needs from the rest of the program. Values come from the
// open queue's header (ChooserOptionsFor); the functions are optional, each
// with a plain fallback.
struct ChooserOptions {
    QString AddFolder;         // where mode 1 opens
    QString RelinkFolder;      // where mode 10 opens (the program folder when empty)
    bool DefaultTiled = false; // the Tiling frame's first choice in mode 1
    // A path (modes 4, 5, 11) or folder (1, 10) to open on instead of the
    // usual one; empty for the usual one.
    QString Proposed;
    std::function<void(const QString&)> PlaySound;          // mode 11's preview
    std::function<void(int)> ShowHelp;                      // help by context number
    std::function<void(int, const QString&)> ShowFileError; // default: the file-error box
    std::function<void(const QString&)> ShowMessage;        // default: an OK box on the chooser
    UserInterface* Ui = nullptr; // holds the timers during colour reduction, when given
};

// The options the open queue's header gives.
ChooserOptions ChooserOptionsFor(const QueueHeader& header);

class FileChooser : public QDialog {
    Q_OBJECT
public:
    // Loads the chooser for Program::ChooserMode; ChooserResult is emptied.
    FileChooser(Program& program, SettingsStore& settings, const ChooserOptions& options,
                QWidget* parent = nullptr);

    ChooserModes::Mode mode() const { return mode_; }
    int helpContext() const { return helpContext_; }
    // The folder the file and folder lists show.
    QString folder() const { return folder_; }
    // The pattern the file list is filtered by.
    QString filePattern() const { return pattern_; }
    // True once a preview has filled the hidden buffer.
    bool previewHeld() const { return work_.ImageState() != 0; }

    // The person's actions, callable directly by tests.
    void FileListClicked();
    void FileListChosen(); // double click or Enter
    bool ChangeFolder(const QString& path);
    void DriveChosen(int index);
    void FileTypeClicked(int row);
    void AutoPreviewClicked(bool checked);
    void PreviewFile();
    void Ok();
    void Cancel();
    void Help();

signals:
    void helpRequested(int context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildControls();
    void loadForMode();
    void fillDrives();
    void fillFolderList();
    void fillFileList();
    void showFolderLabel();
    void followDrive();
    void nameBoxChanged();
    // The name box from the list's selection.
    void followSelection();
    void showMessage(const QString& text);
    void showFileError(int error, const QString& file);
    QRect twipsToPixels(const QRect& twips) const;
    QRect previewAreaPixels() const;

    Program& p_;
    SettingsStore& settings_;
    ChooserOptions options_;
    ChooserModes::Mode mode_ = ChooserModes::Unset;
    int helpContext_ = 0;
    bool multiSelect_ = false;
    bool activatedOnce_ = false;
    bool filling_ = false;
    std::array<FileTypeRow, kFileTypeRows> table_;
    QString folder_;
    QString pattern_;
    Picbuf work_;                       // picWork: the preview's imaging buffer
    std::unique_ptr<UserInterface> ui_; // messages and pointer for shared operations

    QLabel* label1_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QListWidget* file1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    QTreeWidget* dir1_ = nullptr;
    QLabel* label5_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QLabel* label4_ = nullptr;
    QComboBox* drive1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    QPushButton* cmdPreview_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QFrame* image1_ = nullptr;
    QLabel* imgPreview_ = nullptr;
    QLabel* lblImageSize_ = nullptr;
    QLabel* imgIcon_ = nullptr;
    QLabel* lblLogo_ = nullptr;
    QLabel* picWork_ = nullptr;
};

// Shows the chooser modally in a mode; sets Program::ChooserMode and
// Program::ChooserResult. True when something was chosen.
bool ShowChooser(Program& program, SettingsStore& settings, ChooserModes::Mode mode,
                 QWidget* parent, const ChooserOptions& options = {});

} // namespace muralo
