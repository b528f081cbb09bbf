// The screen cast path of Wayland sessions: its frame rules without a
// display, and its portal session against a fake portal with a fake frame
// reader (PipeWire itself is read in PipeWireFrameReaderTest).
#include "platform/InMemoryUserDefaults.h"
#include "platform/PortalScreenCastGrabber.h"
#include "platform/PortalScreenRecordingPermission.h"
#include "platform/ScreenCastFrames.h"
#include "support/AwaitFuture.h"
#include "support/FakePortal.h"
#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using ScreenCastFrames::PixelLayout;

// The seed shifts red and blue, so pictures made with different seeds compare unequal.
QImage pattern(QSize size, int seed = 0)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x + seed) % 256, (y * 3) % 256, (x * 7 + y * 5 + seed) % 256));
    return image;
}

// The picture as a stream's memory holds it: rows of stride bytes in the
// layout's byte order, padding and the fourth byte filled with noise.
QByteArray frameBytes(const QImage &picture, PixelLayout layout, int stride)
{
    // Every byte starts as filler, so row padding past width*4 keeps it, and a reader that copied
    // padding into the picture would fail the comparison.
    QByteArray bytes(qsizetype(stride) * picture.height(), char(0x5a));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // Pixel (x,y) starts at byte y*stride + x*4; with a stride of 64, pixel (2,1) starts
            // at byte 72.
            char *at = bytes.data() + qsizetype(stride) * y + x * 4;
            // Only the first and third bytes depend on the layout. The x and A variants are
            // written alike, so only the reader's handling of the fourth byte differs.
            const bool redFirst = layout == PixelLayout::RGBx || layout == PixelLayout::RGBA;
            at[0] = char(redFirst ? qRed(pixel) : qBlue(pixel));
            at[1] = char(qGreen(pixel));
            at[2] = char(redFirst ? qBlue(pixel) : qRed(pixel));
            at[3] = char(0x13);
        }
    }
    return bytes;
}

TEST(ScreenCastFrames, ReadsEveryLayoutAndStrideAndRefusesFramesThatDoNotFit)
{
    const QImage picture = pattern(QSize(13, 7));
    // Each layout is read at a tight stride of 52 bytes and at a stride of 64, which pads every
    // row by 12 bytes.
    for (const PixelLayout layout : {PixelLayout::BGRx, PixelLayout::RGBx, PixelLayout::BGRA, PixelLayout::RGBA}) {
        for (const int stride : {13 * 4, 13 * 4 + 12}) {
            const QByteArray bytes = frameBytes(picture, layout, stride);
            const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
            const QImage read = ScreenCastFrames::toImage(data, bytes.size(), picture.size(), stride, layout);
            EXPECT_EQ(read, picture) << int(layout) << " stride " << stride;
            EXPECT_EQ(read.pixel(0, 0) >> 24, 0xffu) << "screens are opaque, whatever the fourth byte says";
        }
    }
    const QByteArray bytes = frameBytes(picture, PixelLayout::BGRx, 13 * 4);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // One byte short leaves the seventh row past the data, and a stride of 48 is below the 52
    // bytes a 13-pixel row needs. Null data is refused as well.
    EXPECT_TRUE(ScreenCastFrames::toImage(data, bytes.size() - 1, picture.size(), 13 * 4, PixelLayout::BGRx).isNull())
        << "the last row runs past the data";
    EXPECT_TRUE(ScreenCastFrames::toImage(data, bytes.size(), picture.size(), 12 * 4, PixelLayout::BGRx).isNull())
        << "a stride shorter than a row";
    EXPECT_TRUE(ScreenCastFrames::toImage(nullptr, 0, picture.size(), 13 * 4, PixelLayout::BGRx).isNull());
}

