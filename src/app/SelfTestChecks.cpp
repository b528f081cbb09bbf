// The list of self-check cases. Each subsystem adds the checks of its own pure
// rules here.
#include "KeyboardShortcuts/KeyboardShortcuts.h"
#include "KeyboardShortcuts/X11KeyCodes.h"
#include "app/ActivityLog.h"
#include "app/AppEnvironment.h"
#include "app/SelfTest.h"
#include "capture/CaptureGeometry.h"
#include "install/ApplicationsFolder.h"
#include "capture/SelectionGeometry.h"
#include "library/CaptureItem.h"
#include "library/CaptureStore.h"
#include "pins/PinGeometry.h"
#include "platform/UserDefaults.h"
#include "stats/Analytics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonValue>

namespace SelfTest {

namespace {

// Spells booleans as text, so boolean rules can be checked through expectEqual's string
// comparison.
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The two identifier cases show that only an exact .dev ending marks a development build: the
// .devel case expects false.
QList<Check> applicationCoreChecks()
{
    using namespace AppEnvironment;
    return {
        expectEqual(
            QStringLiteral("empty identifier falls back to com.brindlex.Tacklet"),
            [] { return resolveBundleIdentifier(QString()); }, QStringLiteral("com.brindlex.Tacklet")),
        expectEqual(
            QStringLiteral("identifier ending in .dev is a development build"),
            [] { return yesNo(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet.dev"))); },
            QStringLiteral("true")),
        expectEqual(
            QStringLiteral(".dev followed by more characters is not a development build"),
            [] { return yesNo(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet.devel"))); },
            QStringLiteral("false")),
        expectEqual(
            QStringLiteral("rating endpoint path is /api/rating"),
            [] { return ratingEndpointFor(QUrl(QStringLiteral("https://example.org/"))).toString(); },
            QStringLiteral("https://example.org/api/rating")),
        expectEqual(
            QStringLiteral("log line is a UTC timestamp, a space and the message"),
            [] {
                // Built in UTC so the expected Z timestamp holds whatever the machine's time zone.
                const QDateTime time(QDate(2025, 3, 9), QTime(13, 5, 33), Qt::UTC);
                // formatLine gives bytes, decoded as UTF-8 for comparison. The next case trims the
                // 11 bytes of "aaaa\nbb\ncc\n" to at most 7. Keeping part of a line is not
                // allowed, so the whole first line goes and 6 bytes remain.
                return QString::fromUtf8(ActivityLog::formatLine(time, QStringLiteral("app opened, 1.0")));
            },
            QStringLiteral("2025-03-09T13:05:33Z app opened, 1.0\n")),
        expectEqual(
            QStringLiteral("log trim keeps whole lines"),
            [] { return QString::fromUtf8(ActivityLog::trimmedContent("aaaa\nbb\ncc\n", 7)); },
            QStringLiteral("bb\ncc\n")),
        expectEqual(
            QStringLiteral("text \"YES\" reads as a true boolean"),
            [] { return yesNo(lenientBoolean(QJsonValue(QStringLiteral("YES")))); }, QStringLiteral("true")),
    };
}

QList<Check> keyboardShortcutChecks()
{
    using namespace KeyboardShortcuts;
    // 768 is 0x300, so of the five raw flags in the second case only 0x100 and 0x200 are expected
    // to remain; 0x400, 0x2000 and 0x1 are dropped.
    return {
        expectEqual(
            QStringLiteral("capture shortcut is stored as compact JSON"),
            [] {
                // Key::two with Shift and Command is expected to store key code 19 and modifiers
                // 768, the same two numbers the next case passes in raw.
                return QString::fromUtf8(
                    Shortcut(Key::two, ModifierFlags(ModifierFlags::shift | ModifierFlags::command)).toJson());
            },
            QStringLiteral(R"({"carbonKeyCode":19,"carbonModifiers":768})")),
        expectEqual(
            QStringLiteral("shortcut modifiers keep only Control, Option, Shift, Command and Function"),
            [] { return QString::number(Shortcut(19, 0x100 | 0x200 | 0x400 | 0x2000 | 0x1).carbonModifiers); },
            QStringLiteral("768")),
        expectEqual(
            QStringLiteral("modifier symbols are always in the order control, option, shift, command"),
            [] { return Shortcut(Key::f5, modifierFlags(0x100 | 0x200 | 0x800 | 0x1000)).description(); },
            QStringLiteral("⌃⌥⇧⌘F5")),
        expectEqual(
            QStringLiteral("keypad keys show as keycaps"),
            [] { return Shortcut(Key::keypad1, ModifierFlags()).description(); }, QStringLiteral("1\u20E3")),
        expectEqual(
            QStringLiteral("the 2 key is X key code 11 and Command is the Control mask"),
            [] {
                // value_or(0) shows a missing X mapping as 0 in the output. 0x300 is the same
                // modifier value as the stored 768 above.
                return QStringLiteral("%1 %2")
                    .arg(X11KeyCodes::x11KeyCode(Key::two).value_or(0))
                    .arg(X11KeyCodes::x11Modifiers(0x300).value_or(0));
            },
            QStringLiteral("11 5")),
    };
}


QList<Check> usageStatisticsChecks()
{
    using namespace Analytics;
    // captureEventNames lists the plain capture event first and the size bucket second. value(1)
    // yields an empty string, not a failure, when the list is shorter.
    const auto sizeName = [](double width, double height) { return captureEventNames(width, height).value(1); };
    // The boundary cases: 300 by 150 is still small while 300.1 by 150.05 is medium, and 900 by
    // 450 is medium. 100 by 1000 is large, so the longer side decides, not the area or the width.
    return {
        expectEqual(QStringLiteral("capture 300 x 150 points is small"), [=] { return sizeName(300, 150); },
                    QStringLiteral("capture_size_small")),
        expectEqual(QStringLiteral("capture 300.1 x 150.05 points is medium"), [=] { return sizeName(300.1, 150.05); },
                    QStringLiteral("capture_size_medium")),
        expectEqual(QStringLiteral("capture 900 x 450 points is medium"), [=] { return sizeName(900, 450); },
                    QStringLiteral("capture_size_medium")),
        expectEqual(QStringLiteral("capture 100 x 1000 points is large (the long side counts)"),
                    [=] { return sizeName(100, 1000); }, QStringLiteral("capture_size_large")),
        expectEqual(QStringLiteral("a capture sends \"capture\" first"),
                    [] { return captureEventNames(10, 5).value(0); }, QStringLiteral("capture")),
        expectEqual(QStringLiteral("statistics names are lower-case letters and _, at most 40 long"),
                    [] {
                        // The fixed event and parameter names, plus the names made for three
                        // square captures spread from small to past the large case above.
                        QStringList names{QStringLiteral("app_open"), QStringLiteral("app_version"),
                                          QStringLiteral("session_id"), QStringLiteral("engagement_time_msec")};
                        for (double side : {10.0, 600.0, 2000.0})
                            names += captureEventNames(side, side);
                        for (const QString &name : names) {
                            // Returns the first invalid name so the FAIL line shows it.
                            if (!isValidEventName(name))
                                return name;
                        }
                        return QStringLiteral("all valid");
                    },
                    QStringLiteral("all valid")),
        expectEqual(QStringLiteral("statistics configuration refuses the placeholder measurement ID"),
                    [] { return yesNo(isValidConfiguration(QStringLiteral("G-XXXXXXXXXX"), QStringLiteral("s"))); },
                    QStringLiteral("false")),
        expectEqual(QStringLiteral("statistics configuration refuses the template secret"),
                    [] {
                        // Both the placeholder measurement ID and the template secret are expected
                        // to leave the configuration invalid, while a G- ID with any other secret
                        // is expected to pass.
                        return yesNo(
                            isValidConfiguration(QStringLiteral("G-ABC"), QStringLiteral("paste-the-secret-here")));
                    },
                    QStringLiteral("false")),
        expectEqual(QStringLiteral("statistics configuration accepts G- with a secret"),
                    [] { return yesNo(isValidConfiguration(QStringLiteral("G-ABC"), QStringLiteral("s"))); },
                    QStringLiteral("true")),
        expectEqual(QStringLiteral("development build reports only with --send-analytics"),
                    [] {
                        // mayReport takes the identifier and the argument list. For a development
                        // identifier the check expects false without the switch and true with it,
                        // joined as falsetrue.
                        const QString dev = QStringLiteral("com.brindlex.Tacklet.dev");
                        return yesNo(mayReport(dev, {QStringLiteral("tacklet")}))
                               + yesNo(mayReport(dev, {QStringLiteral("tacklet"), QStringLiteral("--send-analytics")}));
                    },
                    QStringLiteral("falsetrue")),
    };
}

QList<Check> captureLibraryChecks()
{
    // Makes one check per size, with both inputs and the expected size in its description.
    const auto thumbnail = [](int width, int height, const char *expected) {
        return expectEqual(
            QStringLiteral("thumbnail of %1 x %2 pixels is %3").arg(width).arg(height).arg(QLatin1String(expected)),
            [width, height] {
                // The cases expect the longer side capped at 400 and the other side scaled in
                // proportion: 2880 by 1800 gives 400 by 250 (1800 × 400 / 2880). Pictures already
                // within 400 are kept as they are.
                const QSize size = CaptureStore::thumbnailPixelSize(QSize(width, height));
                return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
            },
            QLatin1String(expected));
    };
    return {
        thumbnail(1000, 500, "400 x 200"),
        thumbnail(500, 1000, "200 x 400"),
        thumbnail(300, 200, "300 x 200"),
        thumbnail(400, 400, "400 x 400"),
        thumbnail(4000, 100, "400 x 10"),
        thumbnail(2880, 1800, "400 x 250"),
        expectEqual(QStringLiteral("capture record is compact JSON in its member order"),
                    [] {
                        // Each field gets an awkward value: a fractional origin, a negative height
                        // and milliseconds in the date.
                        CaptureItem item;
                        // The identifier is expected back in upper case without braces.
                        item.id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
                        // The 750 ms are expected to vanish from the stored date, which keeps
                        // whole seconds and a Z suffix.
                        item.date = QDateTime(QDate(2025, 3, 9), QTime(13, 5, 33, 750), Qt::UTC);
                        item.originX = 120;
                        item.originY = 80.5;
                        item.width = 640;
                        item.height = -0.25;
                        // value_or("nothing") makes a failed serialisation show as nothing in the
                        // FAIL line.
                        return QString::fromUtf8(item.toJson().value_or("nothing"));
                    },
                    QStringLiteral("{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"date\":\"2025-03-09T13:05:33Z\","
                                   "\"originX\":120,\"originY\":80.5,\"width\":640,\"height\":-0.25}")),
    };
}

QList<Check> pinnedCaptureChecks()
{
    struct Case
    {
        double shown;
        double capture;
        const char *expected;
        const char *what;
    };
    // Each case gives the shown width, the capture width in points and the expected diameter. The
    // first four agree with 20 × shown / capture held between 6 and 20: 100 of 400 gives 5, raised
    // to 6. A zero-width capture is expected to give 8.
    static const Case cases[] = {
        {400, 400, "20", "full size"},
        {200, 400, "10", "half size"},
        {800, 400, "20", "never bigger than 20"},
        {100, 400, "6", "never smaller than 6"},
        {100, 0, "8", "zero-width capture"},
    };
    QList<Check> checks;
    for (const Case &c : cases) {
        // The description carries both inputs and the reason, so a failing line says which limit
        // broke. c is copied into each check's closure.
        checks << expectEqual(QStringLiteral("pin diameter for %1 of %2 points is %3 (%4)")
                                  .arg(c.shown)
                                  .arg(c.capture)
                                  .arg(QLatin1String(c.expected), QLatin1String(c.what)),
                              [c] { return QString::number(pinDiameter(c.shown, c.capture)); },
                              QLatin1String(c.expected));
    }
    return checks;
}

} // namespace

QList<Check> captureChecks()
{
    // Prints x, y, width and height separated by spaces. QString::arg formats doubles without
    // trailing zeros, so 40.0 shows as 40.
    const auto rectText = [](const QRectF &r) {
        return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // fromDesktop measures from the top of the 900-point primary, so a 50-high rectangle at y 0
    // lands at 900 − 0 − 50 = 850. The size label is expected to drop the fraction of 320.4.
    return {
        expectEqual(
            QStringLiteral("crop rounds halves away from zero"),
            [] {
                // Halves go away from zero on both sides: -2.5 gives -3, where adding 0.5 and
                // taking the floor would give -2.
                return QStringLiteral("%1 %2")
                    .arg(CaptureGeometry::roundHalfAwayFromZero(2.5))
                    .arg(CaptureGeometry::roundHalfAwayFromZero(-2.5));
            },
            QStringLiteral("3 -3")),
        expectEqual(
            QStringLiteral("desktop rectangle at (0, 0) starts 900 - height from the top of a 900-point primary"),
            [rectText] { return rectText(CaptureGeometry::fromDesktop(QRectF(0, 0, 100, 50), 900)); },
            QStringLiteral("0 850 100 50")),
        expectEqual(
            QStringLiteral("100 x 50 points on a 2x display are 200 x 100 pixels"),
            [] {
                // One 1440 by 900 display at scale 2: the 100 by 50 point selection is expected to
                // crop 200 by 100 pixels. An empty plan prints none.
                const auto plan = CaptureGeometry::planCapture(QRectF(0, 0, 100, 50), 900, 2,
                                                               {{QRectF(0, 0, 1440, 900), QPoint(0, 0)}},
                                                               {{QRectF(0, 0, 1440, 900), 2}});
                return plan ? QStringLiteral("%1x%2").arg(plan->crop.width()).arg(plan->crop.height())
                            : QStringLiteral("none");
            },
            QStringLiteral("200x100")),
        expectEqual(
            QStringLiteral("a selection beyond its display keeps only the part on it"),
            [rectText] {
                // The selection runs from 1400 to 1500 on a display 1440 wide, so only 40 of its
                // 100 points are expected to remain in capturedRect.
                const auto plan = CaptureGeometry::planCapture(QRectF(1400, 0, 100, 50), 900, 1,
                                                               {{QRectF(0, 0, 1440, 900), QPoint(0, 0)}},
                                                               {{QRectF(0, 0, 1440, 900), 1}});
                return plan ? rectText(plan->capturedRect) : QStringLiteral("none");
            },
            QStringLiteral("1400 0 40 50")),
        expectEqual(
            QStringLiteral("a 3 x 200 point drag is not a selection"),
            [] { return yesNo(SelectionGeometry::isLargeEnough(QRectF(0, 0, 3, 200))); }, QStringLiteral("false")),
        expectEqual(
            QStringLiteral("size label"), [] { return SelectionGeometry::sizeLabel(QSizeF(320.4, 200)); },
            QStringLiteral("320 \u00d7 200")),
    };
}

QList<Check> installationChecks()
{
    // Builds a release-channel situation for the given AppImage path under a fixed home folder and
    // reports whether a move is offered.
    const auto offered = [](const char *path) {
        ApplicationsFolder::Situation situation;
        situation.channel = QStringLiteral("release");
        situation.appImagePath = QString::fromLatin1(path);
        situation.home = QStringLiteral("/home/ada");
        return yesNo(ApplicationsFolder::offerLocation(situation).has_value());
    };
    // The quoting case expects a single quote to close the quoted text, add an escaped quote and
    // open it again.
    return {
        expectEqual(
            QStringLiteral("installation data (GA4.plist) lies in share/tacklet beside the program's folder"),
            [] {
                // Looks at the installed layout on disk, so it passes only when
                // ../share/tacklet/GA4.plist exists beside the running program's folder.
                return yesNo(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/../share/tacklet/GA4.plist")));
            },
            QStringLiteral("true")),
        expectEqual(
            QStringLiteral("a release AppImage in ~/Downloads is offered the move, one in ~/Applications is not"),
            [=] {
                // A release AppImage in Downloads is expected to be offered the move; one already
                // in Applications under the home folder is not.
                return offered("/home/ada/Downloads/Tacklet.AppImage") + u' ' +
                       offered("/home/ada/Applications/Tacklet.AppImage");
            },
            QStringLiteral("true false")),
        expectEqual(
            QStringLiteral("relaunch script quotes a single quote as '\\''"),
            [] { return ApplicationsFolder::shellQuoted(QStringLiteral("/media/Disk's copy")); },
            QStringLiteral("'/media/Disk'\\''s copy'")),
    };
}

// Gathers every group in a fixed order, which is the order of the PASS and FAIL lines. run goes
// through every check whether or not earlier ones fail.
QList<Check> allChecks()
{
    QList<Check> checks;
    checks += applicationCoreChecks();
    checks += usageStatisticsChecks();
    checks += captureLibraryChecks();
    checks += pinnedCaptureChecks();
    checks += keyboardShortcutChecks();
    checks += captureChecks();
    checks += installationChecks();
    return checks;
}

} // namespace SelfTest
