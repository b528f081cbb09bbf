// Driver: the Captures section over a library of 10,000 captures, on a real
// X server.
//
// First paint: from creating the section (the library already loaded and a
// window already drawn once, as in a running program when its main window
// opens) until every cell in the first screen shows its thumbnail and that
// frame has been flushed.
//
// Scrolling: the grid is scrolled from top to bottom in steps of 60 points
// (a fast flick: 3,600 points a second at 60 frames a second). Each frame is
// one scroll step, its synchronous repaint and flush, and the delivery of any
// thumbnails decoded meanwhile. Reports the frame time p50/p99/max and the
// resident memory during and after the scroll.
//
// The library (small PNGs, thumbnails and records) is generated once into
// a folder that later runs reuse. Runs on $DISPLAY, or on a private Xvfb.
//
// Usage: bench_captures_view [--count N] [--folder PATH]
#include "app/AppModel.h"
#include "library/CaptureStore.h"
#include "library/CapturesView.h"
#include "library/LibraryGridModel.h"
#include "library/LibraryGridView.h"
#include "library/LibraryViewModel.h"
#include "library/ThumbnailCache.h"
#include "platform/FakeScreenRecordingPermission.h"
#include "platform/InMemoryUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<QProcess> startPrivateServer()
{
    auto server = std::make_unique<QProcess>();
    server->setProgram(QStringLiteral("Xvfb"));
    server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1920x1080x24")});
    server->start();
    if (!server->waitForStarted(5000))
        return nullptr;
    QByteArray number;
    while (!number.contains('\n') && server->waitForReadyRead(10000))
        number += server->readAllStandardOutput();
    if (number.trimmed().isEmpty())
        return nullptr;
    qputenv("DISPLAY", ":" + number.trimmed());
    return server;
}

