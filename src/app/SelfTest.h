#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QTextStream;

// The command-line self-check of the program's pure rules.
namespace SelfTest {

struct Check
{
    QString description;
    // Nothing when the check passes; otherwise the value found.
    std::function<std::optional<QString>()> run;
};

// Helper for the common case: passes when got == expected.
Check expectEqual(QString description, std::function<QString()> got, QString expected);

// Every check the program knows.
QList<Check> allChecks();

// Prints "PASS  description" or "FAIL  description  got value" per check, then
// "SELFTEST OK" or "SELFTEST FAILED n". Returns the exit status: 0 or 1.
int run(const QList<Check> &checks, QTextStream &out);

} // namespace SelfTest
