// The rating form and "Copy Support Info" of the real program on a private X
// server under a window manager: the rating goes to a server on 127.0.0.1, the
// support text to the X clipboard.
#include "app/AppEnvironment.h"
#include "stats/LocalHttpServer.h"
#include "support/AppInfo.h"
#include "support/RatingRequest.h"
#include "support/TackletProcess.h"
#include "support/XSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SupportEndToEnd : public ::testing::Test
{
protected:
    void startSession(XSession::TrayHost trayHost)
    {
        session = std::make_unique<XSession>(
            XSession::Options{XSession::Monitors::One, XSession::WindowManager::Openbox, trayHost, 1280, 800});
        QString error;
        ASSERT_TRUE(session->start(&error)) << error.toStdString();
        app = std::make_unique<TackletProcess>(*session);
        app->setEnvironmentValue(QStringLiteral("TACKLET_SITE_URL"), server.baseUrl().toString());
    }

    // The first shown window with this exact title, or an empty string.
    QString windowNamed(const QString &title) const
    {
        const XSession::Result found = session->xdotool(
            {"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(QRegularExpression::escape(title))});
        return QString::fromLatin1(found.out).split(u'\n', Qt::SkipEmptyParts).value(0);
    }

    QString waitForWindow(const QString &title, int timeoutMs = 15000) const
    {
        QString id;
        XSession::waitFor([&] { return !(id = windowNamed(title)).isEmpty(); }, timeoutMs, 100);
        return id;
    }

    void activate(const QString &window)
    {
        session->xdotool({"windowactivate", "--sync", window});
        session->xdotool({"windowfocus", "--sync", window});
        QTest::qWait(400);
    }

    // Activates the window until the window manager reports it active: on a
    // loaded machine the window that opened it can still take the focus back
    // a moment later, and keys typed then are lost.
    bool activateUntilActive(const QString &window)
    {
        return XSession::waitFor(
            [&] {
                activate(window);
                return activeWindow() == window;
            },
            10000, 200);
    }

    void press(const QStringList &keys, int pauseMs = 150)
    {
        for (const QString &key : keys) {
            session->xdotool({"key", "--clearmodifiers", key});
            QTest::qWait(pauseMs);
        }
    }

    QString activeWindow() const { return QString::fromLatin1(session->xdotool({"getactivewindow"}).out).trimmed(); }

    // Types into the window only while it is the active one: on a loaded
    // machine another window can take the focus for a moment, and keys typed
    // then would be lost. The window keeps its focused field meanwhile.
    bool pressInto(const QString &window, const QStringList &keys, int pauseMs)
    {
        for (const QString &key : keys) {
            if (activeWindow() != window && !activateUntilActive(window))
                return false;
            session->xdotool({"key", "--clearmodifiers", key});
            QTest::qWait(pauseMs);
        }
        return true;
    }

    bool typeInto(const QString &window, const QString &text)
    {
        if (activeWindow() != window && !activateUntilActive(window))
            return false;
        session->xdotool({"type", "--delay", "40", text});
        QTest::qWait(300);
        return true;
    }

    LocalHttpServer server;
    std::unique_ptr<XSession> session;
    std::unique_ptr<TackletProcess> app;
};

TEST_F(SupportEndToEnd, RatingFromTheTrayPostsTheStarsCommentAndThisCopysDetails)
{
    ASSERT_NO_FATAL_FAILURE(startSession(XSession::TrayHost::Trayer));
    server.setResponse("/api/rating", {200, "{}", "application/json"});
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLog(QStringLiteral("app opened")));
    std::optional<QPoint> icon;
    ASSERT_TRUE(XSession::waitFor([&] { return (icon = session->trayIconCentre()).has_value(); }, 15000, 100))
        << "no tray icon";
    QTest::qWait(500);

    // The tray menu, then "Rate This App", the row above "Quit Tacklet".
    session->xdotool({"mousemove", QString::number(icon->x()), QString::number(icon->y()), "click", "1"});
    QTest::qWait(800);
    press({"Up", "Up", "Return"});
    const QString sheet = waitForWindow(QStringLiteral("Rate Tacklet"));
    ASSERT_FALSE(sheet.isEmpty()) << "the rating form did not open";
    ASSERT_TRUE(activateUntilActive(sheet)) << "the rating form did not take the focus";
    // The window manager's answer comes before the program has moved its own
    // focus into the form; keys typed in between would land elsewhere.
    QTest::qWait(700);

    // The first star has the focus: three stars on is the fourth; past the
    // last star the focus moves into the comment. Back on a star, Return
    // sends the form.
    const QString comment = QStringLiteral("Pins stay put, nice work");
    ASSERT_TRUE(pressInto(sheet, {"Tab", "Tab", "Tab", "space", "Tab", "Tab"}, 300));
    ASSERT_TRUE(typeInto(sheet, comment));
    ASSERT_TRUE(pressInto(sheet, {"shift+Tab", "Return"}, 300));

    ASSERT_TRUE(server.waitForRequests(1, 20000)) << "no rating arrived; active window " << activeWindow().toStdString()
                                                  << ", the form " << sheet.toStdString() << "\n"
                                                  << app->logText().toStdString();
    QTest::qWait(500);
    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request &received = server.requests().first();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/api/rating");
    EXPECT_EQ(received.headers.value("content-type"), "application/json");

    const QJsonObject expected{
        {QStringLiteral("stars"), 4},
        {QStringLiteral("comment"), comment},
        {QStringLiteral("version"), AppEnvironment::shortVersion()},
        {QStringLiteral("build"), AppEnvironment::buildNumber()},
        {QStringLiteral("macos"), AppInfo::operatingSystemLine()},
    };
    const QJsonDocument parsed = QJsonDocument::fromJson(received.body);
    ASSERT_TRUE(parsed.isObject()) << received.body.toStdString();
    EXPECT_EQ(parsed.object(), expected) << received.body.toStdString();
    EXPECT_EQ(received.body, Rating::requestBody(4, comment, AppEnvironment::shortVersion(),
                                                 AppEnvironment::buildNumber(), AppInfo::operatingSystemLine()));
    EXPECT_TRUE(app->waitForLog(QStringLiteral("rating sent"), 10000)) << app->logText().toStdString();
}

TEST_F(SupportEndToEnd, CopySupportInfoPutsTheReportAndRecentActivityOnTheClipboardAsTextOnly)
{
    // Without a tray the launch opens the main window.
    ASSERT_NO_FATAL_FAILURE(startSession(XSession::TrayHost::None));
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLog(QStringLiteral("app opened")));
    const QString window = waitForWindow(QStringLiteral("Tacklet"));
    ASSERT_FALSE(window.isEmpty()) << "the main window did not open";
    ASSERT_TRUE(activateUntilActive(window)) << "the main window did not take the focus";
    press({"ctrl+3"}, 800);

    // Backwards through the Support section's controls: the copy button comes
    // before any other button there, and space presses whichever has the
    // focus.
    const auto copied = [&] { return session->clipboard(QStringLiteral("text/plain")).startsWith("Tacklet Version "); };
    bool found = false;
    for (int step = 0; step < 12 && !found; ++step) {
        press({"shift+Tab", "space"}, 250);
        found = XSession::waitFor(copied, 600, 100);
    }
    ASSERT_TRUE(found) << "Copy Support Info put nothing on the clipboard";

    // Text only: no picture of any kind rides along.
    static const QRegularExpression textTarget(QStringLiteral(
        "^(TARGETS|TIMESTAMP|MULTIPLE|SAVE_TARGETS|UTF8_STRING|STRING|TEXT|COMPOUND_TEXT|text/plain.*)$"));
    const QStringList targets = session->clipboardTargets();
    EXPECT_TRUE(targets.contains(QStringLiteral("text/plain"))) << targets.join(u' ').toStdString();
    for (const QString &target : targets)
        EXPECT_TRUE(textTarget.match(target).hasMatch()) << target.toStdString();

    const QString text =
        QString::fromUtf8(session->run(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"}).out);
    const QString heading = QString::fromLatin1(AppInfo::recentActivityHeading);
    const qsizetype split = text.indexOf(heading);
    ASSERT_GT(split, 0) << text.toStdString();
    const QStringList report = text.left(split).split(u'\n');
    ASSERT_EQ(report.size(), 8) << text.toStdString();
    EXPECT_TRUE(report.first().startsWith(QStringLiteral("Tacklet Version "))) << report.first().toStdString();
    EXPECT_EQ(report.last(), QStringLiteral("Library: this computer, 0 captures"));

    // The activity is the log as it stood when the button was pressed.
    const QString activity = text.mid(split + heading.size());
    EXPECT_TRUE(activity.contains(QStringLiteral("app opened"))) << activity.toStdString();
    EXPECT_TRUE(app->logText().startsWith(activity.trimmed())) << activity.toStdString();
}

} // namespace
