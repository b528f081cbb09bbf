// The desktop portal services (screen reading, its permission, global
// shortcuts) against a fake portal on a private bus.
#include "platform/DesktopPortal.h"
#include "KeyboardShortcuts/CarbonKeyboardShortcuts.h"
#include "KeyboardShortcuts/HeldShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/KeyboardShortcutsState.h"
#include "platform/InMemoryUserDefaults.h"
#include "platform/KeyboardLayout.h"
#include "platform/PortalGlobalHotKeys.h"
#include "platform/PortalScreenGrabber.h"
#include "platform/PortalScreenRecordingPermission.h"
#include "platform/PortalScreenshotFile.h"
#include "support/AwaitFuture.h"
#include "support/FakePortal.h"
#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Pixels vary with position, so a crop taken at the wrong offset or a scaled copy compares unequal
// to the expected picture.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return image;
}

// A private bus with the fake portal on it, and the client's own connection.
class PortalFixture : public ::testing::Test
{
protected:
    // The bus must run before the portal registers on it. The client connects under a fresh unique
    // name so every test gets its own connection, not one Qt already holds under that name.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(bus.start(&error)) << error.toStdString();
        portal = std::make_unique<FakePortal>(bus.address());
        ASSERT_TRUE(portal->start());
        clientName = QStringLiteral("client-") + QUuid::createUuid().toString(QUuid::Id128);
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), clientName));
        ASSERT_TRUE(client->isConnected());
    }

    // Queued events are processed while the client still exists. Then the connection object is
    // dropped and its name released with disconnectFromBus, and only afterwards is the portal
    // stopped.
    void TearDown() override
    {
        QCoreApplication::processEvents();
        client.reset();
        QDBusConnection::disconnectFromBus(clientName);
        portal.reset();
    }

    // A picture the portal hands over, in a folder of the test's.
    QString pictureFile(const QImage &image, const QString &name = QStringLiteral("shot.png"))
    {
        // The file lives in the fixture's temporary folder, outside the system temporary folder,
        // so it goes when the fixture does.
        const QString path = files.path() + u'/' + name;
        image.save(path, "PNG");
        return path;
    }

    // Members are destroyed in reverse order: the files folder, then the client, then the portal,
    // and the bus last.
    PrivateBus bus;
    std::unique_ptr<FakePortal> portal;
    QString clientName;
    std::unique_ptr<QDBusConnection> client;
    QTemporaryDir files;
};

