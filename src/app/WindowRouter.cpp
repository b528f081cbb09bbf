/*
 * Creates, places and raises the main window and the onboarding guide, one of each per model.
 * show() and showOnboarding() build a window on first use and hand it to present(). present()
 * fills a WindowPlacement::Request from the live screens, the pointer and the last seen frame
 * margins, applies the result, then keeps the window above others and activates it. The router
 * filters both the widgets and their native windows. Expose events finish activation for waiting
 * windows, Move and WindowActivate record frame margins, and user resizes and hides write the main
 * window's frame to the model's defaults.
 */
#include "WindowRouter.h"

#include "app/PreferenceKeys.h"
#include "app/PreferencesStorage.h"
#include "app/TackletCommands.h"
#include "app/WindowPlacement.h"
#include "platform/ApplicationIcon.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivation.h"
#include "ui/MainView.h"
#include "ui/OnboardingView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

// Resizes closer together than this belong to one drag of the window's edge.
constexpr int resizeSettleMs = 400;
// Spontaneous resizes of the main window within this many milliseconds of showing it are not
// counted as the user's.
constexpr int windowManagerPlacementMs = 800;
// Left, top, right, bottom: a title bar of 32 and borders of 4, used only when no frame has been
// seen yet.
constexpr QMargins assumedFrameMargins{4, 32, 4, 4};

QString frameText(const QRect &frame)
{
    // Space-separated x y width height, for example "100 80 820 560"; frameFromText reads it back.
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> frameFromText(const QString &text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    // Anything but four integers, or a non-positive width or height, gives no frame, so
    // createMainWindow keeps its default size.
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect frame(values[0], values[1], values[2], values[3]);
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    return frame;
}

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    // Each side is the gap between frame and content. For example, a frame at (96,48) with content
    // at (100,80) gives left 4 and top 32.
    return QMargins(content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
                    frame.bottom() - content.bottom());
}

QList<WindowPlacement::Screen> screenList()
{
    QList<WindowPlacement::Screen> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    return screens;
}

QWidget *hostWindow(QWidget *content, const QString &title, Qt::WindowFlags flags)
{
    auto *window = new QWidget(nullptr, flags);
    window->setWindowTitle(title);
    window->setWindowIcon(applicationIcon());
    // Closing only hides the window, so the QPointer members keep it for the next show.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(window);
    layout->addWidget(content);
    return window;
}

} // namespace

WindowRouter &WindowRouter::shared()
{
    static WindowRouter router;
    return router;
}

// Windows and actions must go before the application object does; the
// router itself is a static that outlives it.
void WindowRouter::releaseWindows()
{
    WindowRouter &router = shared();
    router.discardWindows();
    delete router.m_commands;
    router.m_commands = nullptr;
    router.m_cleanupRegistered = false;
}

WindowRouter::WindowRouter()
{
    m_resizeSettle.setSingleShot(true);
    m_resizeSettle.setInterval(resizeSettleMs);
    connect(&m_resizeSettle, &QTimer::timeout, this, &WindowRouter::mainWindowResizedByUser);
}

WindowRouter::~WindowRouter() = default;

TackletCommands &WindowRouter::commands()
{
    if (!m_cleanupRegistered) {
        // Registered once. Post routines run from the QCoreApplication destructor, so
        // releaseWindows frees the windows and actions before the application object is gone.
        qAddPostRoutine(&WindowRouter::releaseWindows);
        m_cleanupRegistered = true;
    }
    if (!m_commands)
        m_commands = new TackletCommands(*this, this);
    return *m_commands;
}

void WindowRouter::setModel(AppModel *model)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (model == m_model)
        return;
    // Windows show one model only. Those of the old model go before the switch, and again if the
    // new model is destroyed.
    discardWindows();
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model)
        connect(model, &QObject::destroyed, this, &WindowRouter::discardWindows);
}

void WindowRouter::discardWindows()
{
    m_awaitingActivation.clear();
    m_resizeSettle.stop();
    // Deleting through a QPointer that is already null does nothing.
    delete m_main.data();
    delete m_onboarding.data();
}

