// Test entry for widget and model logic: Qt's offscreen platform, no X server.
#include "support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestEnvironment::isolateHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TACKLET_TEST_HOST", "1");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
