/*
 * Drives the capture coordinator end to end on an X session, with fake screen, sound and settings
 * services and a library of its own. Each test goes through the same path: beginCapture or
 * prepareToCapture, a drag or key press on the overlay's first SelectionView, then checks on the
 * signals, the pinned panels, the clipboard, the library and the activity log. The fixture wires
 * the grabber, the sound player and the library into the coordinator before any test runs. A small
 * window manager on its own X connection lets one test delay window mapping. A subclassed grabber
 * delays the screen picture to model a snapshot that arrives later.
 */
#include "capture/CaptureCoordinator.h"
#include "app/ActivityLog.h"
#include "capture/SelectionOverlayController.h"
#include "capture/SelectionView.h"
#include "library/CaptureStore.h"
#include "library/LibraryViewModel.h"
#include "pins/CaptureEdgePanel.h"
#include "pins/ClipboardToastPanel.h"
#include "pins/FloatingCaptureContentView.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinHeadView.h"
#include "platform/AtomicFile.h"
#include "platform/FakeScreenGrabber.h"
#include "platform/FakeSoundPlayer.h"
#include "platform/InMemoryUserDefaults.h"
#include "support/TestPattern.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QScreen>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The signal may already have come while the test's events were processed.
bool received(QSignalSpy &spy)
{
    // QSignalSpy::wait only waits for a new emission, so an emission already recorded would make
    // it time out; checking isEmpty first counts that one.
    return !spy.isEmpty() || spy.wait(5000);
}

// A coordinator whose screens show a known picture, with a library of its own.
class Coordinator : public ::testing::Test
{
protected:
    // Every test has a library folder of its own.
    explicit Coordinator(const QString &bundle = QStringLiteral("capture.test.") +
                                                 QUuid::createUuid().toString(QUuid::WithoutBraces))
        : library(CaptureStore::Build{true, bundle})
    {
        // These three calls run in the constructor body, after every member has been built, so the
        // grabber, sound player and library all exist when they are handed over.
        coordinator.setScreenGrabber(grabber);
        coordinator.setSoundPlayer(sound);
        coordinator.setLibrary(&library);
    }

    void SetUp() override
    {
        // Clears any image an earlier test left, so checks that expect no image/png on the
        // clipboard only see what this test put there.
        QGuiApplication::clipboard()->clear();
        // The library reads its (empty) folder once at start.
        QSignalSpy loaded(&library, &LibraryViewModel::reloadFinished);
        // If the first read of the folder does not finish within five seconds, the test stops here
        // before the library is used.
        ASSERT_TRUE(loaded.wait(5000));
    }

    void TearDown() override
    {
        // Panels left open by one test would count as spare capture windows, or as active panels,
        // in the next. processEvents lets the closing work run before the fixture is destroyed.
        coordinator.closeAllPins();
        QCoreApplication::processEvents();
    }

    // Puts the overlay up and drags on the first screen, in its own points.
    void select(const QPoint &from, const QPoint &to)
    {
        // A fatal ASSERT in this helper returns only from the helper; the calling test goes on
        // unless it checks for the failure.
        coordinator.beginCapture();
        ASSERT_TRUE(coordinator.selectionController());
        SelectionView *view = coordinator.selectionController()->windows().at(0);
        // Press and release go to the first overlay window, at positions in that window's own
        // coordinates; the selection is the rectangle between them.
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }

    // Desktop rectangles count y upward from the bottom of the primary screen, so expected desktop
    // y values are this height minus the bottom of the dragged area.
    qreal primaryHeight() const { return QGuiApplication::primaryScreen()->geometry().height(); }

    // The fake grabber returns this image as the screen. Expected captures are cut from it with
    // root.copy at the dragged points.
    QImage root = testPattern(QSize(2560, 800), 7);
    std::shared_ptr<FakeScreenGrabber> grabber = std::make_shared<FakeScreenGrabber>(root);
    std::shared_ptr<FakeSoundPlayer> sound = std::make_shared<FakeSoundPlayer>();
    InMemoryUserDefaults defaults;
    LibraryViewModel library;
    // Declared last, so the settings and library it uses are built before it and outlive it, since
    // members are destroyed in reverse order.
    CaptureCoordinator coordinator{defaults};
};

