#include "TackletApp.h"

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "app/CommandLine.h"
#include "app/StandardLaunchServices.h"
#include "capture/CaptureCoordinator.h"
#include "capture/ScreenCaptureService.h"
#include "library/LibraryViewModel.h"
#include "pins/PinnableImages.h"
#include "platform/ApplicationIcon.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/JsonFileUserDefaults.h"
#include "platform/MemoryRelease.h"
#include "platform/PortalScreenGrabber.h"
#include "platform/PortalScreenRecordingPermission.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/X11ClipboardOwner.h"
#include "platform/X11ScreenRecordingPermission.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace TackletApp {

namespace {

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString programName(const QStringList &arguments)
{
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
    return name.isEmpty() ? QStringLiteral("tacklet") : name;
}

// The self-check needs no display: it runs on a plain core application.
int runSelfTest(int argc, char **argv, const QStringList &arguments)
{
    QCoreApplication app(argc, argv);
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    StandardLaunchServices services(arguments, defaults, permission);
    AppDelegate delegate(services, arguments);
    return delegate.applicationDidFinishLaunching().value_or(0);
}

// Qt's platforms that need no display at all (tests, headless checks).
bool isHeadlessPlatform(const QByteArray &platform)
{
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}

// Whoever reads the screen decides whether it may: the desktop portal in a
// Wayland session that has one, else the X server.
std::unique_ptr<ScreenRecordingPermission> screenRecordingPermission()
{
    if (auto portal = std::dynamic_pointer_cast<PortalScreenGrabber>(ScreenCaptureService::sharedScreenGrabber()))
        return std::make_unique<PortalScreenRecordingPermission>(portal);
    return std::make_unique<X11ScreenRecordingPermission>();
}

bool hasDisplay()
{
    return isHeadlessPlatform(qgetenv("QT_QPA_PLATFORM")) || !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The files as absolute paths, leaving out (and naming on standard error)
// those that are missing or hold no picture Qt reads.
QStringList pinnableFiles(const QStringList &files, const QString &program, bool *someRefused)
{
    QStringList pinnable;
    for (const QString &file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (const std::optional<QString> why = PinnableImages::whyNotPinnable(path)) {
            std::fprintf(stderr, "%s: cannot pin %s: %s\n", qPrintable(program), qPrintable(file), qPrintable(*why));
            *someRefused = true;
            continue;
        }
        pinnable << path;
    }
    return pinnable;
}

} // namespace

int run(int argc, char **argv)
{
    const QStringList arguments = argumentList(argc, argv);
    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (const std::optional<int> status =
                CommandLine::answerWithoutRunning(parsed, programName(arguments), out, err))
            return *status;
    }
    if (parsed.selfTest)
        return runSelfTest(argc, argv, arguments);

    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "Tacklet needs an X11 display, and DISPLAY is not set.\n"
                     "Run it in your desktop session, or under a virtual X server:\n"
                     "  xvfb-run -a -s '-screen 0 1920x1080x24' %s\n",
                     argc > 0 ? argv[0] : "tacklet");
        return 1;
    }
    // Global key grabs and screen reads are X11 services: under Wayland the
    // program runs through XWayland, also when the session asks every Qt
    // program to use Wayland (QT_QPA_PLATFORM=wayland).
    if (!isHeadlessPlatform(qgetenv("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", "xcb");

    MemoryRelease::keepFreedMemoryForReuse();
    // A window made a child of another (a pin's edge and head) would turn all
    // its new siblings into X windows of their own, the pin's picture among
    // them: Qt then paints the picture as soon as its X window is mapped
    // inside the still unmapped pin, while the window manager is taking the
    // pin in, instead of once the pin is on the screen.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tacklet"));
    QApplication::setApplicationVersion(AppEnvironment::shortVersion());
    QApplication::setQuitOnLastWindowClosed(false);
    // Every new window sends the application's icon to the X server in full;
    // the pins, notes and menus that come and go with each capture take the
    // small sizes, the windows that show in task bars set the full icon.
    QApplication::setWindowIcon(smallApplicationIcon());
    QGuiApplication::setDesktopFileName(AppEnvironment::bundleIdentifier());

    // Taken before anything that needs tidying up on the way out (the
    // single-instance socket above all): a SIGTERM that arrives while the
    // launch runs waits for the event loop and ends it normally.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);

    const QString bundleIdentifier = AppEnvironment::bundleIdentifier();
    const bool captureRequested = parsed.capture;
    // Files that cannot be pinned are named here, by the launch the user
    // typed; the others are pinned.
    bool someFilesRefused = false;
    const QStringList pinFiles = pinnableFiles(parsed.pinFiles, programName(arguments), &someFilesRefused);
    if (!parsed.pinFiles.isEmpty() && pinFiles.isEmpty())
        return 1;
    SingleInstance instance(SingleInstance::defaultSocketPath(bundleIdentifier));
    const auto request = !pinFiles.isEmpty() ? SingleInstance::Request::Pin
                         : captureRequested  ? SingleInstance::Request::Capture
                                             : SingleInstance::Request::Reopen;
    switch (instance.claimOrForward(request, pinFiles)) {
    case SingleInstance::Role::Secondary:
        return someFilesRefused ? 1 : 0;
    case SingleInstance::Role::Unreachable:
        std::fprintf(stderr, "Tacklet is already running but could not be reached: %s\n",
                     qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Role::Primary:
        if (!instance.isListening())
            std::fprintf(stderr, "Tacklet: %s; another launch will start a second copy\n",
                         qPrintable(instance.errorString()));
        break;
    }

    JsonFileUserDefaults defaults(JsonFileUserDefaults::defaultFilePath(bundleIdentifier));
    UserDefaults::setStandard(&defaults);
    const std::unique_ptr<ScreenRecordingPermission> permission = screenRecordingPermission();
    StandardLaunchServices services(arguments, defaults, *permission);
    AppDelegate delegate(services, arguments);
    if (const std::optional<int> status = delegate.applicationDidFinishLaunching())
        return *status;

    QObject::connect(&instance, &SingleInstance::requestReceived, &delegate, [&delegate](SingleInstance::Request r) {
        if (r == SingleInstance::Request::Reopen) {
            delegate.applicationShouldHandleReopen(!QApplication::topLevelWidgets().isEmpty());
        } else if (AppModel *model = delegate.model()) {
            model->startCapture();
        }
    });
    QObject::connect(&instance, &SingleInstance::pinRequested, &delegate, [&delegate](const QStringList &files) {
        if (AppModel *model = delegate.model())
            model->coordinator().pinFiles(files);
    });
    if (captureRequested && delegate.model())
        QTimer::singleShot(0, delegate.model(), &AppModel::startCapture);
    if (!pinFiles.isEmpty() && delegate.model()) {
        QTimer::singleShot(0, delegate.model(),
                           [model = delegate.model(), pinFiles] { model->coordinator().pinFiles(pinFiles); });
    }

    const int status = app.exec();
    // A clipboard manager keeps the last capture pasteable after Tacklet has
    // gone; without one this returns at once.
    if (X11ClipboardOwner *clipboard = X11ClipboardOwner::existingInstance())
        clipboard->handOverToClipboardManager(2000);
    UserDefaults::setStandard(nullptr);
    return status;
}

} // namespace TackletApp
