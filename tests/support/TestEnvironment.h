#pragma once

#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG folders of this test process at a fresh temporary
// folder, so no test reads or writes the real user's files.
class TestEnvironment
{
public:
    static void isolateHome();
    static QString home();
};
