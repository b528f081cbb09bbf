// The rating form in a real window on Xvfb, driven through the X server with
// xdotool like a user would: the pointer over the stars, a click, typing, and
// Return, with the rating received by a server on 127.0.0.1.
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "stats/LocalHttpServer.h"
#include "support/RateView.h"
#include "support/XvfbSession.h"

#include <QAbstractButton>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class RateFormOnDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setResponse("/api/rating", {200, "", "application/json"});
        view.setSending({server.url("/api/rating"), &network, 5000ms, "1.2.0", "202612010000", "Debian 12"});
        view.move(200, 150);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QTest::qWait(200);
    }

    QPoint centreOf(int star) const
    {
        const auto *button = view.findChild<QAbstractButton *>(QStringLiteral("rateView.star%1").arg(star));
        return button ? button->mapToGlobal(button->rect().center()) : QPoint();
    }

    void pointerTo(const QPoint &point)
    {
        testXSession->xdotool({"mousemove", QString::number(point.x()), QString::number(point.y())});
        QTest::qWait(150);
    }

    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
    {
        return XSession::waitFor(condition, timeoutMs, 20);
    }

    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    AppModel model{defaults, permission};
    QNetworkAccessManager network;
    LocalHttpServer server;
    RateView view{model};
};

TEST_F(RateFormOnDisplay, PointerKeyboardAndTheRatingOnTheWire)
{
    pointerTo(centreOf(2));
    testXSession->xdotool({"click", "1"});
    ASSERT_TRUE(waitUntil([&] { return view.stars() == 2; }));

    // Hovering a higher star lights the stars up to it; moving away from the
    // row shows the choice again.
    pointerTo(centreOf(4));
    EXPECT_TRUE(waitUntil([&] { return view.filledStars() == 4; }));
    pointerTo(view.mapToGlobal(QPoint(view.width() / 2, view.height() - 5)));
    EXPECT_TRUE(waitUntil([&] { return view.filledStars() == 2; }));

    // Click the fifth star, type a comment with surrounding blanks, go back to
    // the stars and press Return.
    pointerTo(centreOf(5));
    testXSession->xdotool({"click", "1"});
    ASSERT_TRUE(waitUntil([&] { return view.stars() == 5; }));
    testXSession->xdotool({"key", "Tab"});
    testXSession->xdotool({"type", "--delay", "20", "  Keeps my notes in sight  "});
    testXSession->xdotool({"key", "shift+Tab"});
    QTest::qWait(150);
    testXSession->xdotool({"key", "Return"});

    ASSERT_TRUE(waitUntil([&] { return view.isSent(); })) << view.errorText().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().body, R"({"build":"202612010000","comment":"Keeps my notes in sight",)"
                                              R"("macos":"Debian 12","stars":5,"version":"1.2.0"})");
    EXPECT_EQ(model.prefs().ratedVersion(), "1.2.0");
}

} // namespace
