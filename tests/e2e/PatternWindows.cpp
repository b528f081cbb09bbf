// Test helper: shows pictures pixel for pixel at fixed root-window places,
// outside the window manager's control, until it is ended.
//
//   tacklet_test_pattern x,y,width,height,seed [...]
//
// Prints "ready" once every window is on screen. A line "raise" on standard
// input puts the pictures back above every window and repaints them; "raised"
// is printed once the server holds those pixels.
#include "support/TestPattern.h"

#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

class PatternWindow : public QWidget
{
public:
    PatternWindow(const QImage &picture, const QPoint &topLeft)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint), m_picture(picture)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(topLeft, picture.size()));
    }

    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_picture);
        painted = true;
    }

private:
    QImage m_picture;
};

} // namespace

int main(int argc, char **argv)
{
    // Root-window pixels, whatever the test asks of the program under test.
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    std::vector<std::unique_ptr<PatternWindow>> windows;
    for (const QString &argument : app.arguments().mid(1)) {
        const QStringList parts = argument.split(u',');
        if (parts.size() != 5) {
            std::fprintf(stderr, "expected x,y,width,height,seed: %s\n", qPrintable(argument));
            return 2;
        }
        const QImage picture = testPattern(QSize(parts[2].toInt(), parts[3].toInt()), parts[4].toInt());
        windows.push_back(std::make_unique<PatternWindow>(picture, QPoint(parts[0].toInt(), parts[1].toInt())));
        windows.back()->show();
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const auto &window : windows) {
            if (!window->painted)
                return;
        }
        poll.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    poll.start(20);

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            commands.setEnabled(false);
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command != "raise")
                continue;
            for (const auto &window : windows) {
                window->raise();
                window->repaint();
            }
            // A round trip: the raise and the repainted pixels have reached the server.
            auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>();
            xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
            if (connection)
                free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            std::printf("raised\n");
            std::fflush(stdout);
        }
    });
    return app.exec();
}
