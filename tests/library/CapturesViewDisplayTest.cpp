// The Captures section on a real X server with real library files: clicks,
// menus and drags come from the real pointer (xdotool), the clipboard is read
// by another client (xclip) and drops land in a separate program.
#include "LibraryTestFolders.h"
#include "app/AppModel.h"
#include "capture/CaptureCoordinator.h"
#include "library/CaptureStore.h"
#include "library/CapturesView.h"
#include "library/LibraryGridModel.h"
#include "library/LibraryGridView.h"
#include "library/LibraryViewModel.h"
#include "library/ThumbnailCache.h"
#include "pins/ClipboardToastPanel.h"
#include "pins/DropMenu.h"
#include "pins/DropMenuView.h"
#include "pins/FloatingCapturePanel.h"
#include "pins/PinHeadView.h"
#include "platform/DesktopCoordinates.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// A seeded generator gives each capture a repeatable, distinct noise picture, so any single pixel
// on screen or on the clipboard can be checked against its source.
QImage noiseImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores one QRgb per pixel, so each scanline is written as an array; alpha
        // is forced to 0xff to keep the picture opaque.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// xdotool takes whole screen coordinates, so positions are rounded: 123.5 becomes 124.
QString number(double value)
{
    return QString::number(qRound(value));
}

// Runs xdotool from another thread, so that this thread's event loop keeps
// serving the X server (menus, drags and the clipboard need it), and waits.
void xdotool(const QList<QStringList> &commands, int stepDelayMs = 0)
{
    // The lambda copies the commands, so they stay valid while the thread runs; testXSession is
    // the shared X session that carries out each command.
    QFuture<void> done = QtConcurrent::run([commands, stepDelayMs] {
        for (const QStringList &command : commands) {
            testXSession->xdotool(command);
            if (stepDelayMs > 0)
                QThread::msleep(stepDelayMs);
        }
    });
    // Spins this thread's event loop for up to 30 s instead of blocking on the future; if the
    // commands hang, the wait just ends.
    QTest::qWaitFor([&] { return done.isFinished(); }, 30000);
    // A further 80 ms lets the application handle the events caused by the last command.
    QTest::qWait(80);
}

void clickAt(const QPointF &global, int button = 1)
{
    // X numbers the buttons 1 for left and 3 for right, so clickAt(p, 3) is a right click.
    xdotool({{QStringLiteral("mousemove"), number(global.x()), number(global.y())},
             {QStringLiteral("click"), QString::number(button)}});
}

QByteArray clipboardPng()
{
    // The clipboard is read from another thread so that this one can still answer the X selection
    // request; on a timeout an empty array comes back, which the PNG decoder then rejects.
    QFuture<QByteArray> answer = QtConcurrent::run([] { return testXSession->clipboard(); });
    QTest::qWaitFor([&] { return answer.isFinished(); }, 10000);
    return answer.isFinished() ? answer.result() : QByteArray();
}

class CapturesViewDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first call gives the path to wipe, and the second creates it again empty, so each
        // test starts with no stored captures.
        folder = CaptureStore::capturesFolder();
        QDir(folder).removeRecursively();
        folder = CaptureStore::capturesFolder();
        // Known text on the clipboard lets tests prove that an action copied nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void TearDown() override
    {
        // The drop menu and pins are closed while the model still exists; the view goes before the
        // model because it was built from *model, and posted deferred deletes are flushed so no
        // widget outlives the test.
        DropMenu::dismissCurrent();
        if (model)
            model->coordinator().closeAllPins();
        view.reset();
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }

    // A stored capture of the Qt rectangle, with all three files (or only
    // the record).
    enum class Files { All, RecordOnly };
    CaptureItem store(const QRect &qtRect, const QString &isoDate, quint32 seed, Files files = Files::All)
    {
        // The capture is placed from the Qt rectangle turned into desktop coordinates, and its
        // date is set here so the test controls the order in the grid.
        CaptureItem item = CaptureItem::taken(DesktopCoordinates::fromQt(QRectF(qtRect)));
        item.date = QDateTime::fromString(isoDate, Qt::ISODate);
        const QImage image = noiseImage(qtRect.width(), qtRect.height(), seed);
        // Keeps each source picture by id for the exact pixel checks against the screen, the
        // clipboard and dropped files.
        images.insert(item.id, image);
        // All writes the record with both pictures; RecordOnly writes only the JSON, as a capture
        // whose pictures have not arrived yet.
        if (files == Files::All)
            EXPECT_TRUE(CaptureStore::saveCaptureIn(folder, image, item).succeeded());
        else
            LibraryTestFolders::writeRecord(folder, item);
        return item;
    }

    void open(int expectedCount)
    {
        model = std::make_unique<AppModel>(defaults, permission);
        // The start-up read of the library replaces the list when it ends.
        QSignalSpy loaded(&model->library(), &LibraryViewModel::reloadFinished);
        ASSERT_TRUE(loaded.wait(10000));
        // The count is checked once the start-up read has finished, so the grid is built from the
        // full list.
        ASSERT_EQ(model->library().captures().size(), expectedCount);
        view = std::make_unique<CapturesView>(*model);
        // A fixed place and size keep the cell positions the same from run to run.
        view->setGeometry(60, 60, 820, 560);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 5000));
        // grid points into the view and is valid only until view is reset in TearDown.
        grid = view->grid();
    }

    // Waits for the rows' thumbnails to be drawn.
    bool waitForPictures(QList<int> rows)
    {
        // The rows are captured by reference, which holds because qWaitFor returns before this
        // function does.
        return QTest::qWaitFor(
            [&] { return std::all_of(rows.cbegin(), rows.cend(), [&](int row) { return grid->hasPicture(row); }); },
            10000);
    }

    QPointF cellCentre(int row) const
    {
        const LibraryGridView::CellGeometry cell = grid->cellGeometry(grid->gridModel()->index(row));
        // Cell rectangles are in viewport coordinates; adding the viewport origin mapped to global
        // coordinates gives the screen point that xdotool needs.
        return QPointF(grid->viewport()->mapToGlobal(QPoint(0, 0))) + cell.picture.center();
    }
    QPointF pinCentre(int row) const
    {
        const LibraryGridView::CellGeometry cell = grid->cellGeometry(grid->gridModel()->index(row));
        return QPointF(grid->viewport()->mapToGlobal(QPoint(0, 0))) + cell.pin.center();
    }

    bool filesExist(const CaptureItem &item) const
    {
        // True while any of the three files remains, so waiting for it to turn false waits until
        // all three are gone.
        return QFileInfo::exists(folder + u'/' + CaptureStore::recordFileName(item.id)) ||
               QFileInfo::exists(folder + u'/' + CaptureStore::imageFileName(item.id)) ||
               QFileInfo::exists(folder + u'/' + CaptureStore::thumbnailFileName(item.id));
    }

    QString folder;
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<CapturesView> view;
    LibraryGridView *grid = nullptr;
    QHash<QUuid, QImage> images;
};

