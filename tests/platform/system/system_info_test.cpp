#include "platform/system/SystemInfo.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <gtest/gtest.h>

using namespace muralo;

// The version the program checks is the running kernel's major x 100 +
// minor ("6.1.0-18-amd64" is 601), whatever follows the minor number.
TEST(SystemInfo, KernelVersionIsMajorTimesHundredPlusMinor) {
    const auto m =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)")).match(QSysInfo::kernelVersion());
    ASSERT_TRUE(m.hasMatch()) << QSysInfo::kernelVersion().toStdString();
    EXPECT_EQ(KernelVersion(), m.captured(1).toInt() * 100 + m.captured(2).toInt());
}