void WindowRouter::show(std::optional<AppModel::Section> section)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The section is selected and the signal emitted even when no window can be shown.
    if (section && m_model)
        m_model->setSection(*section);
    Q_EMIT mainWindowRequested();
    if (!m_model)
        return;
    if (!m_main)
        m_main = createMainWindow();
    present(m_main);
}

void WindowRouter::showOnboarding()
{
    TACKLET_ASSERT_MAIN_THREAD();
    Q_EMIT onboardingRequested();
    if (!m_model)
        return;
    if (!m_onboarding)
        m_onboarding = createOnboardingWindow();
    present(m_onboarding);
}

void WindowRouter::closeOnboarding()
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (m_onboarding)
        m_onboarding->close();
}

QWidget *WindowRouter::createMainWindow()
{
    QWidget *window = hostWindow(new MainView(*m_model), QStringLiteral("Tacklet"), Qt::Window);
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setAccessibleName(QStringLiteral("Tacklet"));
    window->setMinimumSize(mainWindowMinimumSize);
    window->resize(mainWindowSize);
    UserDefaults &defaults = m_model->prefs().defaults();
    // The stored frame is used only once the user has resized the window; until then the window
    // opens at mainWindowSize.
    if (defaults.strictBool(QString::fromLatin1(PreferenceKeys::mainWindowSizedByUser), false)) {
        if (const auto frame =
                frameFromText(defaults.stringValue(QString::fromLatin1(PreferenceKeys::mainWindowFrame))))
            window->setGeometry(*frame);
    }
    // Adding the shared actions makes their shortcuts work while this window has the focus.
    window->addActions(commands().allActions());
    window->installEventFilter(this);
    return window;
}

QWidget *WindowRouter::createOnboardingWindow()
{
    // Titled and closable only: the guide has one size and is not minimised.
    const Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    auto *content = new OnboardingView(*m_model, [this] { closeOnboarding(); });
    QWidget *window = hostWindow(content, QStringLiteral("Welcome to Tacklet"), flags);
    window->setObjectName(QStringLiteral("onboardingWindow"));
    window->setAccessibleName(QStringLiteral("Welcome to Tacklet"));
    window->setFixedSize(onboardingWindowSize);
    window->addActions(commands().allActions());
    window->installEventFilter(this);
    return window;
}

WindowPlacement::Request WindowRouter::placementRequest(QWidget *window, bool visible) const
{
    const bool isMain = window == m_main;
    WindowPlacement::Request request;
    request.visible = visible;
    request.content = window->geometry();
    if (isMain) {
        const bool sizedByUser =
            m_model->prefs().defaults().strictBool(QString::fromLatin1(PreferenceKeys::mainWindowSizedByUser), false);
        // A main window the user never resized returns to 820x560 each time it is shown; a resized
        // one keeps its current size.
        if (!sizedByUser)
            request.resetSize = mainWindowSize;
        request.minimumSize = mainWindowMinimumSize;
    } else {
        request.resetSize = onboardingWindowSize;
        // The guide's minimum equals its size, so place() only lowers it where the screen is
        // smaller.
        request.minimumSize = onboardingWindowSize;
    }
    // Known once the window manager has framed this window, or another one.
    request.frameMargins = frameMargins(window);
    if (request.frameMargins.isNull())
        request.frameMargins = m_lastFrameMargins;
    // Before any window has been framed: room for a usual title bar and
    // border, so the title bar cannot end up beyond the screen's edge.
    if (request.frameMargins.isNull() && WindowActivation::windowManagerRuns())
        request.frameMargins = assumedFrameMargins;
    request.pointer = QCursor::pos();
    request.screens = screenList();
    // indexOf gives -1 when there is no primary screen, which place() treats as no fallback
    // screen.
    request.primaryScreen = int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
    return request;
}