TEST_F(CapturesViewDisplayTest, ClickOnTheNewestCellPinsItWhereItWasTakenAndCopiesIt)
{
    const CaptureItem older = store(QRect(1400, 200, 300, 180), QStringLiteral("2025-03-07T10:00:00Z"), 1);
    const CaptureItem newest = store(QRect(1500, 420, 257, 171), QStringLiteral("2025-03-07T11:00:00Z"), 2);
    open(2);
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("2 captures · on this computer"));
    EXPECT_FALSE(view->isShowingEmptyState());
    ASSERT_TRUE(waitForPictures({0, 1}));
    // Row 0 holds the newest capture, as the grid lists newest first.
    EXPECT_EQ(grid->gridModel()->item(0)->id, newest.id);

    clickAt(cellCentre(0));
    CaptureCoordinator &coordinator = model->coordinator();
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.activePanels().size() == 1; }, 5000));
    FloatingCapturePanel *panel = coordinator.activePanels().first();
    EXPECT_EQ(panel->captureItem().id, newest.id);
    const QRect frame = panel->geometry();
    // The panel reopens exactly at the rectangle the capture was taken from, at the picture's own
    // size.
    EXPECT_EQ(frame, QRect(1500, 420, 257, 171));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 5000));
    // Gives the panel time to paint before the screen is grabbed.
    QTest::qWait(300);

    // Exact pixels, apart from the pin head and the "Copied" note over them.
    const QImage screen = testXSession->screenshot();
    ASSERT_FALSE(screen.isNull());
    // The pin head and any visible "Copied" toast cover part of the picture, so their areas are
    // left out of the comparison.
    QList<QRect> covered{panel->pin()->geometry()};
    for (ClipboardToastPanel *toast : panel->findChildren<ClipboardToastPanel *>())
        if (toast->isVisible())
            covered << toast->geometry();
    const QImage &expected = images.value(newest.id);
    int differing = 0;
    int compared = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QPoint global = frame.topLeft() + QPoint(x, y);
            if (std::any_of(covered.cbegin(), covered.cend(), [&](const QRect &r) { return r.contains(global); }))
                continue;
            ++compared;
            differing += screen.pixel(global) != expected.pixel(x, y);
        }
    // At least half the frame must be compared, so the overlays cannot hide a wrong picture.
    EXPECT_GT(compared, frame.width() * frame.height() / 2);
    EXPECT_EQ(differing, 0);

    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(clipboardPng(), "png"));
    // Opening the capture also copied it: the clipboard PNG must match the source exactly.
    EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32), expected);
    Q_UNUSED(older);
}

TEST_F(CapturesViewDisplayTest, ARecordWhoseSizeDisagreesWithItsPictureIsPinnedAtThePictureSize)
{
    // The record claims 300 x 180 points for a 60 x 40 picture (another
    // program wrote it, or it was damaged on the way): the picture is shown
    // at its own size where the record places it, not stretched fivefold.
    CaptureItem item = CaptureItem::taken(DesktopCoordinates::fromQt(QRectF(1400, 200, 300, 180)));
    item.date = QDateTime::fromString(QStringLiteral("2025-03-07T10:00:00Z"), Qt::ISODate);
    const QImage image = noiseImage(60, 40, 11);
    ASSERT_TRUE(CaptureStore::saveCaptureIn(folder, image, item).succeeded());
    open(1);
    ASSERT_TRUE(waitForPictures({0}));

    clickAt(cellCentre(0));
    CaptureCoordinator &coordinator = model->coordinator();
    ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.activePanels().size() == 1; }, 5000));
    // The expected frame takes the record's origin with the picture's 60x40 size, turned back into
    // Qt coordinates.
    EXPECT_EQ(coordinator.activePanels().first()->geometry(),
              DesktopCoordinates::toQt(QRectF(item.originX, item.originY, 60, 40)).toRect());
}

TEST_F(CapturesViewDisplayTest, RightClickDeleteRemovesTheFilesAndTheCell)
{
    const CaptureItem kept = store(QRect(100, 100, 200, 150), QStringLiteral("2025-03-07T10:00:00Z"), 3);
    const CaptureItem doomed = store(QRect(300, 300, 220, 140), QStringLiteral("2025-03-07T12:00:00Z"), 4);
    open(2);
    ASSERT_TRUE(waitForPictures({0, 1}));

    // A right click on row 0, the newer capture, which is doomed.
    clickAt(cellCentre(0), 3);
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            menu = grid->findChild<QMenu *>(QStringLiteral("capture.context.menu"));
            return menu && menu->isVisible();
        },
        5000));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Separators show as "-"; this menu writes "Save..." with three dots.
    EXPECT_EQ(titles, QStringList({"Open", "Copy", "Save...", "-", "Delete"}));
    QAction *remove = menu->findChild<QAction *>(QStringLiteral("capture.context.Delete"));
    ASSERT_NE(remove, nullptr);
    // Delete from this menu removes at once, with no question, unlike the pin menu's "Delete…".
    clickAt(QPointF(menu->mapToGlobal(menu->actionGeometry(remove).center())));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !filesExist(doomed); }, 5000));
    EXPECT_EQ(grid->gridModel()->rowCount(), 1);
    EXPECT_EQ(grid->gridModel()->item(0)->id, kept.id);
    EXPECT_TRUE(filesExist(kept));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 capture · on this computer"));
    // Deleting must not pin the capture it removes.
    EXPECT_TRUE(model->coordinator().activePanels().isEmpty());
}