TEST_F(Coordinator, PinsCopiesThenStoresTheCapturedPixels)
{
    QSignalSpy completed(&coordinator, &CaptureCoordinator::captureCompleted);
    // What holds when the panel comes up: the clipboard already answers; the
    // sound, the log and the library entry come once the pin is on screen.
    bool copiedBeforePin = false;
    int soundsBeforePin = -1;
    qsizetype listedBeforePin = -1;
    // The coordinator is the context object, so the connection ends when the coordinator is
    // destroyed. The lambda records the clipboard, the sound count and the library size at the
    // moment the panel list changes, which is when the pin appears.
    QObject::connect(&coordinator, &CaptureCoordinator::activePanelsChanged, &coordinator, [&] {
        // Asked by another program while this thread waits for it.
        copiedBeforePin = testXSession->clipboardTargets().contains(QStringLiteral("image/png"));
        soundsBeforePin = int(sound->played.size());
        listedBeforePin = library.captures().size();
    });

    // The drag from (100, 200) to (200, 250) makes a 100 x 50 selection; the overlay is gone as
    // soon as the mouse is released, before the capture completes.
    select(QPoint(100, 200), QPoint(200, 250));
    EXPECT_FALSE(coordinator.isCapturing());
    EXPECT_FALSE(coordinator.selectionController());
    ASSERT_TRUE(received(completed));

    // With a primary height of 800, for example, the bottom edge at 250 maps to desktop y 550,
    // giving (100, 550, 100, 50).
    const QRectF expected(100, primaryHeight() - 250, 100, 50);
    ASSERT_EQ(coordinator.activePanels().size(), 1);
    const CaptureItem item = coordinator.activePanels().first()->captureItem();
    EXPECT_EQ(item.desktopRect(), expected);
    EXPECT_FALSE(item.id.isNull());
    // Both images are converted to RGB32 so that a difference in format alone cannot make the
    // pixels compare unequal.
    EXPECT_EQ(coordinator.activePanels().first()->capturedImage().convertToFormat(QImage::Format_RGB32),
              root.copy(100, 200, 100, 50));
    EXPECT_TRUE(copiedBeforePin);
    EXPECT_EQ(soundsBeforePin, 0);
    EXPECT_EQ(listedBeforePin, 0);
    // The player is asked once, with the whole list of candidate sound names, not once per name.
    EXPECT_EQ(sound->played, QList<QStringList>{CaptureCoordinator::shutterSoundCandidates()});
    EXPECT_EQ(CaptureCoordinator::shutterSoundCandidates().last(), QStringLiteral("camera-shutter"));

    QStringList types;
    // Target names without a slash are not MIME types and are skipped, so the check only asks that
    // image/png is the one MIME type offered.
    for (const QString &target : testXSession->clipboardTargets())
        if (target.contains(u'/'))
            types << target;
    EXPECT_EQ(types, QStringList{QStringLiteral("image/png")});
    EXPECT_EQ(QImage::fromData(testXSession->clipboard(), "PNG").convertToFormat(QImage::Format_RGB32),
              root.copy(100, 200, 100, 50));

    ASSERT_EQ(library.captures().size(), 1);
    EXPECT_EQ(library.captures().first(), item);
    EXPECT_TRUE(QFile::exists(CaptureStore::imageFile(item.id, library.build())));
    // The log line names the size in points and a time in milliseconds whose digits vary from run
    // to run, hence the regular expression.
    EXPECT_TRUE(recentActivity(3).contains(QRegularExpression(QStringLiteral("capture 100x50 in \\d+ ms"))));
    EXPECT_FALSE(coordinator.lastError());
}

// Pin windows other than those of active pins: the one made ahead while the
// user selects, and any left behind.
int spareCaptureWindows(const CaptureCoordinator &coordinator)
{
    // Counts top-level FloatingCapturePanel windows that are not in activePanels().
    int spare = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *panel = qobject_cast<FloatingCapturePanel *>(window))
            spare += coordinator.activePanels().contains(panel) ? 0 : 1;
    }
    return spare;
}

// Puts the overlay up, waits for the pin made ahead and drags on the first
// screen; the overlay's windows come back, to see them go.
void selectOncePinIsMadeAhead(CaptureCoordinator &coordinator, const QPoint &from, const QPoint &to,
                              QList<QPointer<SelectionView>> *overlay)
{
    coordinator.beginCapture();
    // Waits up to two seconds for exactly one spare panel, the one made ahead, before the drag
    // starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spareCaptureWindows(coordinator) == 1; }, 2000));
    // Held through QPointer so a window the overlay deletes reads as null instead of a dangling
    // pointer.
    for (SelectionView *view : coordinator.selectionController()->windows())
        overlay->append(view);
    QTest::mousePress(overlay->at(0), Qt::LeftButton, {}, from);
    QTest::mouseRelease(overlay->at(0), Qt::LeftButton, {}, to);
}

