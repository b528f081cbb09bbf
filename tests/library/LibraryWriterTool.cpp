// Writes or deletes one capture in the library folder from a process of its
// own, the way another machine's copy of the program reaches a synced folder.
//
//   tacklet_library_writer save <id> <date>
//   tacklet_library_writer delete <id>
//   tacklet_library_writer trickle <id> <date> <pause ms>
//   tacklet_library_writer burst <any id> <date>
//
// "trickle" writes the record in place in two halves with a pause between, as
// a sync tool that does not rename might. "burst" saves new captures one after
// the other until it is killed, printing a line as each save begins.
#include "library/CaptureStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    const CaptureStore::Build build{false, QStringLiteral("com.brindlex.Tacklet")};
    const QString folder = CaptureStore::capturesFolder(build);
    CaptureItem item;
    item.id = QUuid::fromString(args.at(1));
    item.originX = 10;
    item.originY = 20;
    item.width = 64;
    item.height = 48;
    if (args.size() >= 3)
        item.date = QDateTime::fromString(args.at(2), Qt::ISODate);

    if (args.at(0) == QLatin1String("save") && args.size() == 3) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const CaptureStore::SaveResult result = CaptureStore::saveCaptureIn(folder, image, item);
        if (!result.succeeded())
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return result.succeeded() ? 0 : 1;
    }
    if (args.at(0) == QLatin1String("burst") && args.size() == 3) {
        QImage image(640, 400, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 7, y * 3, x ^ y));
        for (;;) {
            item.id = QUuid::createUuid();
            std::printf("saving\n");
            std::fflush(stdout);
            CaptureStore::saveCaptureIn(folder, image, item);
        }
    }
    if (args.at(0) == QLatin1String("delete") && args.size() == 2) {
        CaptureStore::deleteCaptureFilesIn(folder, item);
        return 0;
    }
    if (args.at(0) == QLatin1String("trickle") && args.size() == 4) {
        const QByteArray record = item.toJson().value_or(QByteArray());
        QFile file(folder + u'/' + CaptureStore::recordFileName(item.id));
        if (record.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return 1;
        file.write(record.left(record.size() / 2));
        QThread::msleep(args.at(3).toULong());
        file.write(record.mid(record.size() / 2));
        return 0;
    }
    return 2;
}