TEST_F(CapturesViewDisplayTest, RecordWithoutItsImagesShowsThePlaceholderAndIgnoresClicksDragsAndCopy)
{
    const CaptureItem complete = store(QRect(100, 100, 200, 150), QStringLiteral("2025-03-07T10:00:00Z"), 5);
    const CaptureItem arriving =
        store(QRect(400, 300, 200, 150), QStringLiteral("2025-03-07T12:00:00Z"), 6, Files::RecordOnly);
    open(2);
    // Row 1 is the complete, older capture; once its picture is drawn the loader has had its
    // chance to work.
    ASSERT_TRUE(waitForPictures({1}));
    EXPECT_EQ(grid->gridModel()->item(0)->id, arriving.id);
    // A further 300 ms gives row 0 time to show a picture if it wrongly found one.
    QTest::qWait(300);
    EXPECT_FALSE(grid->hasPicture(0));

    clickAt(cellCentre(0));
    const QPointF pin = pinCentre(0);
    // A click on the cell and then a drag from its pin, in 40 ms steps, are both expected to do
    // nothing for a record without pictures.
    xdotool({{QStringLiteral("mousemove"), number(pin.x()), number(pin.y())},
             {QStringLiteral("mousedown"), QStringLiteral("1")},
             {QStringLiteral("mousemove"), number(pin.x() + 30), number(pin.y() + 30)},
             {QStringLiteral("mousemove"), number(pin.x() + 80), number(pin.y() + 90)},
             {QStringLiteral("mouseup"), QStringLiteral("1")}},
            40);
    grid->copy(0);
    QTest::qWait(300);
    EXPECT_TRUE(model->coordinator().activePanels().isEmpty());
    EXPECT_EQ(DropMenu::current(), nullptr);
    // The clipboard still holds the text set in SetUp, so the copy did nothing.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    // Once its files arrive (from the sync tool), the cell shows the picture.
    ASSERT_TRUE(CaptureStore::saveCaptureIn(folder, images.value(arriving.id), arriving).succeeded());
    EXPECT_TRUE(waitForPictures({0}));
    Q_UNUSED(complete);
}

