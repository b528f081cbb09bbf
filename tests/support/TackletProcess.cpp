/*
 * Runs the tacklet binary as a child process for tests, inside a private temporary home whose
 * config, data, cache and runtime folders replace the user's through the XDG variables. The
 * session it is given supplies the display environment, may wrap the command (commandFor) and
 * takes over the home (handOver) before each start. stop, waitForExit and standardOutput all move
 * the child's merged output into one buffer, so later reads keep what earlier ones collected.
 * runAnother starts an untracked second copy against the same home and environment.
 */
#include "TackletProcess.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>

TackletProcess::TackletProcess(XSession &session, Home home)
    : m_session(session), m_home(QDir::tempPath() + QStringLiteral("/tacklet-home-XXXXXX"))
{
    // The runtime and config folders get these bits plus owner execute, so only the owner can
    // enter them; defaults.json gets them as they stand.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"), ownerOnly | QFileDevice::ExeOwner);
    // With Home::Fresh no config folder or preferences file is written, so the program sees a
    // first run.
    if (home == Home::GuideSeen) {
        QDir().mkpath(configFolder());
        QFile::setPermissions(configFolder(), ownerOnly | QFileDevice::ExeOwner);
        QFile defaults(configFolder() + QStringLiteral("/defaults.json"));
        if (defaults.open(QIODevice::WriteOnly)) {
            defaults.setPermissions(ownerOnly);
            defaults.write("{\"hasSeenOnboarding\":true}\n");
        }
    }
}

TackletProcess::~TackletProcess()
{
    stop();
}

void TackletProcess::setEnvironmentValue(const QString &name, const QString &value)
{
    m_extra.insert(name, value);
}

QProcessEnvironment TackletProcess::environment() const
{
    // The session's variables come first; the home-based ones below overwrite any the session set.
    QProcessEnvironment env = m_session.environment();
    const QString root = m_home.path();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // Removed so values from the test runner's own environment do not reach the program.
    env.remove(QStringLiteral("TACKLET_TEST_HOST"));
    env.remove(QStringLiteral("TACKLET_SYNC_FOLDER"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // Update checks stay on this machine: a closed local port unless a test
    // serves a feed of its own.
    env.insert(QStringLiteral("TACKLET_UPDATE_FEED_URL"), QStringLiteral("http://127.0.0.1:9/appcast.xml"));
    // Inserted last, so a value given through setEnvironmentValue wins over every variable above,
    // including the update feed and the removed names.
    env.insert(m_extra);
    return env;
}

bool TackletProcess::markGuideSeen()
{
    QDir().mkpath(configFolder());
    QFile defaults(configFolder() + QStringLiteral("/defaults.json"));
    // True only when the file opened and at least one byte was written; an existing file is
    // replaced.
    return defaults.open(QIODevice::WriteOnly) && defaults.write("{\"hasSeenOnboarding\": true}") > 0;
}

bool TackletProcess::start(const QStringList &arguments)
{
    // Each start makes a new QProcess, replacing the previous one.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Done before starting so that, where the session runs programs as another user, that user
    // owns the home the program will write to.
    m_session.handOver(m_home.path());
    // The session may wrap the binary in another command; the first element is what actually runs.
    const QStringList command = m_session.commandFor(QStringLiteral(TACKLET_BINARY), arguments);
    m_process->start(command.constFirst(), command.mid(1));
    // Reports only that the process started within 5 seconds; the program may still fail
    // afterwards.
    return m_process->waitForStarted(5000);
}

int TackletProcess::stop()
{
    // -1 when nothing was started or the program already ended; its output is then left for
    // waitForExit or standardOutput.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return -1;
    m_process->terminate();
    const bool quit = m_process->waitForFinished(5000);
    // After 5 seconds without an exit, SIGKILL and up to 3 more seconds; quit stays false, so the
    // result is -1 even if the kill worked.
    if (!quit) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_output += m_process->readAll();
    // The exit code only for a normal exit within the grace period; a crash or a kill gives -1.
    return quit && m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

bool TackletProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 TackletProcess::processId() const
{
    // 0 when no process was started.
    return m_process ? m_process->processId() : 0;
}

int TackletProcess::waitForExit(int timeoutMs)
{
    if (!m_process)
        return -1;
    // An event loop that ran since the program ended has already seen it go;
    // waitForFinished then reports false although the exit code is there.
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(timeoutMs))
        return -1;
    // A crash gives -1 even though the process has ended.
    if (m_process->exitStatus() != QProcess::NormalExit)
        return -1;
    m_output += m_process->readAll();
    return m_process->exitCode();
}

XSession::Result TackletProcess::runAnother(const QStringList &arguments, int timeoutMs) const
{
    const QStringList command = m_session.commandFor(QStringLiteral(TACKLET_BINARY), arguments);
    // A separate process not kept in m_process, so it neither replaces nor is stopped with the
    // running program.
    return XSession::runProcess(command.constFirst(), command.mid(1), environment(), timeoutMs);
}

QString TackletProcess::applicationSupportFolder() const
{
    return m_home.path() + QStringLiteral("/data/") + QStringLiteral(TACKLET_CONFIG_BUNDLE_ID);
}

QString TackletProcess::configFolder() const
{
    return m_home.path() + QStringLiteral("/config/") + QStringLiteral(TACKLET_CONFIG_BUNDLE_ID);
}

QString TackletProcess::logText() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty when the log is missing or unreadable.
    return QString::fromUtf8(file.readAll());
}

bool TackletProcess::waitForLog(const QString &text, int timeoutMs) const
{
    // Re-reads the whole log every 50 ms until the text appears or the timeout passes.
    return XSession::waitFor([&] { return logText().contains(text); }, timeoutMs, 50);
}

QString TackletProcess::standardOutput()
{
    // Appends what the program printed since the last read, so repeated calls return all output so
    // far.
    if (m_process)
        m_output += m_process->readAll();
    return QString::fromLocal8Bit(m_output);
}
