// Reading the whole library (100, 1,000 and 10,000 records, with each record's
// image and thumbnail files beside it as in a real library), and making the
// thumbnail and clipboard PNG of large captures.
#include "library/CaptureStore.h"
#include "library/PngEncoder.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// One library folder per size, made once.
QString libraryOf(int records)
{
    // Static, so each library size is built only on its first request and then shared by every
    // benchmark run at that size; each QTemporaryDir stays alive until program exit.
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[records];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < records; ++i) {
            CaptureItem item;
            item.id = QUuid::createUuid();
            // Dates are spread at random over the year after the start, so records do not all
            // share one timestamp.
            item.date = start.addSecs(QRandomGenerator::global()->bounded(365 * 24 * 3600));
            item.originX = i % 2560;
            // This gives fractional origins that differ per record: i = 0 gives 800.5 and i = 801
            // gives 799.5.
            item.originY = 800.5 - i % 800;
            item.width = 400;
            item.height = 300;
            // Each record gets three files named by the store's own naming functions: its JSON
            // record, plus image and thumbnail files that hold only a few placeholder bytes.
            for (const auto &[name, bytes] : {std::pair{CaptureStore::recordFileName(item.id), item.toJson().value()},
                                              std::pair{CaptureStore::imageFileName(item.id), QByteArray("png")},
                                              std::pair{CaptureStore::thumbnailFileName(item.id), QByteArray("png")}}) {
                QFile file(folder->path() + u'/' + name);
                file.open(QIODevice::WriteOnly);
                file.write(bytes);
            }
        }
    }
    return folder->path();
}

// Something like a screen: flat areas, gradients and small detail.
QImage screenLike(int width, int height)
{
    // An opaque RGB32 canvas filled light grey, with a horizontal gradient band across the top
    // fifth.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(40, 80, 160));
    gradient.setColorAt(1, QColor(200, 60, 90));
    painter.fillRect(0, 0, width, height / 5, gradient);
    // A fixed seed, so every run draws the same image and the encoding work compares fairly.
    QRandomGenerator random(7);
    // The number of rectangles grows with the area: 5120 × 2880 gives 14,745,600 / 2000 = 7372
    // small coloured rectangles.
    for (int i = 0; i < width * height / 2000; ++i)
        painter.fillRect(random.bounded(width), random.bounded(height), 2 + random.bounded(60), 2 + random.bounded(12),
                         QColor::fromRgb(random.generate()));
    return image;
}

void BM_LoadCaptures(benchmark::State &state)
{
    // The folder is built outside the timed loop, so only reading it is measured.
    const QString folder = libraryOf(int(state.range(0)));
    for (auto _ : state) {
        const CaptureStore::LoadResult result = CaptureStore::loadCapturesFrom(folder);
        // A load that returns a different number of captures than were written marks this run as
        // failed rather than reporting a misleading time.
        if (result.captures.size() != state.range(0))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(result.captures.data());
    }
    // Together with Complexity() at registration, this lets the library fit how load time grows
    // with the record count.
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadCaptures)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ThumbnailData(benchmark::State &state)
{
    // The image is drawn once before the loop, so only the thumbnail work is timed.
    const QImage image = screenLike(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureStore::thumbnailData(image));
}
BENCHMARK(BM_ThumbnailData)->Args({5120, 2880})->Unit(benchmark::kMillisecond);

void BM_ClipboardPng(benchmark::State &state)
{
    const QImage image = screenLike(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PngEncoder::encode(image, PngEncoder::Compression::Fast));
}
BENCHMARK(BM_ClipboardPng)->Args({400, 300})->Args({5120, 2880})->Unit(benchmark::kMillisecond);

void BM_StoredPng(benchmark::State &state)
{
    const QImage image = screenLike(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureStore::pngData(image));
}
BENCHMARK(BM_StoredPng)->Args({400, 300})->Args({5120, 2880})->Unit(benchmark::kMillisecond);

// A capture's three stored files written into a folder, as the library does
// after each capture. Mode 0 is the earlier way (zlib's default level, one
// file after the other) for comparison; mode 1 is the store's own save. The
// "bytes" counter is the size of the three files together.
void BM_SaveCaptureFiles(benchmark::State &state)
{
    const QImage image = screenLike(int(state.range(0)), int(state.range(1)));
    // Only 1 selects the store's own save; any other value runs the earlier sequential path.
    const bool current = state.range(2) == 1;
    QTemporaryDir folder;
    qint64 bytes = 0;
    for (auto _ : state) {
        CaptureItem item = CaptureItem::taken(QRectF(0, 0, image.width(), image.height()));
        if (current) {
            if (!CaptureStore::saveCaptureIn(folder.path(), image, item).succeeded())
                state.SkipWithError("save failed");
        } else {
            const QByteArray png = PngEncoder::encode(image, PngEncoder::Compression::Default);
            // The thumbnail is scaled to the store's thumbnail size without keeping the aspect
            // ratio, then converted to ARGB32 before being encoded at zlib's default level.
            QImage thumbnail = image
                                   .scaled(CaptureStore::thumbnailPixelSize(image.size()), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32);
            AtomicFile::write(folder.path() + u'/' + CaptureStore::imageFileName(item.id), png);
            AtomicFile::write(folder.path() + u'/' + CaptureStore::thumbnailFileName(item.id),
                              PngEncoder::encode(thumbnail, PngEncoder::Compression::Default));
            AtomicFile::write(folder.path() + u'/' + CaptureStore::recordFileName(item.id), item.toJson().value());
        }
        // Measuring and deleting the files is kept out of the timing; the deletion stops the
        // folder from filling up across iterations.
        state.PauseTiming();
        // The count is reset on each pass, so the counter reports one capture's three files, not a
        // sum over iterations.
        bytes = 0;
        for (const QString &name : {CaptureStore::imageFileName(item.id), CaptureStore::thumbnailFileName(item.id),
                                    CaptureStore::recordFileName(item.id)}) {
            bytes += QFileInfo(folder.path() + u'/' + name).size();
            QFile::remove(folder.path() + u'/' + name);
        }
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}
// Each size is run in both modes. Wall-clock time is used because, as noted in main, the store
// works on thread pools whose time CPU time would miss.
BENCHMARK(BM_SaveCaptureFiles)
    ->ArgNames({"width", "height", "current"})
    ->ArgsProduct({{400}, {300}, {0, 1}})
    ->Args({2560, 1600, 0})
    ->Args({2560, 1600, 1})
    ->Args({5120, 2880, 0})
    ->Args({5120, 2880, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The store's thread pools and image scaling want an application object.
    QCoreApplication application(argc, argv);
    // This parses and strips benchmark options such as filters from argc and argv before the
    // registered benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
