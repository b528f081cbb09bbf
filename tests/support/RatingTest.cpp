// The rating: the request body, the request, the status rule against a server
// on 127.0.0.1, and the form on Qt's offscreen platform.
#include "app/ActivityLog.h"
#include "app/AppModel.h"
#include "app/PreferencesStorage.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "stats/LocalHttpServer.h"
#include "support/RateView.h"
#include "support/RatingRequest.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Polls the condition every 10 ms, letting Qt events run in between, so network replies and
// signals arrive while it waits.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QString lastLogLine()
{
    // Takes the newest activity entry from its second space-separated field to the end, leaving
    // out the leading field.
    return recentActivity(1).section(u' ', 1);
}

TEST(RatingBody, CommentIsTrimmedAndCutToTwoThousandCharacters)
{
    // A thumbs-up plus a skin-tone modifier: two code points, each a surrogate pair.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four UTF-16 units
    const QString accented = QStringLiteral("e\u0301");           // one character, two code points
    struct Case
    {
        const char *what;
        QString comment;
        QString expected;
    };
    const Case cases[] = {
        {"blanks and line breaks at both ends", " \n\tLove it\r\n  ", "Love it"},
        {"blanks inside stay", "a  b\nc", "a  b\nc"},
        {"only blanks", " \n \t\r\n ", ""},
        {"2500 characters", QString(2500, u'a'), QString(2000, u'a')},
        {"exactly 2000", QString(2000, u'z'), QString(2000, u'z')},
        {"trimmed before cutting", QStringLiteral("   ") + QString(2000, u'q'), QString(2000, u'q')},
        {"a wide character at the cut", QString(1999, u'a') + thumb + "b", QString(1999, u'a') + thumb},
        {"combining marks stay with their letter", QString(1999, u'a') + accented + "b",
         QString(1999, u'a') + accented},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rating::preparedComment(c.comment), c.expected) << c.what;
}

TEST(RatingBody, IsOneCompactObjectWithTheSystemUnderMacos)
{
    const QByteArray body = Rating::requestBody(4, "  Great app\n", "1.2.0", "202612010000",
                                                "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64");
    // The keys are in alphabetical order with no spaces, and the system text goes under "macos".
    EXPECT_EQ(body, R"({"build":"202612010000","comment":"Great app","macos":"Debian GNU/Linux 12 (bookworm), )"
                    R"(kernel 6.1.0-18-amd64","stars":4,"version":"1.2.0"})");
}