void WindowRouter::present(QWidget *window)
{
    const bool isMain = window == m_main;
    const bool visible = window->isVisible();
    // winId() creates the native window now, so windowHandle() below is non-null and can be
    // filtered.
    window->winId();

    const WindowPlacement::Request request = placementRequest(window, visible);
    if (!visible) {
        const WindowPlacement::Placement placement = WindowPlacement::place(request);
        // The guide is fixed-size, so its fixed size follows the fitted size. For example, on an
        // area 700 high with 32+4 margins, the 680 height becomes 664.
        if (isMain)
            window->setMinimumSize(placement.minimumSize);
        else
            window->setFixedSize(placement.content.size());
        window->setGeometry(placement.content);
        // Started before show(), so the window manager's placement resizes fall inside the 800 ms
        // grace period.
        if (isMain)
            m_sinceMainShown.start();
        window->show();
        m_awaitingActivation.append(window);
        // Activation waits for the native window's Expose event in eventFilter.
        if (QWindow *handle = window->windowHandle())
            handle->installEventFilter(this);
    } else if (window->isMinimized()) {
        window->showNormal();
    }
    WindowActivation::setKeptAbove(window, true);
    WindowActivation::moveToCurrentDesktop(window);
    WindowActivation::activate(window);
    // When the window is already active, the keep-above level is dropped after keptAboveMs.
    // Otherwise the later WindowActivate event schedules it.
    if (window->isActiveWindow())
        returnToNormalLevelLater(window);
}

void WindowRouter::noticeFrame(QWidget *window)
{
    const QMargins margins = frameMargins(window);
    // Unframed windows report null margins and must not overwrite the last known ones.
    if (!window->isVisible() || margins.isNull())
        return;
    m_lastFrameMargins = margins;
}

void WindowRouter::returnToNormalLevelLater(QWidget *window)
{
    // The window may be deleted before the timer fires; the weak pointer skips it then.
    QPointer<QWidget> weak = window;
    QTimer::singleShot(keptAboveMs, this, [weak] {
        if (weak && WindowActivation::isKeptAbove(weak))
            WindowActivation::setKeptAbove(weak, false);
    });
}

bool WindowRouter::eventFilter(QObject *watched, QEvent *event)
{
    // The native window is mapped: the focus request can now reach the
    // window manager.
    if (event->type() == QEvent::Expose) {
        // Only the first waiting window whose handle is exposed is activated and removed.
        for (qsizetype i = 0; i < m_awaitingActivation.size(); ++i) {
            QWidget *window = m_awaitingActivation.at(i);
            if (window && window->windowHandle() == watched && window->windowHandle()->isExposed()) {
                m_awaitingActivation.removeAt(i);
                noticeFrame(window);
                WindowActivation::activate(window);
                break;
            }
        }
        return false;
    }

    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || (window != m_main && window != m_onboarding))
        return false;
    switch (event->type()) {
    case QEvent::Move:
        noticeFrame(window);
        break;
    case QEvent::WindowActivate:
        noticeFrame(window);
        if (WindowActivation::isKeptAbove(window))
            returnToNormalLevelLater(window);
        break;
    case QEvent::Resize:
        // Each spontaneous resize more than 800 ms after showing restarts the 400 ms timer, so one
        // drag ends in a single save once resizing pauses.
        if (window == m_main && event->spontaneous() && window->isVisible() && m_sinceMainShown.isValid() &&
            m_sinceMainShown.elapsed() > windowManagerPlacementMs)
            m_resizeSettle.start();
        break;
    case QEvent::Hide:
        // Hiding, closing included, stores the frame for the next main window that is created.
        if (window == m_main)
            storeMainWindowFrame();
        break;
    default:
        break;
    }
    return false;
}

void WindowRouter::mainWindowResizedByUser()
{
    if (!m_model || !m_main)
        return;
    // From now on createMainWindow restores the stored frame and placementRequest drops the reset
    // size.
    m_model->prefs().defaults().setValue(QString::fromLatin1(PreferenceKeys::mainWindowSizedByUser), true);
    storeMainWindowFrame();
}

void WindowRouter::storeMainWindowFrame()
{
    if (!m_model || !m_main)
        return;
    // Stores the content geometry, which setGeometry in createMainWindow takes back.
    m_model->prefs().defaults().setValue(QString::fromLatin1(PreferenceKeys::mainWindowFrame),
                                         frameText(m_main->geometry()));
}
