// Shows the guide's three pages and the Support and About sections in windows
// of their usual sizes on the current X display and saves what the server
// shows of each as PNG files, to look at by eye:
//   tacklet_guide_screenshots <folder>
// Run it once as it is and once with QT_SCALE_FACTOR=2 for the 2x pictures.
#include "app/AppModel.h"
#include "app/PreferenceKeys.h"
#include "library/CaptureItem.h"
#include "library/LibraryViewModel.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"
#include "support/SupportView.h"
#include "ui/AboutView.h"
#include "ui/OnboardingView.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// Returns false when the window is never exposed or the PNG cannot be written. The pause after
// exposure gives the window time to finish painting before the server's pixels are grabbed.
bool save(QWidget &window, const QString &path)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QTest::qWait(400);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    return shot.save(path);
}

} // namespace

// QApplication is built first because it takes Qt's own options out of argc and argv, so argv[1]
// is the folder. The scale tag is the rounded device pixel ratio, for example "2x" under
// QT_SCALE_FACTOR=2. The in-memory store becomes the standard one for the whole run and is unset
// before it is destroyed. Each failed picture clears ok, so the exit status is 1 if any picture
// failed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QString scale = QString::number(qRound(app.devicePixelRatio())) + QStringLiteral("x");

    InMemoryUserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    defaults.setValue(QStringLiteral("KeyboardShortcuts_captureScreen"),
                      QStringLiteral(R"({"carbonKeyCode":19,"carbonModifiers":768})"));
    FakeScreenRecordingPermission permission;
    AppModel model(defaults, permission);
    bool ok = true;

    // The stored page is set before each view is built, so the view opens on that page. Page 2 is
    // also shot after a capture exists, then with permission off. Permission is turned back on so
    // the Support view starts from the allowed state.
    for (int page : {0, 1, 2}) {
        defaults.setValue(QLatin1String(PreferenceKeys::onboardingPage), page);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Welcome to Tacklet"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new OnboardingView(
            model, [] {}, &window);
        layout->addWidget(view);
        window.resize(560, 680);
        ok &= save(window, folder + QStringLiteral("/guide-page%1-%2.png").arg(page).arg(scale));
        if (page == 2) {
            model.library().addCapture(CaptureItem::taken(QRectF(0, 0, 10, 10)));
            ok &= save(window, folder + QStringLiteral("/guide-page2-done-%1.png").arg(scale));
            permission.allowed = false;
            model.refreshScreenRecordingPermission();
            ok &= save(window, folder + QStringLiteral("/guide-page2-off-%1.png").arg(scale));
            permission.allowed = true;
            model.refreshScreenRecordingPermission();
        }
    }
    {
        SupportView support(model);
        support.resize(700, 640);
        ok &= save(support, folder + QStringLiteral("/support-%1.png").arg(scale));
        permission.allowed = false;
        model.refreshScreenRecordingPermission();
        ok &= save(support, folder + QStringLiteral("/support-off-%1.png").arg(scale));
        permission.allowed = true;
        model.refreshScreenRecordingPermission();
    }
    {
        AboutView about(model);
        about.resize(700, 640);
        ok &= save(about, folder + QStringLiteral("/about-%1.png").arg(scale));
    }
    UserDefaults::setStandard(nullptr);
    return ok ? 0 : 1;
}