TEST(RatingRequest, PostsJsonOverHttpsOrToThisComputerOnly)
{
    struct Case
    {
        const char *url;
        bool allowed;
    };
    // Plain http is accepted only for loopback hosts. A loopback-looking prefix on another domain,
    // other schemes, user info in the URL and an empty URL are all refused.
    const Case cases[] = {
        {"https://tacklet.app/api/rating", true},
        {"http://127.0.0.1:8080/api/rating", true},
        {"http://[::1]:8080/api/rating", true},
        {"http://localhost/api/rating", true},
        {"http://tacklet.app/api/rating", false},
        {"http://127.0.0.1.example.org/api/rating", false},
        {"ftp://tacklet.app/api/rating", false},
        {"https://user:pw@tacklet.app/api/rating", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rating::request(QUrl(QString::fromLatin1(c.url))).has_value(), c.allowed) << c.url;

    const QNetworkRequest request = *Rating::request(QUrl("https://tacklet.app/api/rating"));
    EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
    // 15000 ms is the default transfer timeout when none is passed.
    EXPECT_EQ(request.transferTimeout(), 15000);
}

class RatingServer : public ::testing::Test
{
protected:
    InMemoryUserDefaults defaults;
    PreferencesStorage prefs{defaults};
    QNetworkAccessManager network;
    LocalHttpServer server;
};

TEST_F(RatingServer, OnlyAnAnswerOf200CountsAsSent)
{
    const QByteArray body = Rating::requestBody(5, "Nice", "1.2.0", "7", "Debian");
    struct Case
    {
        const char *what;
        int status; // 0: the server never answers
        bool sent;
    };
    const Case cases[] = {
        {"200", 200, true},  {"201", 201, false}, {"204", 204, false},
        {"302", 302, false}, {"500", 500, false}, {"timeout", 0, false},
    };
    for (const Case &c : cases) {
        // A new server for each case gives each one a fresh request list, so the single request
        // checked below is that case's own.
        LocalHttpServer server;
        if (c.status)
            server.setResponse("/api/rating", {c.status, "{}", "application/json"});
        else
            server.holdRequests("/api/rating");
        // The rated version is cleared before each case, so a stale value from an earlier case
        // cannot pass the check.
        prefs.setRatedVersion(QString());
        Rating::Sender *sender = Rating::Sender::send(network, server.url("/api/rating"), body, &prefs, "1.2.0", 300ms);
        QSignalSpy finished(sender, &Rating::Sender::finished);
        ASSERT_TRUE(finished.wait(5000)) << c.what;
        EXPECT_EQ(finished.first().first().toBool(), c.sent) << c.what;
        EXPECT_EQ(prefs.ratedVersion(), c.sent ? "1.2.0" : "") << c.what;
        EXPECT_EQ(lastLogLine(), c.sent ? "rating sent" : "rating failed") << c.what;

        // Every case, failing ones included, sends exactly one request with the same method, path,
        // header and body.
        ASSERT_EQ(server.requests().size(), 1) << c.what;
        const LocalHttpServer::Request &request = server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/rating");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.body, body);
    }
}

TEST_F(RatingServer, RefusedConnectionAndInsecureEndpointFail)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    // Port 0 gets a free port; closing the server then leaves that port refusing connections.
    closed.close();
    // The second endpoint is plain http to a host that is not loopback, which the request rule
    // refuses, yet finished still fires with false.
    for (const QUrl &endpoint : {QUrl(QStringLiteral("http://127.0.0.1:%1/api/rating").arg(port)),
                                 QUrl(QStringLiteral("http://tacklet.example/api/rating"))}) {
        Rating::Sender *sender = Rating::Sender::send(network, endpoint, "{}", &prefs, "1.2.0");
        QSignalSpy finished(sender, &Rating::Sender::finished);
        ASSERT_TRUE(finished.wait(5000)) << endpoint.toString().toStdString();
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_EQ(lastLogLine(), "rating failed");
    }
    EXPECT_TRUE(prefs.ratedVersion().isEmpty());
}

class RateForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every form test sends to the fixture's server with a 2 s timeout.
        view.setSending({server.url("/api/rating"), &network, 2000ms, "1.2.0", "202612010000", "Debian 12"});
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QAbstractButton *star(int number) const
    {
        return view.findChild<QAbstractButton *>(QStringLiteral("rateView.star%1").arg(number));
    }
    QPushButton *send() const { return view.findChild<QPushButton *>("rateView.send"); }
    QPlainTextEdit *comment() const { return view.findChild<QPlainTextEdit *>("rateView.comment"); }
    QLabel *error() const { return view.findChild<QLabel *>("rateView.error"); }

    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    AppModel model{defaults, permission};
    QNetworkAccessManager network;
    LocalHttpServer server;
    RateView view{model};
};

TEST_F(RateForm, StarsFollowTheChoiceAndTheHover)
{
    ASSERT_TRUE(star(1) && star(5));
    EXPECT_EQ(star(1)->accessibleName(), "1 star");
    EXPECT_EQ(star(4)->accessibleName(), "4 stars");
    EXPECT_EQ(view.filledStars(), 0);

    star(2)->click();
    EXPECT_EQ(view.stars(), 2);
    EXPECT_TRUE(star(2)->isChecked());
    star(2)->click(); // a second click keeps the choice
    EXPECT_TRUE(star(2)->isChecked());
    EXPECT_FALSE(star(1)->isChecked());

    // Enter on star 4 fills four stars, and Leave from it restores the chosen two. Entering star 5
    // and then leaving star 4 keeps five, because only a Leave from the hovered star clears the
    // hover.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(star(4), &enter);
    EXPECT_EQ(view.filledStars(), 4);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(star(4), &leave);
    EXPECT_EQ(view.filledStars(), 2);
    // Leaving a star that is no longer the hovered one changes nothing.
    QApplication::sendEvent(star(5), &enter);
    QApplication::sendEvent(star(4), &leave);
    EXPECT_EQ(view.filledStars(), 5);
}