TEST_F(CapturesViewDisplayTest, PinClickOpensTheDropMenuAndPinDragCarriesTheCaptureOut)
{
    const CaptureItem item = store(QRect(200, 200, 240, 160), QStringLiteral("2025-03-07T10:00:00Z"), 7);
    open(1);
    ASSERT_TRUE(waitForPictures({0}));

    clickAt(pinCentre(0));
    ASSERT_TRUE(QTest::qWaitFor([] { return DropMenu::current() != nullptr; }, 5000));
    QStringList titles;
    for (const DropMenuItem &row : DropMenu::current()->view()->items())
        titles << row.title;
    // The pin menu spells its entries with a single ellipsis character and asks before deleting.
    EXPECT_EQ(titles, QStringList({"Open", "Copy", "Save…", "Delete…"}));
    EXPECT_TRUE(model->coordinator().activePanels().isEmpty());
    DropMenu::dismissCurrent();

    // Dragging the pin to (1600, 500) hangs the capture from the pointer by
    // the middle of its top edge.
    const QPointF pin = pinCentre(0);
    // The pointer goes down on the pin and moves in ten steps to (1600, 500) before the button is
    // released.
    QList<QStringList> steps{{QStringLiteral("mousemove"), number(pin.x()), number(pin.y())},
                             {QStringLiteral("mousedown"), QStringLiteral("1")}};
    for (int i = 1; i <= 10; ++i)
        steps << QStringList{QStringLiteral("mousemove"), number(pin.x() + (1600 - pin.x()) * i / 10),
                             number(pin.y() + (500 - pin.y()) * i / 10)};
    steps << QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
    xdotool(steps, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->coordinator().activePanels().size() == 1; }, 5000));
    FloatingCapturePanel *panel = model->coordinator().activePanels().first();
    EXPECT_EQ(panel->captureItem().id, item.id);
    // The panel hangs from the pointer by the middle of its top edge: x = 1600 - 240 / 2 = 1480,
    // and y = 500.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->geometry().topLeft() == QPoint(1480, 500); }, 3000))
        << panel->geometry().x() << "," << panel->geometry().y();
    EXPECT_EQ(panel->size(), QSize(240, 160));
    // Pinning by drag copies nothing to the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(CapturesViewDisplayTest, DraggingACellIntoAnotherProgramDeliversThePngAsAFile)
{
    const CaptureItem item = store(QRect(100, 100, 311, 177), QStringLiteral("2025-03-07T10:00:00Z"), 8);
    open(1);
    ASSERT_TRUE(waitForPictures({0}));

    QProcess target;
    target.setProcessEnvironment(testXSession->environment());
    // The drop target runs in the same X session and prints READY once it can take drops.
    target.start(QStringLiteral(TACKLET_DROP_TARGET), {"1500", "150", "400", "300"});
    ASSERT_TRUE(target.waitForStarted(5000));
    QByteArray printed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            printed += target.readAllStandardOutput();
            return printed.contains("READY");
        },
        15000));

    // Qt's drag follows real pointer motion: move in steps.
    const QPointF start = cellCentre(0);
    const QPointF end(1700, 300);
    QList<QStringList> steps{{QStringLiteral("mousemove"), number(start.x()), number(start.y())},
                             {QStringLiteral("mousedown"), QStringLiteral("1")}};
    for (int i = 1; i <= 20; ++i)
        steps << QStringList{QStringLiteral("mousemove"), number(start.x() + (end.x() - start.x()) * i / 20),
                             number(start.y() + (end.y() - start.y()) * i / 20)};
    // A last 2-pixel move makes sure the target sees the pointer at the end point before the
    // button is released.
    steps << QStringList{QStringLiteral("mousemove"), number(end.x() + 2), number(end.y())};
    steps << QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
    xdotool(steps, 60);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            printed += target.readAllStandardOutput();
            return printed.contains("END");
        },
        15000))
        << printed.constData();
    // The target is asked to stop first and killed only if it is still running after 3 s.
    target.terminate();
    if (!target.waitForFinished(3000))
        target.kill();

    const QList<QByteArray> lines = printed.split('\n');
    const auto uriLine =
        std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) { return line.startsWith("URI "); });
    ASSERT_NE(uriLine, lines.cend()) << printed.constData();
    // The line has the form "URI <encoded url>", and mid(4) drops the "URI " prefix.
    const QUrl uri = QUrl::fromEncoded(uriLine->mid(4));
    ASSERT_TRUE(uri.isLocalFile()) << uriLine->constData();
    const QString path = uri.toLocalFile();
    // The dropped file is named by LibraryGridRules::dragFileName from the capture date.
    EXPECT_EQ(QFileInfo(path).fileName(), LibraryGridRules::dragFileName(item.date));
    // The folder that holds the dragged file must not be readable by group or others.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QImage dropped;
    ASSERT_TRUE(dropped.load(path, "PNG"));
    EXPECT_EQ(dropped.convertToFormat(QImage::Format_RGB32), images.value(item.id));
    // The target must report a PNG line, and not the line "PNG 0".
    EXPECT_TRUE(printed.contains("PNG ") && !printed.contains("PNG 0\n")) << printed.constData();
    // Dragging out pins nothing.
    EXPECT_TRUE(model->coordinator().activePanels().isEmpty());
}