TEST_F(Coordinator, ThePinMadeWhileTheUserSelectsShowsTheCaptureAndNoneIsLeftBehind)
{
    // Escape: the pin made ahead goes with the overlay.
    coordinator.beginCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spareCaptureWindows(coordinator) == 1; }, 2000));
    // Escape on the overlay ends the capture without a selection.
    QTest::keyClick(coordinator.selectionController()->windows().at(0), Qt::Key_Escape);
    // Runs pending deleteLater calls now, so a panel scheduled for deletion is gone before the
    // spare windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(spareCaptureWindows(coordinator), 0);

    // A capture fills it in: placed over the selection with its pixels, its
    // pin head on the middle of the top edge; the overlay goes once the pin
    // is up.
    QSignalSpy completed(&coordinator, &CaptureCoordinator::captureCompleted);
    QList<QPointer<SelectionView>> overlay;
    ASSERT_NO_FATAL_FAILURE(selectOncePinIsMadeAhead(coordinator, QPoint(300, 100), QPoint(500, 220), &overlay));
    ASSERT_TRUE(received(completed));
    ASSERT_EQ(coordinator.activePanels().size(), 1);
    EXPECT_EQ(spareCaptureWindows(coordinator), 0);
    FloatingCapturePanel *panel = coordinator.activePanels().first();
    EXPECT_TRUE(panel->isVisible());
    // The dragged points (300, 100) to (500, 220) become the panel's geometry unchanged: 200 x 120
    // at (300, 100).
    EXPECT_EQ(panel->geometry(), QRect(300, 100, 200, 120));
    EXPECT_EQ(panel->capturedImage().convertToFormat(QImage::Format_RGB32), root.copy(300, 100, 200, 120));
    // Within one pixel, since centring an odd width on an even one cannot be exact.
    EXPECT_NEAR(panel->pin()->geometry().center().x(), panel->geometry().center().x(), 1);
    // A view counts as gone if it was deleted or is merely hidden.
    for (const QPointer<SelectionView> &view : overlay)
        EXPECT_TRUE(!view || !view->isVisible());
}

// A window manager that holds back every window it is asked to map until it
// is told to let them through, as a busy one does for some milliseconds. It
// does what windows ask for their places and sizes at once.
class HoldingWindowManager
{
public:
    // Opens a second X connection to the session's display, separate from the one the application
    // uses.
    HoldingWindowManager() : m_connection(xcb_connect(testXSession->display().toLocal8Bit().constData(), nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Substructure redirect on the root makes the server send map and configure requests of
        // top-level windows to this client instead of carrying them out. Only one client can hold
        // it at a time.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, root, XCB_CW_EVENT_MASK, &mask));
        // The request fails if another client already manages the screen; the test then stops at
        // isManaging(). Freeing a null error pointer does nothing.
        m_managing = !error;
        std::free(error);
        // The notifier fires when the X connection has data, so requests are handled from the Qt
        // event loop without a thread of its own.
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { handleRequests(); });
    }
    ~HoldingWindowManager()
    {
        // The notifier is destroyed before the connection closes, so it never watches a closed
        // descriptor.
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    bool isManaging() const { return m_managing; }
    size_t heldWindows() const { return m_held.size(); }

    // Maps the windows held so far and every later one at once.
    void letThrough()
    {
        // Cleared first, so map requests that arrive after this call are mapped straight away.
        m_holding = false;
        for (const xcb_window_t window : m_held)
            xcb_map_window(m_connection, window);
        m_held.clear();
        xcb_flush(m_connection);
    }

private:
    void handleRequests()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // The high bit of response_type marks an event sent by another client; masking it off
            // treats such events like the server's own.
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == XCB_MAP_REQUEST) {
                const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t *>(event)->window;
                // While holding, the window stays unmapped and is only recorded; nothing answers
                // its request until letThrough.
                if (m_holding)
                    m_held.push_back(window);
                else
                    xcb_map_window(m_connection, window);
            } else if (kind == XCB_CONFIGURE_REQUEST) {
                const auto *request = reinterpret_cast<xcb_configure_request_event_t *>(event);
                std::vector<uint32_t> values;
                const uint16_t mask = request->value_mask;
                // xcb_configure_window reads the values in the order of the mask bits, so these
                // checks must stay in the order x, y, width, height, border, sibling, stack mode.
                if (mask & XCB_CONFIG_WINDOW_X)
                    values.push_back(uint32_t(request->x));
                if (mask & XCB_CONFIG_WINDOW_Y)
                    values.push_back(uint32_t(request->y));
                if (mask & XCB_CONFIG_WINDOW_WIDTH)
                    values.push_back(request->width);
                if (mask & XCB_CONFIG_WINDOW_HEIGHT)
                    values.push_back(request->height);
                if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
                    values.push_back(request->border_width);
                if (mask & XCB_CONFIG_WINDOW_SIBLING)
                    values.push_back(request->sibling);
                if (mask & XCB_CONFIG_WINDOW_STACK_MODE)
                    values.push_back(request->stack_mode);
                // Every configure request is granted as asked, so windows get their positions and
                // sizes without delay.
                xcb_configure_window(m_connection, request->window, mask, values.data());
            }
            // xcb_poll_for_event returns events allocated with malloc; each must be freed, handled
            // or not.
            std::free(event);
        }
        // Sends the map and configure calls queued by this round in one go.
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<xcb_window_t> m_held;
    bool m_managing = false;
    // Starts true, so every map request is held until letThrough.
    bool m_holding = true;
};

