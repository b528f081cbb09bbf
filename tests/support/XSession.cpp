/*
 * Starts an Xvfb display for tests and, as its options ask, splits it into two monitors and adds
 * openbox and a tray host, then drives and inspects it with X command-line tools. start runs these
 * steps in order and stops at the first that fails; each waits for a visible sign (a display
 * number, a root property, a window) before returning. Helpers run tools with environment(), which
 * subclasses may override, and keep long-running clients in m_clients until stop ends them newest
 * first, the server last.
 */
#include "XSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

XSession::XSession() : XSession(Options{}) {}

XSession::XSession(Options options) : m_options(options) {}

XSession::~XSession()
{
    stop();
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0.
// Each round lets Qt handle events for up to pollMs and then sleeps pollMs; with a 10000 ms
// timeout and 50 ms polling that is roughly 100 to 200 tests.
bool XSession::waitFor(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        // Without an application object there is no event loop to run, so the round only sleeps.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, pollMs);
        QThread::msleep(pollMs);
    }
}

bool XSession::start(QString *error)
{
    if (!startServer(error))
        return false;
    // Each step runs only when its option asks for it, and needs the server from the step before.
    if (m_options.monitors == Monitors::TwoSideBySide && !splitMonitors(error))
        return false;
    if (m_options.windowManager == WindowManager::Openbox && !startWindowManager(error))
        return false;
    if (m_options.trayHost == TrayHost::Trayer && !startTrayHost(error))
        return false;
    return true;
}

bool XSession::startServer(QString *error)
{
    m_server = std::make_unique<QProcess>();
    m_server->setProgram(QStringLiteral("Xvfb"));
    // Example: 1280 by 800 gives 1280x800x24, a 24-bit screen.
    const QString screen = QStringLiteral("%1x%2x24").arg(m_options.width).arg(m_options.height);
    // -displayfd picks a free display and writes its number to our pipe.
    m_server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                            QStringLiteral("0"), screen});
    // Separate channels keep the display number on standard output apart from Xvfb's messages on
    // standard error.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    m_server->start();
    if (!m_server->waitForStarted(5000)) {
        setError(error, QStringLiteral("Xvfb did not start: ") + m_server->errorString());
        return false;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    // Reads until a full line arrives, Xvfb stops, or 15 seconds pass.
    while (!number.contains('\n') && timer.elapsed() < 15000) {
        if (!m_server->waitForReadyRead(500) && m_server->state() != QProcess::Running)
            break;
        number += m_server->readAllStandardOutput();
    }
    number = number.trimmed();
    if (number.isEmpty()) {
        setError(error, QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_server->readAllStandardError()));
        return false;
    }
    // Example: Xvfb writing 99 and a newline gives the display :99.
    m_display = u':' + QString::fromLatin1(number);
    return true;
}

bool XSession::splitMonitors(QString *error)
{
    const int half = m_options.width / 2;
    const int h = m_options.height;
    // Physical sizes in millimetres give both monitors about 96 dpi.
    const int mmW = half * 254 / 960;
    const int mmH = h * 254 / 960;
    // Example: width 2560 and height 800 give half 1280 and 338 by 211 mm, so L is
    // 1280/338x800/211+0+0 and R the same placed at +1280+0.
    const QString left = QStringLiteral("%1/%2x%3/%4+0+0").arg(half).arg(mmW).arg(h).arg(mmH);
    const QString right = QStringLiteral("%1/%2x%3/%4+%1+0").arg(half).arg(mmW).arg(h).arg(mmH);
    // L takes the screen's output and R none: both are monitors laid over Xvfb's single screen.
    const Result l = run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("L"), left, QStringLiteral("screen")});
    const Result r = run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("R"), right, QStringLiteral("none")});
    if (l.exitCode != 0 || r.exitCode != 0) {
        setError(error, QStringLiteral("xrandr --setmonitor failed: ") + QString::fromLocal8Bit(l.err + r.err));
        return false;
    }
    return true;
}

bool XSession::startWindowManager(QString *error)
{
    startClient(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // The window manager counts as up once the root window carries _NET_SUPPORTING_WM_CHECK, the
    // only case in which xprop prints "window id".
    const bool ready = waitFor(
        [this] {
            const Result r = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 2000);
            return r.out.contains("window id");
        },
        10000, 50);
    if (!ready)
        setError(error, QStringLiteral("openbox did not come up"));
    return ready;
}