TEST_F(RateForm, NothingIsSentWithoutStarsAndReturnInTheCommentIsANewLine)
{
    EXPECT_FALSE(send()->isEnabled());
    // Return on a star does nothing while no star is chosen.
    QTest::keyClick(star(1), Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(server.requests().isEmpty());

    star(3)->click();
    EXPECT_TRUE(send()->isEnabled());
    comment()->setFocus();
    QTest::keyClicks(comment(), "line one");
    // Return inside the comment inserts a line break rather than sending.
    QTest::keyClick(comment(), Qt::Key_Return);
    QTest::keyClicks(comment(), "line two");
    QTest::qWait(100);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(comment()->toPlainText(), "line one\nline two");
}

TEST_F(RateForm, ReturnSendsTheRatingAndTheThankYouPageFollows)
{
    server.setResponse("/api/rating", {200, "", "application/json"});
    QSignalSpy dismissed(&view, &RateView::dismissRequested);
    star(4)->click();
    comment()->setPlainText("  Pins are great\n\n");
    QTest::keyClick(star(4), Qt::Key_Return);
    // While a send is under way, the button reads "Sending…" and is disabled.
    EXPECT_TRUE(view.isSending());
    EXPECT_EQ(send()->text(), "Sending…");
    EXPECT_FALSE(send()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return view.isSent(); }));
    ASSERT_EQ(server.requests().size(), 1);
    // The comment arrives trimmed of its leading blanks and trailing line breaks.
    EXPECT_EQ(server.requests().first().body,
              R"({"build":"202612010000","comment":"Pins are great","macos":"Debian 12","stars":4,"version":"1.2.0"})");
    EXPECT_EQ(model.prefs().ratedVersion(), "1.2.0");
    EXPECT_EQ(lastLogLine(), "rating sent");
    auto *thanks = view.findChild<QWidget *>("rateView.thanks");
    ASSERT_TRUE(thanks);
    EXPECT_TRUE(thanks->isVisible());

    view.findChild<QPushButton *>("rateView.done")->click();
    EXPECT_EQ(dismissed.size(), 1);
}

TEST_F(RateForm, AFailureShowsItsMessageUntilTheNextSendBegins)
{
    server.setResponse("/api/rating", {500, "", "text/plain"});
    star(5)->click();
    send()->click();
    ASSERT_TRUE(waitUntil([&] { return !view.isSending(); }));
    EXPECT_FALSE(view.isSent());
    const QString message = "Couldn't send your rating. Check the internet connection and try again.";
    EXPECT_EQ(error()->text(), message);
    EXPECT_TRUE(error()->isVisible());
    EXPECT_EQ(send()->text(), "Send Rating");
    EXPECT_TRUE(send()->isEnabled());
    EXPECT_TRUE(model.prefs().ratedVersion().isEmpty());

    // Choosing other stars leaves the error shown; only the start of the next send hides it.
    star(2)->click();
    EXPECT_EQ(error()->text(), message);
    server.setResponse("/api/rating", {200, "", "application/json"});
    send()->click();
    EXPECT_FALSE(error()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return view.isSent(); }));
}

TEST_F(RateForm, EscapeCancelsAndAShowingStartsFresh)
{
    QSignalSpy dismissed(&view, &RateView::dismissRequested);
    star(3)->click();
    comment()->setPlainText("draft");
    QTest::keyClick(star(3), Qt::Key_Escape);
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_TRUE(server.requests().isEmpty());

    // Hiding and showing again clears the stars, the comment and the send button.
    view.hide();
    view.show();
    EXPECT_EQ(view.stars(), 0);
    EXPECT_TRUE(comment()->toPlainText().isEmpty());
    EXPECT_FALSE(send()->isEnabled());
}

TEST(RateFormClosed, ARatingUnderWayStillCountsAfterTheFormIsGone)
{
    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    AppModel model(defaults, permission);
    QNetworkAccessManager network;
    LocalHttpServer server;
    server.setResponse("/api/rating", {200, "", "application/json"});
    {
        RateView view(model);
        view.setSending({server.url("/api/rating"), &network, 2000ms, "1.2.0", "1", "Debian 12"});
        view.show();
        view.findChild<QAbstractButton *>("rateView.star1")->click();
        // The view is destroyed right after the send starts. The rated version and the log line
        // still appear, so the sender outlives the form.
        view.sendRating();
    }
    ASSERT_TRUE(waitUntil([&] { return model.prefs().ratedVersion() == "1.2.0"; }));
    EXPECT_EQ(lastLogLine(), "rating sent");
}

} // namespace