TEST_F(Coordinator, TheOverlayStaysUntilTheWindowManagerHasMappedThePicture)
{
    HoldingWindowManager manager;
    ASSERT_TRUE(manager.isManaging());
    QSignalSpy completed(&coordinator, &CaptureCoordinator::captureCompleted);
    QList<QPointer<SelectionView>> overlay;
    ASSERT_NO_FATAL_FAILURE(selectOncePinIsMadeAhead(coordinator, QPoint(300, 100), QPoint(500, 220), &overlay));
    ASSERT_EQ(coordinator.activePanels().size(), 1);
    FloatingCapturePanel *panel = coordinator.activePanels().first();

    // The picture is painted but not on the screen: the overlay stays over
    // the desktop, and the edge and pin head wait for the picture.
    QTest::qWait(30);
    // One window, the pin panel, has asked to be mapped and is held.
    EXPECT_EQ(manager.heldWindows(), 1u);
    EXPECT_FALSE(panel->windowHandle()->isExposed());
    for (const QPointer<SelectionView> &view : overlay)
        EXPECT_TRUE(view && view->isVisible());
    EXPECT_FALSE(panel->edge()->isVisible());
    EXPECT_FALSE(panel->pin()->isVisible());

    // Maps the held panel; only after that does the coordinator complete the capture and take the
    // overlay down.
    manager.letThrough();
    ASSERT_TRUE(received(completed));
    EXPECT_TRUE(panel->windowHandle()->isExposed());
    for (const QPointer<SelectionView> &view : overlay)
        EXPECT_TRUE(!view || !view->isVisible());
    EXPECT_TRUE(panel->edge()->isVisible());
    EXPECT_TRUE(panel->pin()->isVisible());
}

TEST_F(Coordinator, TheShortcutHeldDownReadiesTheOverlaysReadButNotDuringACapture)
{
    // Readies one read before the overlay exists.
    coordinator.prepareToCapture();
    ASSERT_EQ(grabber->prepared().size(), 1);
    coordinator.beginCapture();
    ASSERT_TRUE(coordinator.selectionController());
    // The read the overlay starts asks for the same area that was readied, here the whole root
    // image.
    EXPECT_EQ(grabber->requests().last(), grabber->prepared().first());
    EXPECT_EQ(grabber->prepared().first(), root.rect());

    // Held again while the overlay is up: nothing to ready.
    coordinator.prepareToCapture();
    // The second prepareToCapture, made while the overlay is up, adds nothing to the prepared
    // list.
    EXPECT_EQ(grabber->prepared().size(), 1);
}

