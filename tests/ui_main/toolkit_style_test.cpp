// The program's style: every picture it draws from the toolkit's own files
// comes out as the toolkit's style draws it, and making the main window's
// kind of menu bar and painting a group box start no image plugin.

#include "ui/main/ToolkitStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenuBar>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <cstring>
#include <gtest/gtest.h>
#include <link.h>
#include <memory>

using namespace muralo;

namespace {

// A group box like the panel's, painted with the given style.
QImage PaintGroupBox(QStyle* style, const QString& title, bool checkable) {
    QWidget holder;
    holder.setStyle(style);
    auto* box = new QGroupBox(title, &holder);
    box->setStyle(style);
    box->setCheckable(checkable);
    box->setGeometry(4, 4, 180, 90);
    holder.resize(190, 100);
    return holder.grab().toImage();
}

bool ImagePluginLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

struct Styles : ::testing::Test {
    std::unique_ptr<QStyle> fusion{QStyleFactory::create(QStringLiteral("Fusion"))};
    std::unique_ptr<QStyle> ours{new ToolkitStyle(QStyleFactory::create(QStringLiteral("Fusion")))};
};

TEST_F(Styles, GroupBoxesLookAsTheToolkitDrawsThem) {
    ASSERT_TRUE(fusion && ours);
    struct Case {
        const char* title;
        bool checkable;
    };
    for (const Case c :
         {Case{"Queue Defaults", false}, Case{"", false}, Case{"", true}, Case{"Tiling:", true}}) {
        const QImage want = PaintGroupBox(fusion.get(), QString::fromLatin1(c.title), c.checkable);
        const QImage got = PaintGroupBox(ours.get(), QString::fromLatin1(c.title), c.checkable);
        EXPECT_EQ(got, want) << "title \"" << c.title << "\" checkable " << c.checkable;
    }
}

TEST_F(Styles, ExtensionArrowsAreTheToolkitsPictures) {
    ASSERT_TRUE(fusion && ours);
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton})
        for (const int size : {8, 16, 32}) {
            const QImage want = fusion->standardIcon(which).pixmap(size).toImage();
            const QImage got = ours->standardIcon(which).pixmap(size).toImage();
            ASSERT_FALSE(got.isNull()) << which << " " << size;
            EXPECT_EQ(got, want) << which << " " << size;
        }
    // Other pictures are the toolkit's own.
    EXPECT_EQ(ours->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(16).toImage(),
              fusion->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(16).toImage());
}

TEST_F(Styles, MenuBarAndGroupBoxStartNoImagePlugin) {
    if (ImagePluginLoaded()) GTEST_SKIP() << "an earlier test in this process loaded one";
    // The menu bar asks the application's style for its arrows as it is made.
    QApplication::setStyle(new ToolkitStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QMenuBar(&window);
    bar->addMenu(QStringLiteral("&File"));
    layout->addWidget(bar);
    layout->addWidget(new QGroupBox(QStringLiteral("Queue Defaults"), &window));
    window.resize(300, 200);
    const QImage shown = window.grab().toImage();
    const bool loaded = ImagePluginLoaded();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_FALSE(shown.isNull());
    EXPECT_FALSE(loaded);
}

} // namespace