bool XSession::startTrayHost(QString *error)
{
    startClient(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                           QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                           QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                                           QStringLiteral("32"), QStringLiteral("--SetDockType"), QStringLiteral("true")});
    // The tray host counts as up once xdotool finds any window of class trayer.
    const bool ready = waitFor(
        [this] {
            const Result owner = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")}, 2000);
            return !owner.out.trimmed().isEmpty();
        },
        10000, 50);
    if (!ready)
        setError(error, QStringLiteral("trayer did not come up"));
    return ready;
}

QProcess *XSession::startClient(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setProgram(program);
    process->setArguments(arguments);
    // The client's output is discarded.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    process->waitForStarted(5000);
    // The session owns the process; the returned pointer stays valid until stop.
    m_clients.push_back(std::move(process));
    return m_clients.back().get();
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // Removed so toolkit programs use the X display rather than any Wayland one from the runner's
    // environment.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

XSession::Result XSession::run(const QString &program, const QStringList &arguments, int timeoutMs,
                               const QByteArray &input) const
{
    // Uses the virtual environment(), so a subclass's display and bus apply to every tool run
    // through here.
    return runProcess(program, arguments, environment(), timeoutMs, input);
}

bool XSession::drag(const QPoint &from, const QPoint &to) const
{
    const auto number = [](int value) { return QString::number(value); };
    // Example: from (100, 100) to (300, 200) passes through (200, 150) with the button held; each
    // step runs only if the one before succeeded.
    const QPoint middle((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    return xdotool({QStringLiteral("mousemove"), number(from.x()), number(from.y()), QStringLiteral("mousedown"),
                    QStringLiteral("1")})
                   .exitCode == 0 &&
           xdotool({QStringLiteral("mousemove"), number(middle.x()), number(middle.y())}).exitCode == 0 &&
           xdotool({QStringLiteral("mousemove"), number(to.x()), number(to.y()), QStringLiteral("mouseup"),
                    QStringLiteral("1")})
                   .exitCode == 0;
}

XSession::Result XSession::runProcess(const QString &program, const QStringList &arguments,
                                      const QProcessEnvironment &environment, int timeoutMs, const QByteArray &input)
{
    Result result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // On a failed start err holds the reason and finished and exitCode keep Result's defaults.
    if (!process.waitForStarted(5000)) {
        result.err = process.errorString().toLocal8Bit();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input lets tools that read it see its end even when no input was given.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    // On timeout the process is killed, finished stays false and exitCode is -1; the output read
    // below still holds what it printed before.
    if (!result.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    result.exitCode = result.finished ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QImage XSession::screenshot() const
{
    // ImageMagick's import captures the root window as PNG on standard output; a failed capture
    // leaves a null image.
    const Result r = run(QStringLiteral("import"), {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}, 20000);
    QImage image = QImage::fromData(r.out, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray XSession::clipboard(const QString &mimeType) const
{
    const Result r = run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), mimeType, QStringLiteral("-o")}, 5000);
    // A non-zero exit from xclip gives an empty array.
    return r.exitCode == 0 ? r.out : QByteArray();
}

QStringList XSession::clipboardTargets() const
{
    const QByteArray targets = clipboard(QStringLiteral("TARGETS"));
    // The offered types come one per line; empty lines are dropped.
    return QString::fromLatin1(targets).split(u'\n', Qt::SkipEmptyParts);
}

void XSession::endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, then SIGKILL after 3 seconds without an exit.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void XSession::stop()
{
    // Clients end newest first, before the server they run on; both are cleared, so a second call
    // finds nothing to end.
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
        endProcess(**it);
    m_clients.clear();
    if (m_server) {
        endProcess(*m_server);
        m_server.reset();
    }
}

std::optional<QPoint> XSession::trayIconCentre() const
{
    const Result tree = run(QStringLiteral("xwininfo"), {"-root", "-tree"});
    // Matches a line of xwininfo -tree for a window of class "tacklet" "Tacklet": captures 1 and 2
    // are its size, 3 and 4 its absolute position. Example: a line ending ("tacklet" "Tacklet")
    // 24x24+0+0  +1250+4 gives QRect(1250, 4, 24, 24), whose centre is (1261, 15).
    static const QRegularExpression line(
        QStringLiteral(R"(\("tacklet" "Tacklet"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    for (const QString &text : QString::fromUtf8(tree.out).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        // Built before the match is checked; on a line that does not match every capture reads as
        // 0, and a width of 0 fails the test below.
        const QRect frame(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                          match.captured(2).toInt());
        // Pin heads are small windows of Tacklet's too.
        if (match.hasMatch() && !text.contains(QLatin1String("\"Pin\":")) && frame.width() > 4 &&
            frame.width() <= 48 && frame.height() <= 48)
            return frame.center();
    }
    // No Tacklet window of tray-icon size was found.
    return std::nullopt;
}