TEST_F(Coordinator, AFailedGrabSetsTheErrorAndLeavesEverythingElseAlone)
{
    // Every read from the grabber now fails, so the capture has no pixels.
    grabber->failing = true;
    QSignalSpy failed(&coordinator, &CaptureCoordinator::captureFailed);
    // From (10, 10) to (330, 210): a 320 x 200 selection, the size the failure log line names.
    select(QPoint(10, 10), QPoint(330, 210));
    ASSERT_FALSE(coordinator.isCapturing());
    ASSERT_TRUE(received(failed));
    EXPECT_EQ(coordinator.lastError(), std::optional<QString>(QStringLiteral("Capture failed.")));
    EXPECT_TRUE(recentActivity(1).endsWith(QStringLiteral("capture failed, 320x200")));
    EXPECT_TRUE(coordinator.activePanels().isEmpty());
    EXPECT_TRUE(sound->played.isEmpty());
    // The clipboard was cleared in SetUp, so any image/png here would have come from this capture.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    EXPECT_TRUE(library.captures().isEmpty());

    // The next capture clears the error; Escape ends it with nothing else.
    QSignalSpy began(&coordinator, &CaptureCoordinator::captureBegan);
    coordinator.beginCapture();
    // Starting a capture clears the previous error at once.
    EXPECT_FALSE(coordinator.lastError());
    EXPECT_TRUE(coordinator.isCapturing());
    coordinator.beginCapture(); // ignored while the overlay is up
    EXPECT_EQ(began.size(), 1);
    QTest::keyClick(coordinator.selectionController()->windows().at(0), Qt::Key_Escape);
    EXPECT_FALSE(coordinator.isCapturing());
    EXPECT_FALSE(coordinator.selectionController());
    EXPECT_FALSE(coordinator.lastError());
    EXPECT_TRUE(coordinator.activePanels().isEmpty());
}

TEST_F(Coordinator, ReadsAgainOnlyOnceTheOverlayIsGoneWhenItHadNoPicture)
{
    // The overlay's read fails, the next one works: that one must not see any
    // overlay window on the screen.
    grabber->failuresLeft = 1;
    // Set by the hook below if any overlay window is visible during a read.
    bool overlayShownAtRead = false;
    QList<QPointer<SelectionView>> overlays;
    // Runs before each read. The overlay list is still empty during the first read, made by
    // beginCapture, so only later reads can set the flag.
    grabber->beforeRead = [&] {
        for (const QPointer<SelectionView> &view : std::as_const(overlays))
            overlayShownAtRead = overlayShownAtRead || (view && view->isVisible());
    };
    QSignalSpy completed(&coordinator, &CaptureCoordinator::captureCompleted);
    // Counted before the capture, so only this capture's reads are compared.
    const qsizetype readsBefore = grabber->requests().size();
    coordinator.beginCapture();
    for (SelectionView *view : coordinator.selectionController()->windows())
        overlays.append(view);
    // The overlay's own read failed, so it shows no still picture of the screens.
    EXPECT_FALSE(coordinator.selectionController()->frozenScreens());
    SelectionView *view = coordinator.selectionController()->windows().at(0);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 250));
    ASSERT_TRUE(received(completed));
    EXPECT_FALSE(overlayShownAtRead);
    // Two reads: the overlay's failed one and the one made after the drag, once the overlay was
    // hidden.
    EXPECT_EQ(grabber->requests().size() - readsBefore, 2);
    ASSERT_EQ(coordinator.activePanels().size(), 1);
    EXPECT_EQ(coordinator.activePanels().first()->capturedImage().convertToFormat(QImage::Format_RGB32),
              root.copy(100, 200, 100, 50));
}

TEST_F(Coordinator, ADragAcrossTwoMonitorsOfOneScaleCapturesTheWholeRectangle)
{
    QSignalSpy completed(&coordinator, &CaptureCoordinator::captureCompleted);
    // 800 x 600 points from the left monitor far into the right one.
    select(QPoint(1000, 100), QPoint(1800, 700));
    ASSERT_TRUE(received(completed));
    ASSERT_EQ(coordinator.activePanels().size(), 1);
    // The desktop rectangle keeps the whole 800 x 600; with the bottom at 700 it starts at
    // primaryHeight() - 700.
    EXPECT_EQ(coordinator.activePanels().first()->captureItem().desktopRect(),
              QRectF(1000, primaryHeight() - 700, 800, 600));
    EXPECT_EQ(coordinator.activePanels().first()->capturedImage().convertToFormat(QImage::Format_RGB32),
              root.copy(1000, 100, 800, 600));
}

TEST_F(Coordinator, PlaysTheShutterUnlessTurnedOff)
{
    // Each case sets or removes the stored setting, then plays the shutter; only a stored boolean
    // false is expected to silence it.
    const struct
    {
        const char *name;
        std::optional<QJsonValue> stored;
        bool plays;
    } cases[] = {
        {"absent", std::nullopt, true},
        {"true", QJsonValue(true), true},
        {"false", QJsonValue(false), false},
        {"text is not a boolean", QJsonValue(QStringLiteral("NO")), true},
    };
    // The recorded sounds are cleared per case, so each count belongs to one call only.
    for (const auto &c : cases) {
        sound->played.clear();
        if (c.stored)
            defaults.setValue(QStringLiteral("shutterSoundEnabled"), *c.stored);
        else
            defaults.remove(QStringLiteral("shutterSoundEnabled"));
        coordinator.playShutterSound();
        // The case name is printed with a failure to show which case broke.
        EXPECT_EQ(sound->played.size(), c.plays ? 1 : 0) << c.name;
    }
}