TEST(ScreenCastFrames, LaysMonitorsOutAsTheCompositorPlacesThem)
{
    const QImage left = pattern(QSize(40, 30), 1);
    const QImage right = pattern(QSize(20, 20), 2);
    // Side by side, the right one shorter: the corner below it stays black.
    const std::optional<QImage> desktop =
        ScreenCastFrames::compose({{right, QPoint(40, 0), QSize(20, 20)}, {left, QPoint(0, 0), QSize(40, 30)}});
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->size(), QSize(60, 30));
    EXPECT_EQ(desktop->copy(0, 0, 40, 30), left);
    EXPECT_EQ(desktop->copy(40, 0, 20, 20), right);
    EXPECT_EQ(desktop->pixel(50, 25), qRgb(0, 0, 0));

    // A monitor at scale 2 hands over twice its place: the desktop keeps its
    // pixels and the other monitor is enlarged to match.
    const QImage sharp = pattern(QSize(80, 60), 3);
    // sharp is 80x60 for a 40x30 place, a factor of 2, so every place doubles. The desktop becomes
    // 160x60, with sharp copied unchanged at x 80.
    const std::optional<QImage> mixed =
        ScreenCastFrames::compose({{left, QPoint(0, 0), QSize(40, 30)}, {sharp, QPoint(40, 0), QSize(40, 30)}});
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->size(), QSize(160, 60));
    EXPECT_EQ(mixed->copy(80, 0, 80, 60), sharp);

    // A single monitor without a place is the desktop as it is; an empty
    // frame is no desktop.
    EXPECT_EQ(ScreenCastFrames::compose({{left, QPoint(), QSize()}}), std::optional<QImage>(left));
    EXPECT_FALSE(ScreenCastFrames::compose({{QImage(), QPoint(), QSize(4, 4)}}));
    EXPECT_FALSE(ScreenCastFrames::compose({}));
}

TEST(ScreenCastFrames, TellsWhetherTheCastCoversTheRootWindow)
{
    // The first size must be the root size times one factor on both axes. 2560/1707 and 1440/960
    // are both about 1.5 and pass, while 1280x800 over a 2560x800 root covers only half.
    EXPECT_TRUE(ScreenCastFrames::coversRoot(QSize(1280, 800), QSize(1280, 800)));
    EXPECT_TRUE(ScreenCastFrames::coversRoot(QSize(2560, 1600), QSize(1280, 800))) << "a scaled output";
    EXPECT_TRUE(ScreenCastFrames::coversRoot(QSize(2560, 1440), QSize(1707, 960))) << "fractional scaling rounds";
    EXPECT_FALSE(ScreenCastFrames::coversRoot(QSize(1280, 800), QSize(2560, 800))) << "one of two monitors";
    EXPECT_FALSE(ScreenCastFrames::coversRoot(QSize(), QSize(1280, 800)));
}

// Frames handed in by the test; the descriptor is checked and closed.
class FakeFrameReader : public ScreenCastFrameReader
{
public:
    // This state is shared by the test and every reader the grabber creates. The test can change
    // frames or state after a reader exists, and can count how many readers were made.
    struct Shared
    {
        QList<QImage> frames;
        State state = State::Waiting;
        std::function<void()> changed;
        QList<quint32> nodes;
        bool gotDescriptor = false;
        int readers = 0;
    };

    explicit FakeFrameReader(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) { ++m_shared->readers; }

    // Closing a valid descriptor here keeps the dup made for every session from leaking; the
    // change callback is kept but never called.
    bool start(int fd, const QList<quint32> &nodes, std::function<void()> changed) override
    {
        m_shared->gotDescriptor = fd >= 0;
        if (fd >= 0)
            ::close(fd);
        m_shared->nodes = nodes;
        m_shared->changed = std::move(changed);
        return true;
    }
    State state() const override { return m_shared->state; }
    // Frames are offered only in the Ready state; Waiting and Failed both yield nullopt.
    std::optional<QList<QImage>> latestFrames() override
    {
        if (m_shared->state != State::Ready)
            return std::nullopt;
        return m_shared->frames;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

class PortalScreenCastTest : public ::testing::Test
{
protected:
    // The portal offers one stream, node 41, covering the whole 64x48 desktop, plus a screenshot
    // unlike the cast's frame, so each capture's source shows in its pixels. The PipeWire remote
    // is a dup of stdin, which only needs to be a valid descriptor.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(bus.start(&error)) << error.toStdString();
        portal = std::make_unique<FakePortal>(bus.address());
        ASSERT_TRUE(portal->start());
        portal->offersScreenCast = true;
        portal->castStreams = {{41, QPoint(0, 0), desktop.size()}};
        portal->pipeWireRemote = [] { return ::dup(STDIN_FILENO); };
        portal->screenshotUri = QUrl::fromLocalFile(screenshotFile()).toString();
        clientName = QStringLiteral("client-") + QUuid::createUuid().toString(QUuid::Id128);
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), clientName));
        ASSERT_TRUE(client->isConnected());
        frames->frames = {desktop};
        frames->state = ScreenCastFrameReader::State::Ready;
    }

    void TearDown() override
    {
        // The grabber goes first so its session and reader are released while the client and
        // portal still exist.
        grabber.reset();
        QCoreApplication::processEvents();
        client.reset();
        QDBusConnection::disconnectFromBus(clientName);
        portal.reset();
    }

    QString screenshotFile()
    {
        const QString path = files.path() + QStringLiteral("/shot.png");
        screenshot.save(path, "PNG");
        return path;
    }

    std::shared_ptr<PortalScreenCastGrabber> makeGrabber()
    {
        // What PortalScreenCast::offer reads from this portal (read for real
        // below, where the portal answers from a thread of its own).
        const PortalScreenCast::Offer offer =
            portal->offersScreenCast ? PortalScreenCast::Offer{4, 1, 3} : PortalScreenCast::Offer{};
        // Every reader shares the fixture's frames object, so its readers count equals the number
        // of casts that reached a reader.
        auto made = std::make_shared<PortalScreenCastGrabber>(
            offer, &defaults, QStringLiteral("castToken"),
            [shared = frames] { return std::make_unique<FakeFrameReader>(shared); }, *client);
        made->setRootPixels(desktop.size());
        made->setReport([this](const QString &line) { reports << line; });
        return made;
    }

    // A snapshot that fails or gives no result counts as false.
    bool snapshot() { return awaitFuture(grabber->takeSnapshot()).value_or(false); }

    PrivateBus bus;
    std::unique_ptr<FakePortal> portal;
    QString clientName;
    std::unique_ptr<QDBusConnection> client;
    QTemporaryDir files;
    InMemoryUserDefaults defaults;
    std::shared_ptr<FakeFrameReader::Shared> frames = std::make_shared<FakeFrameReader::Shared>();
    const QImage desktop = pattern(QSize(64, 48), 4);
    const QImage screenshot = pattern(QSize(64, 48), 9);
    // If a test leaves the grabber set, member order still destroys it before the client; TearDown
    // also resets it explicitly.
    std::shared_ptr<PortalScreenCastGrabber> grabber;
    QStringList reports;
};

