// Test entry for end-to-end tests: each test starts its own X session and the
// real program.
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestEnvironment::isolateHome();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