TEST_F(Coordinator, KeepsTrackOfPinnedPanels)
{
    const QImage image = root.copy(0, 0, 40, 30);
    CaptureItem first{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), 0, 0, 40, 30};
    CaptureItem second{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), 50, 50, 40, 30};
    // The first and third panels show the same item, so two panels share one id.
    coordinator.pinCapture(image, first, CaptureCoordinator::Toast::Shown);
    coordinator.pinCapture(image, second, CaptureCoordinator::Toast::Hidden);
    coordinator.pinCapture(image, first, CaptureCoordinator::Toast::Hidden);
    ASSERT_EQ(coordinator.activePanels().size(), 3);
    // Panels are listed in the order they were pinned.
    EXPECT_TRUE(coordinator.activePanels().at(1)->isVisible());

    QSignalSpy changed(&coordinator, &CaptureCoordinator::activePanelsChanged);
    // An id with no panel changes nothing, so no signal is sent.
    coordinator.unpinCapture(QUuid::createUuid());
    EXPECT_EQ(changed.size(), 0);

    // Unpinning hides every panel of that capture, not only the first.
    const QList<FloatingCapturePanel *> panels = coordinator.activePanels();
    // The list was copied first because activePanels() changes with this call.
    coordinator.unpinCapture(first.id);
    EXPECT_FALSE(panels.at(0)->isVisible());
    EXPECT_FALSE(panels.at(2)->isVisible());
    EXPECT_EQ(coordinator.activePanels(), QList<FloatingCapturePanel *>{panels.at(1)});

    // A panel that closes itself is forgotten.
    panels.at(1)->onClose();
    EXPECT_TRUE(coordinator.activePanels().isEmpty());

    // Three new panels, all showing the same item.
    for (int i = 0; i < 3; ++i)
        coordinator.pinCapture(image, first, CaptureCoordinator::Toast::Hidden);
    const QList<FloatingCapturePanel *> three = coordinator.activePanels();
    changed.clear();
    coordinator.closeAllPins();
    EXPECT_TRUE(coordinator.activePanels().isEmpty());
    // Closing several panels sends a single change notice, not one per panel.
    EXPECT_EQ(changed.size(), 1);
    for (FloatingCapturePanel *panel : three)
        EXPECT_FALSE(panel->isVisible());
}