TEST_F(PortalScreenCastTest, OneSessionServesEveryCaptureAndItsGrantIsRemembered)
{
    grabber = makeGrabber();
    ASSERT_TRUE(snapshot());
    EXPECT_EQ(grabber->lastSource(), PortalScreenCastGrabber::Source::ScreenCast);
    EXPECT_EQ(grabber->grab(QRect(10, 5, 20, 10)), desktop.copy(10, 5, 20, 10));
    EXPECT_TRUE(frames->gotDescriptor);
    EXPECT_EQ(frames->nodes, QList<quint32>{41});
    // There is exactly one SelectSources call. cursor_mode 1 keeps the cursor out, multiple lets
    // several monitors be picked, and no restore_token is sent since none is stored yet.
    ASSERT_EQ(portal->selectSourcesOptions.size(), 1);
    const QVariantMap asked = portal->selectSourcesOptions.constFirst();
    EXPECT_EQ(asked.value(QStringLiteral("types")).toUInt(), 1u);
    EXPECT_TRUE(asked.value(QStringLiteral("multiple")).toBool());
    EXPECT_EQ(asked.value(QStringLiteral("cursor_mode")).toUInt(), 1u) << "no cursor in captures";
    EXPECT_EQ(asked.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    EXPECT_FALSE(asked.contains(QStringLiteral("restore_token")));
    // The portal's new token is stored under the key given to the grabber, and never appears in a
    // report line.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("castToken")), QStringLiteral("restore-1"));
    EXPECT_FALSE(reports.join(u'\n').contains(QStringLiteral("restore-1"))) << "the token is never reported";

    // The next capture reads the newest frame of the same session.
    frames->frames = {screenshot};
    ASSERT_TRUE(snapshot());
    EXPECT_EQ(grabber->grab(QRect(0, 0, 64, 48)), screenshot);
    EXPECT_EQ(portal->castStartCalls, 1);
    EXPECT_TRUE(portal->screenshotInteractive.isEmpty()) << "no screenshot taken";

    // The next launch hands the token back and keeps the new one.
    grabber.reset();
    grabber = makeGrabber();
    EXPECT_TRUE(grabber->holdsStoredGrant());
    ASSERT_TRUE(snapshot());
    ASSERT_EQ(portal->selectSourcesOptions.size(), 2);
    EXPECT_EQ(portal->selectSourcesOptions.constLast().value(QStringLiteral("restore_token")).toString(),
              QStringLiteral("restore-1"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("castToken")), QStringLiteral("restore-2"));
}

TEST_F(PortalScreenCastTest, ASessionTheDesktopClosesIsOpenedAgainAtTheNextCapture)
{
    grabber = makeGrabber();
    ASSERT_TRUE(snapshot());
    // The closing is reported through setReport. The next snapshot then starts a second cast with
    // a second reader.
    portal->closeScreenCast();
    ASSERT_TRUE(XSession::waitFor([&] { return reports.join(u'\n').contains(QStringLiteral("closed")); }, 5000));
    ASSERT_TRUE(snapshot());
    EXPECT_EQ(grabber->lastSource(), PortalScreenCastGrabber::Source::ScreenCast);
    EXPECT_EQ(portal->castStartCalls, 2);
    EXPECT_EQ(frames->readers, 2);
}

TEST_F(PortalScreenCastTest, EveryWayTheCastFailsStillGivesTheCaptureItsPicture)
{
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        // Whether later captures read the same session again.
        bool castAgain;
    } cases[] = {
        {"the user refuses", [this] { portal->screenCastResponse = 1; }, false},
        {"no PipeWire connection", [this] { portal->pipeWireRemote = nullptr; }, false},
        {"PipeWire fails", [this] { frames->state = ScreenCastFrameReader::State::Failed; }, false},
        {"the cast shows one of two monitors",
         [this] {
             // A 32x48 stream for a 64x48 root does not cover the root, so the capture falls back
             // to the screenshot.
             portal->castStreams = {{41, QPoint(0, 0), QSize(32, 48)}};
             frames->frames = {pattern(QSize(32, 48))};
         },
         false},
        {"the frame cannot be read yet", [this] { frames->frames = {QImage()}; }, true},
        // A desktop that sends frames only on change, its screen still.
        {"no frame arrives in time", [this] { frames->state = ScreenCastFrameReader::State::Waiting; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new bus, portal and client connection. The defaults object is a
        // member SetUp does not replace, so it carries over between cases.
        TearDown();
        SetUp();
        c.arrange();
        grabber = makeGrabber();
        // Every failure still yields a picture through the screenshot portal, whose image differs
        // from the cast's frame.
        ASSERT_TRUE(snapshot());
        EXPECT_EQ(grabber->lastSource(), PortalScreenCastGrabber::Source::Screenshot);
        EXPECT_EQ(grabber->grab(QRect(0, 0, 64, 48)), screenshot);

        // A refusal or a broken cast is not asked for again at every capture.
        const int starts = portal->castStartCalls;
        // With frames made good again, only the two cases that leave the session open read the
        // cast next time. No case starts another cast.
        frames->frames = {desktop};
        frames->state = ScreenCastFrameReader::State::Ready;
        ASSERT_TRUE(snapshot());
        EXPECT_EQ(grabber->lastSource(), c.castAgain ? PortalScreenCastGrabber::Source::ScreenCast
                                                     : PortalScreenCastGrabber::Source::Screenshot);
        EXPECT_EQ(portal->castStartCalls, starts);
    }
}

TEST_F(PortalScreenCastTest, APortalWithoutCastsUsesScreenshotsAndAStoredTokenCountsAsAGrant)
{
    portal->offersScreenCast = false;
    grabber = makeGrabber();
    // The token is stored after the grabber is made, yet holdsStoredGrant stays false because this
    // portal offers no casts.
    defaults.setValue(QStringLiteral("castToken"), QStringLiteral("restore-7"));
    EXPECT_FALSE(grabber->holdsStoredGrant());
    ASSERT_TRUE(snapshot());
    EXPECT_EQ(grabber->lastSource(), PortalScreenCastGrabber::Source::Screenshot);
    EXPECT_EQ(portal->castStartCalls, 0);

    // Launch-time reads block on the bus: the portal answers from a thread
    // of its own from here on.
    portal->offersScreenCast = true;
    QThread portalThread;
    portal->moveToThread(&portalThread);
    portalThread.start();
    const auto stopPortal = qScopeGuard([&] {
        portalThread.quit();
        portalThread.wait();
    });
    // This queries the portal over the bus with a 5000 ms limit. Version 4, monitor casting and
    // remembered grants agree with the offer makeGrabber builds when casts are offered.
    const PortalScreenCast::Offer offer = PortalScreenCast::offer(*client, 5000);
    EXPECT_EQ(offer.version, 4u);
    EXPECT_TRUE(offer.castsMonitors());
    EXPECT_TRUE(offer.remembersGrants());

    grabber = makeGrabber();
    // The permission store holds nothing: only the token says yes.
    PortalScreenRecordingPermission permission(grabber, *client);
    EXPECT_TRUE(permission.preflight());
    defaults.remove(QStringLiteral("castToken"));
    EXPECT_FALSE(permission.preflight());
}

} // namespace
