#include "CommandLine.h"

namespace CommandLine {

bool has(const QStringList &arguments, const char *argument)
{
    return arguments.mid(1).contains(QLatin1String(argument));
}

} // namespace CommandLine
