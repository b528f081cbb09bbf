// A window that takes drops, as a file manager or chat window would, and
// prints what it received: one "URI <uri>" line per URI, then "PNG <bytes>"
// with the size of any image/png data and "END". Prints "READY" once shown.
// Arguments: x y width height.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DropTarget : public QWidget
{
public:
    DropTarget()
    {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("Drop target"));
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(40, 90, 160));
        setPalette(colours);
        setAutoFillBackground(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        for (const QUrl &url : event->mimeData()->urls())
            std::printf("URI %s\n", url.toEncoded().constData());
        std::printf("PNG %lld\n", static_cast<long long>(event->mimeData()->data(QStringLiteral("image/png")).size()));
        std::printf("END\n");
        std::fflush(stdout);
        event->acceptProposedAction();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    DropTarget target;
    target.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    target.show();
    QTimer::singleShot(300, [] {
        std::printf("READY\n");
        std::fflush(stdout);
    });
    return app.exec();
}