TEST_F(Coordinator, PictureFilesDroppedOnAPinArePinnedLikeFilesAndStored)
{
    // A pinned panel gives the drop target; its own item does not matter here.
    coordinator.pinCapture(root.copy(0, 0, 40, 30),
                           CaptureItem{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), 0, 0, 40, 30},
                           CaptureCoordinator::Toast::Hidden);
    // The drag events go to the panel's content view.
    QWidget *target = coordinator.activePanels().first()->contentView();
    QTemporaryDir folder;
    const QImage picture = testPattern(QSize(64, 48), 2);
    const QString png = folder.filePath(QStringLiteral("dropped.png"));
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    ASSERT_TRUE(picture.save(png));
    QFile text(broken);
    // A file named like a PNG that holds text, so it cannot be read as a picture.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("no picture") > 0);
    text.close();

    QMimeData data;
    // The unreadable file comes first, so the readable one shows that a bad file does not stop the
    // ones after it.
    data.setUrls({QUrl::fromLocalFile(broken), QUrl::fromLocalFile(png)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QSignalSpy pinned(&coordinator, &CaptureCoordinator::imagePinned);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    // imagePinned fires for the readable picture.
    ASSERT_TRUE(received(pinned));

    // The picture that reads is pinned at its own size and stored; the other
    // is only logged.
    ASSERT_EQ(coordinator.activePanels().size(), 2);
    const FloatingCapturePanel *added = coordinator.activePanels().last();
    // The new panel has the picture's own size, 64 x 48.
    EXPECT_EQ(added->geometry().size(), picture.size());
    EXPECT_EQ(added->capturedImage().convertToFormat(QImage::Format_RGB32), picture);
    ASSERT_EQ(library.captures().size(), 1);
    EXPECT_EQ(library.captures().first().id, added->captureItem().id);
    EXPECT_TRUE(QFile::exists(CaptureStore::imageFile(added->captureItem().id, library.build())));
    EXPECT_TRUE(recentActivity(5).contains(QStringLiteral("image not pinned: ")));
    // A drag without files is refused.
    QMimeData words;
    words.setText(QStringLiteral("words"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &refused);
    // A drag carrying only text, no file URLs, is not accepted.
    EXPECT_FALSE(refused.isAccepted());
}

class CoordinatorWithoutLibraryFolder : public Coordinator
{
protected:
    // A fixed bundle name rather than a fresh one, so the folder path is known in advance and the
    // tests can put a file or a read-only folder there.
    CoordinatorWithoutLibraryFolder() : Coordinator(QStringLiteral("capture.coordinator.blocked")) {}

    // Takes a capture and checks that it is pinned and copied, that its note
    // and the log say it was not saved and why, and that it is not listed.
    void expectCopiedButNotSaved(const QString &reasonPart)
    {
        QSignalSpy completed(&coordinator, &CaptureCoordinator::captureCompleted);
        // From (10, 10) to (60, 40): 50 x 30, the size the log check expects.
        select(QPoint(10, 10), QPoint(60, 40));
        ASSERT_TRUE(received(completed));
        ASSERT_EQ(coordinator.activePanels().size(), 1);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        EXPECT_TRUE(data && data->hasFormat(QStringLiteral("image/png")));
        EXPECT_TRUE(library.captures().isEmpty());

        // The last note that is not fading out is the one checked, since an older note may still
        // be a child while it is dismissed.
        ClipboardToastPanel *note = nullptr;
        for (ClipboardToastPanel *child : coordinator.activePanels().first()->findChildren<ClipboardToastPanel *>())
            if (!child->isDismissing())
                note = child;
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text(), QStringLiteral("Copied · not saved"));
        EXPECT_EQ(note->accessibleName(), QStringLiteral("Copied · not saved"));
        EXPECT_TRUE(note->toolTip().contains(reasonPart)) << note->toolTip().toStdString();

        const QString log = recentActivity(2);
        EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("capture 50x30 in \\d+ ms")))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("capture not saved: ")) && log.contains(reasonPart))
            << log.toStdString();
        // Closed so that the next call in the same test starts with no panels, as its size check
        // of one requires.
        coordinator.closeAllPins();
    }

    QString capturesFolder() const
    {
        // The folder captures are written to, under the library's base folder.
        return CaptureStore::localBaseFolder(library.build()) + QStringLiteral("/Captures");
    }
};