TEST(PortalScreenshotFile, AcceptsOnlyLocalFileUris)
{
    const struct
    {
        const char *uri;
        std::optional<QString> path;
    } cases[] = {
        {"file:///tmp/out.png", QStringLiteral("/tmp/out.png")},
        {"file://localhost/tmp/a%20b.png", QStringLiteral("/tmp/a b.png")},
        {"file:///tmp/../etc/x.png", QStringLiteral("/etc/x.png")},
        {"file://otherhost/tmp/out.png", std::nullopt},
        {"http://127.0.0.1/out.png", std::nullopt},
        {"/tmp/out.png", std::nullopt},
        {"file:///tmp/out.png?x=1", std::nullopt},
        {"file:///tmp/out.png#top", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortalScreenshotFile::localPath(QString::fromLatin1(c.uri)), c.path) << c.uri;
}

TEST(PortalScreenshotFile, ReadsOnlyRegularFilesAndRemovesOnlyThrowawayOnes)
{
    // The setup holds one real picture, a symlink to it, a FIFO, and a copy in a second folder
    // that is never listed as throwaway.
    QTemporaryDir throwaway;
    QTemporaryDir kept;
    const QString picture = throwaway.path() + QStringLiteral("/shot.png");
    ASSERT_TRUE(pattern(QSize(8, 4)).save(picture, "PNG"));
    const QString link = throwaway.path() + QStringLiteral("/link.png");
    ASSERT_TRUE(QFile::link(picture, link));
    const QString fifo = throwaway.path() + QStringLiteral("/fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString elsewhere = kept.path() + QStringLiteral("/shot.png");
    ASSERT_TRUE(QFile::copy(picture, elsewhere));

    EXPECT_EQ(PortalScreenshotFile::read(picture).size(), QSize(8, 4));
    EXPECT_TRUE(PortalScreenshotFile::read(link).isNull()) << "a link may point anywhere";
    EXPECT_TRUE(PortalScreenshotFile::read(fifo).isNull()) << "a pipe would block the read";

    // A file counts as throwaway only when it is a regular file inside a listed folder. The copy
    // in 'kept' fails solely because its folder is not listed.
    const QStringList folders{throwaway.path()};
    EXPECT_TRUE(PortalScreenshotFile::isThrowaway(picture, folders));
    EXPECT_FALSE(PortalScreenshotFile::isThrowaway(link, folders));
    EXPECT_FALSE(PortalScreenshotFile::isThrowaway(fifo, folders));
    EXPECT_FALSE(PortalScreenshotFile::isThrowaway(elsewhere, folders)) << "the user's own folders keep their files";
}

TEST(PortalScreenshotFile, LaysThePictureOverTheRootWindow)
{
    const QImage picture = pattern(QSize(200, 100));
    // Equal sizes return the picture unchanged. A 400x200 picture for a 200x100 root is scaled
    // down to 200x100, and a null picture stays null.
    EXPECT_EQ(PortalScreenshotFile::toRootPixels(picture, QSize(200, 100)), picture);
    // A desktop with its output at scale 2 hands over twice the pixels
    // XWayland shows.
    const QImage scaled = PortalScreenshotFile::toRootPixels(pattern(QSize(400, 200)), QSize(200, 100));
    EXPECT_EQ(scaled.size(), QSize(200, 100));
    EXPECT_TRUE(PortalScreenshotFile::toRootPixels({}, QSize(200, 100)).isNull());
}

TEST(DesktopPortal, TellsAWaylandSessionFromItsEnvironment)
{
    // WAYLAND_DISPLAY marks a Wayland session even when XDG_SESSION_TYPE says x11. Without it, the
    // session type is compared ignoring case, so 'Wayland' also counts.
    QProcessEnvironment environment;
    EXPECT_FALSE(DesktopPortal::isWaylandSessionIn(environment));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    EXPECT_FALSE(DesktopPortal::isWaylandSessionIn(environment));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    EXPECT_TRUE(DesktopPortal::isWaylandSessionIn(environment));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("Wayland"));
    EXPECT_TRUE(DesktopPortal::isWaylandSessionIn(environment));
    // X11 window placement is assumed unless the desktop is sway in a Wayland session. Once the
    // session type is x11 again, the sway setting no longer matters.
    EXPECT_TRUE(DesktopPortal::compositorPlacesX11WindowsIn(environment)) << "GNOME and KDE do";
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    EXPECT_FALSE(DesktopPortal::compositorPlacesX11WindowsIn(environment));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    EXPECT_TRUE(DesktopPortal::compositorPlacesX11WindowsIn(environment)) << "an X11 session's window manager does";
    // The unique name loses its ':' and turns '.' into '_', and the handle token is appended:
    // ':1.42' with 't1' gives .../request/1_42/t1.
    EXPECT_EQ(DesktopPortal::requestPath(QStringLiteral(":1.42"), QStringLiteral("t1")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/t1"));
}

using PortalScreenGrabberTest = PortalFixture;

TEST_F(PortalScreenGrabberTest, ASnapshotServesGrabsAndItsThrowawayFileIsRemoved)
{
    const QImage desktop = pattern(QSize(320, 200));
    // The portal's file in the temporary folder is ours to take away; the
    // same file in another folder stays.
    QTemporaryFile temporary(QDir::tempPath() + QStringLiteral("/portal-shot-XXXXXX.png"));
    ASSERT_TRUE(temporary.open());
    // The file outlives the QTemporaryFile object, so only the grabber's own cleanup can make it
    // disappear.
    temporary.setAutoRemove(false);
    temporary.close();
    desktop.save(temporary.fileName(), "PNG");
    portal->screenshotUri = QUrl::fromLocalFile(temporary.fileName()).toString();

    PortalScreenGrabber grabber(*client);
    // Grabs are measured against this 320x200 root, so a 40x40 rect at (300,190) runs past it and
    // yields a null image.
    grabber.setRootPixels(desktop.size());
    EXPECT_TRUE(grabber.needsSnapshot());
    EXPECT_TRUE(grabber.grab(QRect(0, 0, 10, 10)).isNull()) << "nothing before the first snapshot";
    ASSERT_EQ(awaitFuture(grabber.takeSnapshot()), std::optional<bool>(true));
    EXPECT_EQ(grabber.grab(QRect(40, 30, 100, 50)), desktop.copy(40, 30, 100, 50));
    EXPECT_TRUE(grabber.grab(QRect(300, 190, 40, 40)).isNull()) << "beyond the desktop";
    EXPECT_FALSE(QFile::exists(temporary.fileName()));
    // The first request is quiet: the portal recorded one call with interactive false.
    EXPECT_EQ(portal->screenshotInteractive, QList<bool>{false});
    EXPECT_TRUE(grabber.hasTakenScreenshot());

    // A second snapshot from a file outside the system temporary folder succeeds and leaves that
    // file in place.
    const QString kept = pictureFile(desktop);
    portal->screenshotUri = QUrl::fromLocalFile(kept).toString();
    ASSERT_EQ(awaitFuture(grabber.takeSnapshot()), std::optional<bool>(true));
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(PortalScreenGrabberTest, FailedSnapshotsLeaveNothingToGrab)
{
    PortalScreenGrabber grabber(*client);
    grabber.setRootPixels(QSize(64, 64));
    portal->screenshotUri = QUrl::fromLocalFile(pictureFile(pattern(QSize(64, 64)))).toString();
    // A good snapshot comes first, so each failing case below must also discard a picture that
    // could otherwise still be served.
    ASSERT_EQ(awaitFuture(grabber.takeSnapshot()), std::optional<bool>(true));

    const struct
    {
        uint response;
        QString uri;
        const char *why;
    } cases[] = {
        {1, {}, "the user cancelled"},
        {0, QStringLiteral("https://127.0.0.1/shot.png"), "not a local file"},
        {0, QUrl::fromLocalFile(files.path() + QStringLiteral("/missing.png")).toString(), "no such file"},
    };
    for (const auto &c : cases) {
        // A response of 1, a remote URI and a missing file each make takeSnapshot yield false, and
        // afterwards grab returns null.
        portal->screenshotResponse = c.response;
        portal->screenshotUri = c.uri;
        EXPECT_EQ(awaitFuture(grabber.takeSnapshot()), std::optional<bool>(false)) << c.why;
        EXPECT_TRUE(grabber.grab(QRect(0, 0, 8, 8)).isNull()) << c.why << ": an older picture is never served";
    }
}

TEST_F(PortalScreenGrabberTest, ARefusedQuietScreenshotIsAskedForOnceWithTheUser)
{
    // With quiet requests refused, takeSnapshot asks once more with interactive true and succeeds,
    // so the portal records exactly two calls.
    portal->refusingNonInteractive = true;
    portal->screenshotUri = QUrl::fromLocalFile(pictureFile(pattern(QSize(32, 32)))).toString();
    PortalScreenGrabber grabber(*client);
    grabber.setRootPixels(QSize(32, 32));
    EXPECT_EQ(awaitFuture(grabber.takeSnapshot()), std::optional<bool>(true));
    EXPECT_EQ(portal->screenshotInteractive, (QList<bool>{false, true}));
}

TEST_F(PortalScreenGrabberTest, AnswersFromAnotherConnectionAreIgnored)
{
    const QImage desktop = pattern(QSize(64, 48));
    portal->screenshotUri = QUrl::fromLocalFile(pictureFile(desktop)).toString();
    const QString forged = pictureFile(QImage(QSize(64, 48), QImage::Format_RGB32), QStringLiteral("forged.png"));
    PortalScreenGrabber grabber(*client);
    grabber.setRootPixels(desktop.size());
    QFuture<bool> snapshot = grabber.takeSnapshot();
    // Another client answers on the request's object first, with a file of
    // its choosing.
    const QString token = QStringLiteral("tacklet%1_").arg(QCoreApplication::applicationPid());
    for (int n = 1; n <= 20; ++n) {
        FakePortal::sendAsImpostor(
            bus.address(), DesktopPortal::requestPath(client->baseService(), token + QString::number(n)),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
            {uint(0), QVariantMap{{QStringLiteral("uri"), QUrl::fromLocalFile(forged).toString()}}});
    }
    // The snapshot still succeeds with the real desktop, not the blank forged picture, so only the
    // portal's own answer was used.
    ASSERT_EQ(awaitFuture(snapshot), std::optional<bool>(true));
    EXPECT_EQ(grabber.grab(QRect(0, 0, 64, 48)), desktop);
}

TEST_F(PortalScreenGrabberTest, WithoutAPortalTheSnapshotFails)
{
    // With the portal gone from the bus, nothing can answer the request, and takeSnapshot yields
    // false.
    portal.reset();
    PortalScreenGrabber grabber(*client);
    EXPECT_EQ(awaitFuture(grabber.takeSnapshot()), std::optional<bool>(false));
}

using PortalPermissionTest = PortalFixture;

TEST_F(PortalPermissionTest, FollowsThePortalsStoredGrantAndWhatItHandedOver)
{
    // The permission reads its first answer while blocking the thread that
    // asks, as at launch: the portal answers from a thread of its own here.
    QThread portalThread;
    portal->moveToThread(&portalThread);
    portalThread.start();
    // The guard quits and joins the portal thread on every exit from the test, including an early
    // ASSERT return.
    const auto stopPortal = qScopeGuard([&] {
        portalThread.quit();
        portalThread.wait();
    });
    auto grabber = std::make_shared<PortalScreenGrabber>(*client);
    grabber->setRootPixels(QSize(16, 16));
    // Because its condition never holds, this wait always runs to its 200 ms limit while events
    // are handled.
    const auto settle = [] { XSession::waitFor([] { return false; }, 200, 10); };
    {
        // A stored 'yes' alone makes preflight true; a stored 'no' makes it false.
        portal->storedScreenshotGrant = {QStringLiteral("yes")};
        PortalScreenRecordingPermission permission(grabber, *client);
        EXPECT_TRUE(permission.preflight());
    }
    {
        portal->storedScreenshotGrant = {QStringLiteral("no")};
        PortalScreenRecordingPermission permission(grabber, *client);
        EXPECT_FALSE(permission.preflight());
    }
    {
        // No answer stored: off until the portal hands over a picture, which
        // asking for access does (the desktop asks the user there).
        portal->storedScreenshotGrant = {};
        portal->screenshotUri = QUrl::fromLocalFile(pictureFile(pattern(QSize(16, 16)))).toString();
        PortalScreenRecordingPermission permission(grabber, *client);
        EXPECT_FALSE(permission.preflight());
        // Access is requested by taking a screenshot through the portal without blocking.
        // Preflight turns true only once hasTakenScreenshot reports the picture arrived.
        permission.requestAccess();
        ASSERT_TRUE(XSession::waitFor([&] { return grabber->hasTakenScreenshot(); }, 10000));
        EXPECT_TRUE(permission.preflight());
        EXPECT_TRUE(grabber->grab(QRect(0, 0, 4, 4)).isNull()) << "the picture taken to ask is not kept";

        // A refusal stored later turns it off again, learned in the background.
        portal->storedScreenshotGrant = {QStringLiteral("no")};
        // This preflight still answers from what was known before; only after the pause does a
        // second call see the stored 'no'.
        permission.preflight();
        settle();
        EXPECT_FALSE(permission.preflight());
    }
    {
        portal->offersScreenshot = false;
        portal->storedScreenshotGrant = {QStringLiteral("yes")};
        PortalScreenRecordingPermission permission(grabber, *client);
        EXPECT_FALSE(permission.preflight()) << "no portal that takes screenshots";
    }
}

// The shortcut layer over the portal's global shortcuts.
class PortalShortcutsTest : public PortalFixture
{
protected:
    // The test layout maps this keycode to '2', and with the shift and control mask it forms the
    // capture shortcut's portal id.
    static constexpr quint32 x11KeyTwo = 11;
    static constexpr quint32 shiftControlMask = 1 | 4;

    // Shared singletons are installed in order: user defaults, the keyboard layout, then the
    // portal backend as the shared GlobalHotKeys. TearDown clears them in reverse before the bus
    // goes.
    void SetUp() override
    {
        PortalFixture::SetUp();
        UserDefaults::setStandard(&defaults);
        layout.texts = {{x11KeyTwo, QStringLiteral("2")}};
        KeyboardLayout::setCurrent(&layout);
        hotKeys = std::make_unique<PortalGlobalHotKeys>(*client);
        GlobalHotKeys::setShared(hotKeys.get());
    }

    void TearDown() override
    {
        QCoreApplication::processEvents();
        KeyboardShortcuts::detail::resetForTesting();
        GlobalHotKeys::setShared(nullptr);
        hotKeys.reset();
        KeyboardLayout::setCurrent(nullptr);
        UserDefaults::setStandard(nullptr);
        PortalFixture::TearDown();
    }

    // The library's Shift+Command+2 reaches the portal as CTRL+SHIFT+2, as the bind check below
    // expects.
    static KeyboardShortcuts::Shortcut shiftCommand2()
    {
        using namespace KeyboardShortcuts;
        return Shortcut(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command));
    }

    // The id is built from the X11 key and mask, so it matches the id the backend binds and the
    // portal later signals.
    const QString captureId = PortalGlobalHotKeys::shortcutId({x11KeyTwo, shiftControlMask});
    InMemoryUserDefaults defaults;
    FakeKeyboardLayout layout;
    std::unique_ptr<PortalGlobalHotKeys> hotKeys;
};

TEST_F(PortalShortcutsTest, ABoundShortcutPressesAndReleasesThroughThePortal)
{
    using namespace KeyboardShortcuts;
    int presses = 0;
    int releases = 0;
    CarbonKeyboardShortcuts::registerShortcut(
        shiftCommand2(), [&](const Shortcut &) { ++presses; }, [&](const Shortcut &) { ++releases; });
    // Binding happens asynchronously over the bus: one CreateSession, then one bind carrying the
    // id and its trigger text.
    ASSERT_TRUE(XSession::waitFor([&] { return portal->bindCalls.size() == 1; }, 10000));
    EXPECT_EQ(portal->createSessionCalls, 1);
    EXPECT_EQ(portal->bindCalls.constFirst(), (QMap<QString, QString>{{captureId, QStringLiteral("CTRL+SHIFT+2")}}));
    XSession::waitFor([] { return false; }, 100, 10);

    // Activated then Deactivated on the portal's own connection reach the callbacks as one press
    // and one release.
    portal->activate(captureId);
    portal->deactivate(captureId);
    ASSERT_TRUE(XSession::waitFor([&] { return releases == 1; }, 5000));
    EXPECT_EQ(presses, 1);

    // Signals from another connection, or for an unknown shortcut, do nothing.
    FakePortal::sendAsImpostor(
        bus.address(), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Deactivated"),
        {QVariant::fromValue(QDBusObjectPath(portal->sessionHandle())), captureId, qulonglong(1), QVariantMap()});
    portal->deactivate(QStringLiteral("something-else"));
    XSession::waitFor([] { return false; }, 200, 10);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(HeldShortcuts::shared().contains(shiftCommand2()));

    // A menu taking the keys away and giving them back asks the user nothing
    // new.
    CarbonKeyboardShortcuts::unregisterShortcut(shiftCommand2());
    portal->deactivate(captureId);
    XSession::waitFor([] { return false; }, 200, 10);
    EXPECT_EQ(releases, 1) << "nothing is delivered while unregistered";
    CarbonKeyboardShortcuts::registerShortcut(
        shiftCommand2(), [&](const Shortcut &) { ++presses; }, [&](const Shortcut &) { ++releases; });
    portal->deactivate(captureId);
    ASSERT_TRUE(XSession::waitFor([&] { return releases == 2; }, 5000));
    EXPECT_EQ(portal->bindCalls.size(), 1);
}

TEST_F(PortalShortcutsTest, ARefusedBindIsReportedLikeAHeldGrab)
{
    using namespace KeyboardShortcuts;
    // With binds refused, registration prints the same error line a held grab would and marks the
    // shortcut held, and no identifier stays registered.
    portal->refusingBinds = true;
    testing::internal::CaptureStdout();
    CarbonKeyboardShortcuts::registerShortcut(
        shiftCommand2(), [](const Shortcut &) {}, [](const Shortcut &) {});
    // Stdout is read back before any assertion, so a failed wait still ends the capture.
    const bool refused = XSession::waitFor([] { return HeldShortcuts::shared().contains(shiftCommand2()); }, 10000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(refused);
    EXPECT_EQ(out, "Error registering hotkey ⇧⌘2: 10\n");
    EXPECT_TRUE(CarbonKeyboardShortcuts::registeredIdentifiers().isEmpty());
}

} // namespace
