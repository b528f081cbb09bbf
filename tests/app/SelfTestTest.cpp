/*
 * Tests SelfTest::run, which evaluates a list of named checks, prints one verdict line per check
 * and a summary, and returns 0 when all pass and 1 otherwise. The second test runs the program's
 * own built-in checks.
 */
#include "app/SelfTest.h"

#include <QTextStream>
#include <gtest/gtest.h>

namespace {

TEST(SelfTest, PrintsVerdictLinesAndSummary)
{
    const QList<SelfTest::Check> checks = {
        SelfTest::expectEqual(QStringLiteral("one is one"), [] { return QStringLiteral("1"); }, QStringLiteral("1")),
        SelfTest::expectEqual(QStringLiteral("two is two"), [] { return QStringLiteral("3"); }, QStringLiteral("2")),
        SelfTest::expectEqual(QStringLiteral("four is four"), [] { return QStringLiteral("5"); }, QStringLiteral("4")),
    };
    QString text;
    QTextStream out(&text);
    // Two failures still give status 1. The summary line carries the failure count, and each
    // failing line shows the value it got.
    EXPECT_EQ(SelfTest::run(checks, out), 1);
    EXPECT_EQ(text, QStringLiteral("PASS  one is one\n"
                                   "FAIL  two is two  got 3\n"
                                   "FAIL  four is four  got 5\n"
                                   "SELFTEST FAILED 2\n"));

    text.clear();
    EXPECT_EQ(SelfTest::run(checks.mid(0, 1), out), 0);
    EXPECT_EQ(text, QStringLiteral("PASS  one is one\nSELFTEST OK\n"));
}

TEST(SelfTest, EveryBuiltInCheckPasses)
{
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(SelfTest::run(SelfTest::allChecks(), out), 0) << text.toStdString();
}

} // namespace