double residentMegabytes()
{
    FILE *file = std::fopen("/proc/self/statm", "r");
    long size = 0;
    long resident = 0;
    if (file) {
        if (std::fscanf(file, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A small capture whose look depends on its number: stripes and a gradient.
QImage sampleImage(int index)
{
    const int width = 240 + (index % 7) * 40;
    const int height = 150 + (index % 5) * 30;
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb base = qRgb((index * 37) % 256, (index * 91) % 256, (index * 53) % 256);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = ((x / 16 + y / 16) % 2) ? base : qRgb(x % 256, y % 256, (index * 7) % 256);
    }
    return image;
}

bool generate(const QString &folder, int count)
{
    const QString marker = folder + QStringLiteral("/.complete-") + QString::number(count);
    if (QFile::exists(marker))
        return true;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::printf("generating %d captures in %s ...\n", count, qPrintable(folder));
    std::fflush(stdout);
    std::vector<int> indexes(static_cast<size_t>(count));
    std::iota(indexes.begin(), indexes.end(), 0);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    QtConcurrent::blockingMap(indexes, [&](int index) {
        const QImage image = sampleImage(index);
        CaptureItem item =
            CaptureItem::taken(QRectF(100 + index % 300, 100 + index % 200, image.width(), image.height()));
        item.date = start.addSecs(index * 60);
        CaptureStore::saveCaptureIn(folder, image, item);
    });
    QFile file(marker);
    return file.open(QIODevice::WriteOnly);
}

QList<int> visibleRows(LibraryGridView *grid)
{
    QList<int> rows;
    const QRect area = grid->viewport()->rect();
    const int count = grid->gridModel()->rowCount();
    const QModelIndex first = grid->indexAt(area.topLeft() + QPoint(1, 1));
    for (int row = std::max(0, first.isValid() ? first.row() - 20 : 0); row < count; ++row) {
        const QRect rect = grid->visualRect(grid->gridModel()->index(row));
        if (rect.top() > area.bottom())
            break;
        if (rect.intersects(area))
            rows << row;
    }
    return rows;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char **argv)
{
    int count = 10000;
    QString base;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        if (option == "--count")
            count = std::atoi(argv[i + 1]);
        else if (option == "--folder")
            base = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/tacklet-bench-library-") + QString::number(count);

    std::unique_ptr<QProcess> server;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        server = startPrivateServer();
        if (!server) {
            std::fprintf(stderr, "cannot start Xvfb\n");
            return 1;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv(CaptureStore::syncFolderVariable);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toLocal8Bit());

    QApplication app(argc, argv);
    const QString folder = CaptureStore::capturesFolder();
    if (!generate(folder, count)) {
        std::fprintf(stderr, "cannot generate the library\n");
        return 1;
    }

    InMemoryUserDefaults defaults;
    FakeScreenRecordingPermission permission;
    QElapsedTimer clock;
    clock.start();
    AppModel model(defaults, permission);
    while (model.library().captures().size() < count && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double loadMs = clock.nsecsElapsed() / 1e6;
    if (model.library().captures().size() != count) {
        std::fprintf(stderr, "library has %lld captures, expected %d\n",
                     static_cast<long long>(model.library().captures().size()), count);
        return 1;
    }
    // A running program has drawn windows and text before (the tray menu,
    // pinned captures): fonts and the window system are warm.
    {
        QLabel warmUp(QStringLiteral("Tacklet 1 capture"));
        warmUp.show();
        QElapsedTimer wait;
        wait.start();
        while ((!warmUp.windowHandle() || !warmUp.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        warmUp.repaint();
    }
    QCoreApplication::processEvents();
    malloc_trim(0);
    const double baseline = residentMegabytes();

    // Opening: build, show, paint until every visible cell has its thumbnail.
    clock.restart();
    auto view = std::make_unique<CapturesView>(model);
    const double constructedMs = clock.nsecsElapsed() / 1e6;
    view->resize(820, 560);
    view->show();
    const double shownMs = clock.nsecsElapsed() / 1e6;
    LibraryGridView *grid = view->grid();
    double firstFrameMs = -1;
    double firstPaintMs = -1;
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!grid->viewport()->isVisible() || !view->windowHandle() || !view->windowHandle()->isExposed())
            continue;
        if (firstFrameMs < 0) {
            grid->viewport()->repaint();
            firstFrameMs = clock.nsecsElapsed() / 1e6;
        }
        const QList<int> rows = visibleRows(grid);
        if (!rows.isEmpty() &&
            std::all_of(rows.cbegin(), rows.cend(), [&](int row) { return grid->hasPicture(row); })) {
            grid->viewport()->repaint();
            firstPaintMs = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    const int visibleCells = int(visibleRows(grid).size());
    const double afterOpen = residentMegabytes();

    // Scrolling from top to bottom.
    QScrollBar *bar = grid->verticalScrollBar();
    std::vector<double> frames;
    double peak = afterOpen;
    QElapsedTimer frame;
    for (int value = 0; value <= bar->maximum(); value += 60) {
        frame.start();
        bar->setValue(value);
        grid->viewport()->repaint();
        QCoreApplication::processEvents();
        frames.push_back(frame.nsecsElapsed() / 1e6);
        if (frames.size() % 50 == 0)
            peak = std::max(peak, residentMegabytes());
    }
    // Let the last screen's thumbnails arrive, then measure what is kept.
    clock.restart();
    while (grid->thumbnailCache()->pendingCount() > 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    malloc_trim(0);
    const double after = residentMegabytes();

    std::printf("captures: %d (library read in %.0f ms)\n", count, loadMs);
    std::printf("window 820 x 560, %d columns, %d cells in sight\n", grid->metrics().columns, visibleCells);
    std::printf("open to first frame: %.1f ms (section built in %.1f ms, shown at %.1f ms)\n", firstFrameMs,
                constructedMs, shownMs);
    std::printf("open to first screen of thumbnails painted: %.1f ms (target <= 300)\n", firstPaintMs);
    std::printf("scroll: %zu frames of 60 points, p50 %.2f ms, p99 %.2f ms, max %.2f ms (target p99 <= 16)\n",
                frames.size(), percentile(frames, 0.5), percentile(frames, 0.99),
                frames.empty() ? 0.0 : *std::max_element(frames.cbegin(), frames.cend()));
    std::printf("resident memory: %.1f MB with the library loaded, %.1f MB after opening, %.1f MB peak while "
                "scrolling, %.1f MB after (thumbnail cache %.1f MB of at most %.0f MB)\n",
                baseline, afterOpen, peak, after, grid->thumbnailCache()->cachedBytes() / (1024.0 * 1024.0),
                ThumbnailCache::defaultCacheBytes / (1024.0 * 1024.0));
    view.reset();
    if (server) {
        server->terminate();
        server->waitForFinished(3000);
    }
    return firstPaintMs < 0 ? 1 : 0;
}