TEST_F(CoordinatorWithoutLibraryFolder, ACaptureThatCannotBeStoredSaysSoAndIsNotListed)
{
    // A file where the library folder should be.
    QDir(capturesFolder()).removeRecursively();
    // A plain file in the folder's place makes creating the folder fail with "Not a directory".
    QFile blocker(capturesFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    expectCopiedButNotSaved(QStringLiteral("Not a directory"));
    QFile::remove(capturesFolder());

    // A folder the system refuses to write into (a read-only or unreadable
    // folder, which the file modes cannot show when the tests run as root).
    for (const int error : {EACCES, EROFS, ENOSPC}) {
        SCOPED_TRACE(error);
        // For every write, the hook returns this errno, so saving fails with the system's message
        // for it.
        AtomicFile::setWriteFaultForTesting([error](const QString &, qint64) { return error; });
        expectCopiedButNotSaved(QString::fromLocal8Bit(std::strerror(error)));
        // An empty hook turns the injected fault off before the next error is tried.
        AtomicFile::setWriteFaultForTesting({});
    }
    // No file, hidden or not, may be left in the folder after the failed writes.
    EXPECT_TRUE(QDir(capturesFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CoordinatorWithoutLibraryFolder, APinnedPictureThatCannotBeStoredSaysSoWithoutClaimingACopy)
{
    QDir(capturesFolder()).removeRecursively();
    // The same blocking file as in the previous test, so the save fails with "Not a directory".
    QFile blocker(capturesFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy pinned(&coordinator, &CaptureCoordinator::imagePinned);
    // Pins a 50 x 30 picture directly, without a screen capture.
    coordinator.pinImages({testPattern(QSize(50, 30), 1)});
    ASSERT_TRUE(received(pinned));
    // The blocker is removed only after the save has failed, so later tests find a free path.
    QFile::remove(capturesFolder());
    ASSERT_EQ(coordinator.activePanels().size(), 1);
    EXPECT_TRUE(library.captures().isEmpty());
    // Pinning a picture does not copy it, so the clipboard still holds nothing.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    const QList<ClipboardToastPanel *> notes =
        coordinator.activePanels().first()->findChildren<ClipboardToastPanel *>();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first()->text(), QStringLiteral("Not saved"));
    EXPECT_TRUE(notes.first()->toolTip().contains(QStringLiteral("Not a directory")));
    EXPECT_TRUE(recentActivity(2).contains(QStringLiteral("image not saved: ")));
}

// A real read-only library folder: mode 0555 for a normal user; root, whom
// modes do not stop, gets a read-only file system mounted there instead.
TEST_F(CoordinatorWithoutLibraryFolder, AReadOnlyLibraryFolderGivesTheNote)
{
    QDir().mkpath(capturesFolder());
    const QString folder = capturesFolder();
    // For root, file modes do not stop writes, so a read-only tmpfs mount gives the error instead.
    if (::geteuid() == 0) {
        // A non-zero exit status, such as when mounting is not allowed, skips the test instead of
        // failing it.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("ro,size=64k"), QStringLiteral("tacklet-test"), folder}) != 0)
            GTEST_SKIP() << "cannot mount a read-only file system here";
        expectCopiedButNotSaved(QStringLiteral("Read-only file system"));
        // A lazy unmount detaches the file system even if something still holds it open.
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
        return;
    }
    // 0555 keeps the folder readable and enterable but not writable for its owner. A failed check
    // inside the helper returns only from the helper, so the mode below is still restored.
    ASSERT_TRUE(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    expectCopiedButNotSaved(QStringLiteral("Permission denied"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// A screen reader that hands over its picture later (a desktop portal).
class SnapshotGrabber : public FakeScreenGrabber
{
public:
    using FakeScreenGrabber::FakeScreenGrabber;
    // Tells the coordinator that a picture must be asked for before the overlay can go up.
    bool needsSnapshot() const override { return true; }
    // Each call counts one request and leaves a started promise unresolved until answer() is
    // called.
    QFuture<bool> takeSnapshot() override
    {
        ++snapshots;
        // Held in a shared_ptr so the promise lives on after this call returns; the future stays
        // pending until it is answered.
        pending = std::make_shared<QPromise<bool>>();
        pending->start();
        return pending->future();
    }
    // Needs a pending promise from an earlier takeSnapshot; it sets the one result and finishes
    // it.
    void answer(bool taken)
    {
        pending->addResult(taken);
        pending->finish();
    }
    std::shared_ptr<QPromise<bool>> pending;
    int snapshots = 0;
};

TEST_F(Coordinator, AReaderThatNeedsASnapshotPutsTheOverlayUpOnlyWithIt)
{
    // Replaces the fixture's grabber with one that delays the picture.
    auto later = std::make_shared<SnapshotGrabber>(root);
    coordinator.setScreenGrabber(later);
    QSignalSpy failed(&coordinator, &CaptureCoordinator::captureFailed);
    QSignalSpy began(&coordinator, &CaptureCoordinator::captureBegan);

    // No picture: no overlay, and the capture fails as a failed read does.
    coordinator.beginCapture();
    EXPECT_TRUE(coordinator.isCapturing());
    // While the snapshot is pending there is a capture in progress but no overlay yet.
    EXPECT_FALSE(coordinator.selectionController());
    coordinator.beginCapture(); // ignored while the desktop is asked
    EXPECT_EQ(later->snapshots, 1);
    // A refused snapshot ends the capture as a failed read does.
    later->answer(false);
    ASSERT_TRUE(received(failed));
    EXPECT_FALSE(coordinator.isCapturing());
    EXPECT_FALSE(coordinator.selectionController());
    EXPECT_EQ(coordinator.lastError(), std::optional<QString>(QStringLiteral("Capture failed.")));
    // captureBegan is never sent when no picture came.
    EXPECT_TRUE(began.isEmpty());

    // With the picture the overlay goes up and the capture is cut from it.
    QSignalSpy completed(&coordinator, &CaptureCoordinator::captureCompleted);
    coordinator.beginCapture();
    // Answered true right after starting, so captureBegan follows once the event loop runs.
    later->answer(true);
    ASSERT_TRUE(received(began));
    ASSERT_TRUE(coordinator.selectionController());
    SelectionView *view = coordinator.selectionController()->windows().at(0);
    // From (40, 60) to (140, 110), a 100 x 50 selection cut from the snapshot picture.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 60));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(140, 110));
    ASSERT_TRUE(received(completed));
    ASSERT_EQ(coordinator.activePanels().size(), 1);
    EXPECT_EQ(coordinator.activePanels().first()->capturedImage().convertToFormat(QImage::Format_RGB32),
              root.copy(40, 60, 100, 50));
}

} // namespace