TEST_F(CapturesViewDisplayTest, EmptyLibraryOffersCaptureAndFollowsTheFirstCaptureIn)
{
    open(0);
    EXPECT_TRUE(view->isShowingEmptyState());
    EXPECT_TRUE(
        view->emptyDescriptionLabel()->text().startsWith(QStringLiteral("Press Ctrl+Shift+2, or click Capture")))
        << qPrintable(view->emptyDescriptionLabel()->text());
    EXPECT_EQ(view->captureButton()->accessibleName(), QStringLiteral("Capture"));

    const CaptureItem taken = store(QRect(100, 100, 200, 150), QStringLiteral("2025-03-07T10:00:00Z"), 9);
    // addCapture updates the view at once: the empty state and the count are checked with no wait,
    // and only the picture is waited for.
    model->library().addCapture(taken);
    EXPECT_FALSE(view->isShowingEmptyState());
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 capture · on this computer"));
    EXPECT_TRUE(waitForPictures({0}));
}

TEST_F(CapturesViewDisplayTest, PinMenuDeleteAsksFirstAndCancelKeepsTheCapture)
{
    const CaptureItem item = store(QRect(200, 200, 240, 160), QStringLiteral("2025-03-07T10:00:00Z"), 10);
    open(1);
    ASSERT_TRUE(waitForPictures({0}));
    const QList<DropMenuItem> items = grid->pinMenuItems(0);
    ASSERT_EQ(items.size(), 4);
    ASSERT_EQ(items[3].title, QStringLiteral("Delete…"));

    // The same question is answered twice: first cancel, which must keep everything, then confirm,
    // which deletes.
    for (const QString &answer : {QStringLiteral("capture.delete.cancel"), QStringLiteral("capture.delete.confirm")}) {
        // Runs the menu entry's action directly, without opening the pin menu.
        items[3].action();
        QMessageBox *question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                question = view->findChild<QMessageBox *>(QStringLiteral("capture.delete.confirmation"));
                return question && question->isVisible();
            },
            5000));
        EXPECT_EQ(question->text(), QStringLiteral("Delete this capture?"));
        EXPECT_EQ(question->informativeText(),
                  QStringLiteral("It's removed from Captures on all your computers. This can't be undone."));
        auto *button = question->findChild<QPushButton *>(answer);
        ASSERT_NE(button, nullptr);
        button->click();
        // Gives the answer time to take effect before the cancel case checks the row and the
        // files.
        QTest::qWait(100);
        if (answer.endsWith(QLatin1String("cancel"))) {
            EXPECT_EQ(grid->gridModel()->rowCount(), 1);
            EXPECT_TRUE(filesExist(item));
        }
    }
    // After confirm, the files are removed asynchronously, so the check waits for them to go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !filesExist(item); }, 5000));
    EXPECT_EQ(grid->gridModel()->rowCount(), 0);
    EXPECT_TRUE(view->isShowingEmptyState());
}

TEST_F(CapturesViewDisplayTest, NoFileIsDraggedWithoutAFolderOnlyThisUserCanReach)
{
    store(QRect(200, 200, 240, 160), QStringLiteral("2025-03-07T10:00:00Z"), 11);
    open(1);
    // The runtime folder is open to others and the temporary fallback is
    // taken by a file someone else could have planted.
    QTemporaryDir places;
    const QString runtime = places.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The runtime folder is made readable and searchable by others, so it does not count as
    // reachable by this user alone.
    QFile::setPermissions(runtime,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("TMPDIR", places.path().toLocal8Bit());
    // A file sits at "tacklet-<euid>" in TMPDIR, so the fallback path is already taken by
    // something this code did not create.
    LibraryTestFolders::writeFile(places.path() + QStringLiteral("/tacklet-") + QString::number(::geteuid()), "x");
    const bool dragged = grid->startFileDrag(0);
    // The environment is restored before the checks, so a failed check cannot leave the changed
    // paths for later tests.
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("TMPDIR", oldTemp);
    EXPECT_FALSE(dragged);
    // Refusing the drag must also leave nothing in the open runtime folder.
    EXPECT_FALSE(QFileInfo::exists(runtime + QStringLiteral("/tacklet-drag")));
}

} // namespace
