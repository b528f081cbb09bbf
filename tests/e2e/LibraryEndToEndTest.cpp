// The library as a user reaches it: the real program under openbox with a
// tray host, the Captures window opened from the tray menu, and its cells
// pinned, dragged into another program and deleted with the real pointer.
#include "library/CaptureStore.h"
#include "platform/DesktopCoordinates.h"
#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

constexpr QRgb newestMark = qRgb(255, 0, 255);
constexpr QRgb olderMark = qRgb(0, 200, 0);
constexpr int primaryHeight = 800;

QString number(int value)
{
    return QString::number(value);
}

// A picture whose left half is one solid colour, so that its thumbnail can be
// found on the screen, and whose right half is noise, so that a pixel taken
// from the wrong place shows.
QImage markedImage(const QSize &size, QRgb mark, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = x < size.width() / 2 ? mark : 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

class LibraryEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XSession::Options options;
        options.windowManager = XSession::WindowManager::Openbox;
        options.trayHost = XSession::TrayHost::Trayer;
        session = std::make_unique<XSession>(options);
        QString error;
        ASSERT_TRUE(session->start(&error)) << error.toStdString();
        app = std::make_unique<TackletProcess>(*session);
        ASSERT_TRUE(app->markGuideSeen());
        ASSERT_TRUE(QDir().mkpath(capturesFolder()));
    }

    void TearDown() override
    {
        if (app)
            app->stop();
        if (target) {
            target->kill();
            target->waitForFinished(3000);
        }
    }

    QString capturesFolder() const { return app->applicationSupportFolder() + QStringLiteral("/Captures"); }

    // Stores a capture of the root-window rectangle (on the 1x monitor, where
    // points are pixels), as the program itself would have.
    CaptureItem store(const QRect &rootRect, const QString &isoDate, const QImage &image)
    {
        const QRectF desktop = DesktopCoordinates::flipped(QRectF(rootRect), primaryHeight);
        CaptureItem item{QUuid::createUuid(), QDateTime::fromString(isoDate, Qt::ISODate),
                         desktop.x(),         desktop.y(),
                         desktop.width(),     desktop.height()};
        const CaptureStore::SaveResult saved = CaptureStore::saveCaptureIn(capturesFolder(), image, item);
        EXPECT_TRUE(saved.succeeded()) << saved.error.toStdString();
        return item;
    }

    QStringList filesOf(const CaptureItem &item) const
    {
        QStringList present;
        for (const QString &name : {CaptureStore::recordFileName(item.id), CaptureStore::imageFileName(item.id),
                                    CaptureStore::thumbnailFileName(item.id)})
            if (QFileInfo::exists(capturesFolder() + u'/' + name))
                present << name;
        return present;
    }

    void xdotool(const QStringList &arguments) { ASSERT_EQ(session->xdotool(arguments).exitCode, 0); }

    // The main window's content area on the root window, while it is shown.
    std::optional<QRect> mainWindow() const
    {
        const XSession::Result found = session->xdotool({"search", "--onlyvisible", "--name", "^Tacklet$"});
        for (const QString &id : QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts)) {
            const QString text = QString::fromUtf8(session->run(QStringLiteral("xwininfo"), {"-id", id}).out);
            if (!text.contains(QStringLiteral("IsViewable")))
                continue;
            const auto field = [&](const char *label) {
                const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
                return line.match(text).captured(1).toInt();
            };
            const QRect content(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                                field("Height"));
            if (content.width() > 200)
                return content;
        }
        return std::nullopt;
    }

    // The middle of the solid-coloured part of a thumbnail inside the window.
    static std::optional<QPoint> findMark(const QImage &screen, const QRect &window, QRgb mark)
    {
        qint64 sumX = 0, sumY = 0, count = 0;
        const QRect area = window.intersected(screen.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if ((screen.pixel(x, y) & 0xffffff) == (mark & 0xffffff)) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
        if (count < 100)
            return std::nullopt;
        return QPoint(int(sumX / count), int(sumY / count));
    }

    // A real pointer drag in small steps, as Qt's drag tracking needs.
    void dragInSteps(const QPoint &from, const QPoint &to)
    {
        xdotool({"mousemove", number(from.x()), number(from.y())});
        xdotool({"mousedown", "1"});
        for (int i = 1; i <= 20; ++i) {
            const QPoint step = from + (to - from) * i / 20;
            xdotool({"mousemove", number(step.x()), number(step.y())});
            QThread::msleep(60);
        }
        xdotool({"mousemove", number(to.x() + 2), number(to.y())});
        QThread::msleep(100);
        xdotool({"mouseup", "1"});
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<TackletProcess> app;
    std::unique_ptr<QProcess> target;
};

TEST_F(LibraryEndToEnd, ShowAllCapturesThenPinDragOutAndDeleteTheNewestCapture)
{
    // Both captures lie on the left monitor, right of where the window opens
    // and below the path of the drag.
    const QRect newestRect(1060, 600, 200, 140);
    const QImage newestImage = markedImage(newestRect.size(), newestMark, 7);
    const CaptureItem older = store(QRect(1070, 100, 180, 120), QStringLiteral("2025-03-07T10:00:00Z"),
                                    markedImage({180, 120}, olderMark, 3));
    const CaptureItem newest = store(newestRect, QStringLiteral("2025-03-07T11:00:00Z"), newestImage);
    ASSERT_EQ(filesOf(newest).size(), 3);

    xdotool({"mousemove", "300", "300"});
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLog(QStringLiteral("app opened")));
    std::optional<QPoint> icon;
    ASSERT_TRUE(XSession::waitFor([&] { return (icon = session->trayIconCentre()).has_value(); }, 15000, 100))
        << "no tray icon";
    QTest::qWait(500);
    ASSERT_FALSE(mainWindow().has_value());

    // The tray menu: Capture, Recent, into its submenu, up to its last row,
    // "Show All Captures…".
    xdotool({"mousemove", number(icon->x()), number(icon->y()), "click", "1"});
    QTest::qWait(1000);
    for (const char *key : {"Down", "Down", "Right", "Up", "Return"}) {
        xdotool({"key", key});
        QTest::qWait(150);
    }
    std::optional<QRect> window;
    ASSERT_TRUE(XSession::waitFor([&] { return (window = mainWindow()).has_value(); }, 15000, 100))
        << "the main window did not open";

    // It opens on Captures: both thumbnails are drawn, the newest one first.
    std::optional<QPoint> newestCell;
    std::optional<QPoint> olderCell;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            window = mainWindow();
            const QImage screen = session->screenshot();
            if (!window || screen.isNull())
                return false;
            newestCell = findMark(screen, *window, newestMark);
            olderCell = findMark(screen, *window, olderMark);
            return newestCell && olderCell;
        },
        20000, 200))
        << "the thumbnails did not appear";
    EXPECT_TRUE(newestCell->x() < olderCell->x() || newestCell->y() < olderCell->y());

    // A click pins it again where it was taken, with its own pixels, and copies it.
    xdotool({"mousemove", number(newestCell->x()), number(newestCell->y()), "click", "1"});
    QImage copied;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            copied = QImage::fromData(session->clipboard(QStringLiteral("image/png")), "PNG");
            return !copied.isNull();
        },
        10000, 100))
        << "nothing was copied";
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), newestImage);

    // The pin head sits on the top edge's middle and the "Copied" note in the
    // centre: every other pixel is the capture's own.
    const QPoint centre = newestRect.center();
    const QList<QRect> covered{QRect(centre.x() - 40, newestRect.top() - 40, 80, 80),
                               QRect(centre.x() - 90, centre.y() - 24, 180, 48)};
    int differing = 0;
    int compared = 0;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            const QImage screen = session->screenshot();
            differing = 0;
            compared = 0;
            for (int y = 0; y < newestRect.height(); ++y)
                for (int x = 0; x < newestRect.width(); ++x) {
                    const QPoint root = newestRect.topLeft() + QPoint(x, y);
                    if (std::any_of(covered.cbegin(), covered.cend(), [&](const QRect &r) { return r.contains(root); }))
                        continue;
                    ++compared;
                    differing += (screen.pixel(root) & 0xffffff) != (newestImage.pixel(x, y) & 0xffffff);
                }
            return differing == 0;
        },
        10000, 250))
        << differing << " of " << compared << " pixels differ from the capture";
    EXPECT_GT(compared, newestRect.width() * newestRect.height() / 2);

    // Dragging the cell into another program hands it the PNG as a file.
    target = std::make_unique<QProcess>();
    target->setProcessEnvironment(session->environment());
    target->start(QStringLiteral(TACKLET_DROP_TARGET), {"1500", "150", "400", "300"});
    ASSERT_TRUE(target->waitForStarted(5000));
    QByteArray printed;
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            target->waitForReadyRead(50);
            printed += target->readAllStandardOutput();
            return printed.contains("READY");
        },
        15000));
    QTest::qWait(500);
    dragInSteps(*newestCell, QPoint(1700, 300));
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            target->waitForReadyRead(50);
            printed += target->readAllStandardOutput();
            return printed.contains("END");
        },
        15000))
        << printed.constData();
    const QList<QByteArray> lines = printed.split('\n');
    const auto uriLine =
        std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray &line) { return line.startsWith("URI "); });
    ASSERT_NE(uriLine, lines.cend()) << printed.constData();
    const QUrl uri = QUrl::fromEncoded(uriLine->mid(4));
    ASSERT_EQ(uri.scheme(), QStringLiteral("file")) << uriLine->constData();
    QImage dropped;
    ASSERT_TRUE(dropped.load(uri.toLocalFile(), "PNG")) << uri.toLocalFile().toStdString();
    EXPECT_EQ(dropped.convertToFormat(QImage::Format_RGB32), newestImage);

    // Right-click, Delete (the menu's last row): the three files go, the
    // other capture stays.
    xdotool({"mousemove", number(newestCell->x()), number(newestCell->y()), "click", "3"});
    QTest::qWait(800);
    xdotool({"key", "Up"});
    QTest::qWait(150);
    xdotool({"key", "Return"});
    EXPECT_TRUE(XSession::waitFor([&] { return filesOf(newest).isEmpty(); }, 10000, 100))
        << filesOf(newest).join(u' ').toStdString();
    EXPECT_EQ(filesOf(older).size(), 3);
    EXPECT_TRUE(app->isRunning());
}

} // namespace
