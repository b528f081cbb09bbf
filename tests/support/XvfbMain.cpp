// Test entry for code that needs a real X server: a private Xvfb with two
// monitors side by side, and a QApplication connected to it.
#include "support/TestEnvironment.h"
#include "support/XSession.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

XSession *testXSession = nullptr;

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    TestEnvironment::isolateHome();
    XSession session;
    QString error;
    if (!session.start(&error)) {
        std::fprintf(stderr, "cannot start the test X server: %s\n", qPrintable(error));
        return 1;
    }
    testXSession = &session;
    qputenv("DISPLAY", session.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("TACKLET_TEST_HOST", "1");
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    testXSession = nullptr;
    return status;
}
