/*
 * Tests user defaults kept as a JSON object in a file: values keep their JSON kind across
 * reopening, and an unreadable file is moved aside rather than overwritten. The file is reread
 * when another writer replaces it. Also covers lenientBoolean, which reads loosely typed JSON
 * values as booleans.
 */
#include "platform/JsonFileUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class JsonFileUserDefaultsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The com.example folder is not created in advance here, so writing defaults must create it;
    // writeFile makes it for itself.
    QString path() const { return dir.path() + QStringLiteral("/com.example/defaults.json"); }

    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(dir.path() + QStringLiteral("/com.example"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(JsonFileUserDefaultsTest, KeepsKindsAcrossARestart)
{
    {
        // Setting and then removing 'gone' must leave no trace after reopening, and the fractional
        // seconds value must come back exactly.
        JsonFileUserDefaults defaults(path());
        defaults.setValue(QStringLiteral("flag"), false);
        defaults.setValue(QStringLiteral("text"), QStringLiteral("1.2"));
        defaults.setValue(QStringLiteral("seconds"), 1733000000.25);
        defaults.setValue(QStringLiteral("gone"), 1);
        defaults.remove(QStringLiteral("gone"));
    }
    JsonFileUserDefaults reopened(path());
    EXPECT_EQ(reopened.value(QStringLiteral("flag")), QJsonValue(false));
    EXPECT_EQ(reopened.value(QStringLiteral("text")), QJsonValue(QStringLiteral("1.2")));
    EXPECT_EQ(reopened.value(QStringLiteral("seconds")), QJsonValue(1733000000.25));
    EXPECT_TRUE(reopened.value(QStringLiteral("gone")).isUndefined());
    QStringList keys = reopened.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"flag", "seconds", "text"}));
}

TEST_F(JsonFileUserDefaultsTest, UnreadableFileIsKeptAsideNotOverwritten)
{
    // The defaults start empty and the broken bytes are kept unchanged at setAsidePath. The next
    // write creates a fresh file that a reopen reads without setting anything aside.
    writeFile("{ this is not json");
    JsonFileUserDefaults defaults(path());
    EXPECT_TRUE(defaults.keys().isEmpty());
    ASSERT_FALSE(defaults.setAsidePath().isEmpty());
    QFile aside(defaults.setAsidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ this is not json"));

    defaults.setValue(QStringLiteral("flag"), true);
    JsonFileUserDefaults reopened(path());
    EXPECT_EQ(reopened.value(QStringLiteral("flag")), QJsonValue(true));
    EXPECT_TRUE(reopened.setAsidePath().isEmpty());
}

TEST_F(JsonFileUserDefaultsTest, SeesChangesWrittenByAnotherProcess)
{
    JsonFileUserDefaults defaults(path());
    defaults.setValue(QStringLiteral("shareUsageStats"), true);
    // Another writer replaces the file (same size, so only the time differs).
    QThread::msleep(20);
    writeFile(QJsonDocument(QJsonObject{{"shareUsageStats", false}, {"x", 1}}).toJson());
    EXPECT_EQ(defaults.value(QStringLiteral("shareUsageStats")), QJsonValue(false));
    EXPECT_EQ(defaults.value(QStringLiteral("x")), QJsonValue(1));
}

TEST(UserDefaultsReading, LenientBooleanTable)
{
    struct Case
    {
        QJsonValue value;
        bool expected;
    };
    // Nonzero numbers are true and zero is false. 'YES' and 'true' are true whatever their case; '
    // 007' is true and '-0' false, read as numbers. 'no', the empty string, null and undefined are
    // all false.
    const Case cases[] = {
        {QJsonValue(true), true},   {QJsonValue(false), false},          {QJsonValue(2), true},
        {QJsonValue(0), false},     {QJsonValue(QStringLiteral("YES")), true}, {QJsonValue(QStringLiteral("true")), true},
        {QJsonValue(QStringLiteral(" 007")), true}, {QJsonValue(QStringLiteral("no")), false},
        {QJsonValue(QStringLiteral("")), false},     {QJsonValue(QStringLiteral("-0")), false},
        {QJsonValue(), false},      {QJsonValue(QJsonValue::Undefined), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lenientBoolean(c.value), c.expected) << QJsonDocument(QJsonObject{{"v", c.value}}).toJson().toStdString();
}

} // namespace
