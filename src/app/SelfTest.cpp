/*
 * Turns value comparisons into checks and runs a list of them, printing one line per check and a
 * closing summary.
 */
#include "SelfTest.h"

#include <QTextStream>

namespace SelfTest {

Check expectEqual(QString description, std::function<QString()> got, QString expected)
{
    // got and expected are moved into the closure, so got is called again each time the check
    // runs.
    return Check{std::move(description), [got = std::move(got), expected = std::move(expected)]() -> std::optional<QString> {
                     const QString value = got();
                     if (value == expected)
                         return std::nullopt;
                     return value;
                 }};
}

int run(const QList<Check> &checks, QTextStream &out)
{
    int failed = 0;
    for (const Check &check : checks) {
        const std::optional<QString> got = check.run();
        if (!got) {
            out << "PASS  " << check.description << '\n';
        } else {
            ++failed;
            out << "FAIL  " << check.description << "  got " << *got << '\n';
        }
    }
    if (failed == 0)
        out << "SELFTEST OK\n";
    else
        out << "SELFTEST FAILED " << failed << '\n';
    // Flushed so the report reaches standard output before the status is returned. An empty list
    // prints SELFTEST OK and returns 0.
    out.flush();
    return failed == 0 ? 0 : 1;
}

} // namespace SelfTest
