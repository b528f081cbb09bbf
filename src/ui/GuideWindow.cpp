/*
 * Creates the parentless first-run window around an OnboardingView, whose finish callback closes
 * it. It is placed on the screen under the pointer and is deleted only when the model is
 * destroyed.
 */
#include "GuideWindow.h"

#include "app/AppModel.h"
#include "platform/ApplicationIcon.h"
#include "ui/OnboardingView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

QWidget *createGuideWindow(AppModel &model)
{
    auto *window =
        new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("onboardingWindow"));
    window->setWindowTitle(QStringLiteral("Welcome to Tacklet"));
    window->setWindowIcon(applicationIcon());
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback holds a QPointer, so it does nothing if it runs after the window is gone.
    QPointer<QWidget> weakWindow = window;
    auto *view = new OnboardingView(
        model,
        [weakWindow] {
            if (weakWindow)
                weakWindow->close();
        },
        window);
    layout->addWidget(view);
    // Keys typed while no button has focus go to the guide.
    window->setFocusProxy(view);

    const QSize size(560, 680);
    // The screen under the pointer is preferred, then the primary screen. With neither, the frame
    // stays at the origin.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(0, 0), size);
    if (screen)
        frame.moveCenter(screen->availableGeometry().center());
    window->setGeometry(frame);
    // The window has no parent, so this connection is what frees it when the model is destroyed.
    QObject::connect(&model, &QObject::destroyed, window, [window] { delete window; });
    return window;
}
