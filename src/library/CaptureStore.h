#pragma once

#include "library/CaptureItem.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The library folder and everything stored in it. A capture is three files
// named after its id: ID.png (the full image), ID.thumb.png (a reduced picture
// whose longer side is at most 400 pixels) and ID.json (the record, written
// last, so that a record always has its pictures beside it). The folder is resolved afresh by every operation; nothing
// is kept.
//
// The folder lives in the synced container when the user has one (a folder kept
// in step across their machines by their own sync tool, named by the
// TACKLET_SYNC_FOLDER environment variable): <container>/Documents/Captures.
// Otherwise, and always in a development build, it is the local
// <application support>/<bundle identifier>/Captures.
namespace CaptureStore {

inline constexpr char syncFolderVariable[] = "TACKLET_SYNC_FOLDER";
inline constexpr int thumbnailMaxSide = 400;

// What the folder choice depends on besides the environment.
struct Build
{
    bool isDevelopment = false;
    QString bundleIdentifier;

    // The running program's values.
    static Build current();
};

// The synced container: TACKLET_SYNC_FOLDER when set and an existing folder.
std::optional<QString> syncContainerFolder();
// The container's "Documents" folder; nothing without a container or in a
// development build. Not created.
std::optional<QString> ubiquityDocumentsFolder(const Build &build = Build::current());
// <application support>/<bundle identifier>, created when missing.
QString localBaseFolder(const Build &build = Build::current());
// The library folder, created when missing (a failure to create it shows in the
// operation that follows).
QString capturesFolder(const Build &build = Build::current());

// The locations of a capture's files; they need not exist.
QString recordFile(const QUuid &id, const Build &build = Build::current());
QString imageFile(const QUuid &id, const Build &build = Build::current());
QString thumbnailFile(const QUuid &id, const Build &build = Build::current());
QString recordFileName(const QUuid &id);
QString imageFileName(const QUuid &id);
QString thumbnailFileName(const QUuid &id);

// The thumbnail's pixel size for a source of the given pixel size: scaled by
// min(400 / width, 400 / height, 1), each side truncated. Never enlarged.
QSize thumbnailPixelSize(const QSize &source);
// The image as PNG at its full pixel resolution; empty when the image is null
// or encoding fails.
QByteArray pngData(const QImage &image);
// The thumbnail as 8-bit RGBA PNG whose nominal size is half its pixel size
// (144 dots per inch); empty when there is nothing to encode.
QByteArray thumbnailData(const QImage &image);
// A PNG of an image, made on another thread once started.
class PendingPng
{
public:
    PendingPng() = default;
    explicit PendingPng(const QImage &image);
    // One whose image comes with provide(image).
    static PendingPng forImageToCome();
    // The bytes; not valid for a default-made PendingPng. Never finishes
    // before start() (it ends empty if every copy goes without a start).
    QFuture<QByteArray> bytes() const;
    // Gives the image to encode, without starting; main thread.
    void provide(const QImage &image) const;
    // Starts the encoding on the shared thread pool, or once the image is
    // provided; later calls do nothing. Any thread.
    void start() const;
    // A call of start() that keeps nothing alive: once every copy is gone it
    // does nothing (and the bytes have ended empty).
    std::function<void()> starter() const;

private:
    struct State;
    explicit PendingPng(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

enum class PngEncoding {
    Now,
    // The caller starts it once more urgent work (a capture's pin) is done,
    // or another program asking for the bytes does, whichever comes first.
    WhenStarted
};

// Puts the image on the clipboard as PNG and nothing else. The clipboard is
// offered at once; the PNG is encoded on another thread, and a program that
// asks before it is ready gets it when it is. Returns the encoding, so that
// storing the capture uses the same bytes (not valid where the clipboard is
// Qt's own, which encodes when first asked). Does nothing for a null image.
// Main thread only.
PendingPng copyImageToClipboard(const QImage &image, PngEncoding encoding = PngEncoding::Now);
// Takes the clipboard for a PNG whose image is still being cut out, so that
// other programs learn of it a little sooner; the image comes with
// png.provide(image), and a program asking for the bytes starts the
// encoding as png.start() does. False where the clipboard cannot
// be offered ahead (Qt's own clipboard): copy the image once it is there
// instead. Main thread only.
bool offerPngAhead(const PendingPng &png);
// Gives up an offer made ahead whose image never came.
void withdrawPngOffer();

struct SaveResult
{
    QString error; // empty on success
    bool succeeded() const { return error.isEmpty(); }
};

struct LoadResult
{
    QList<CaptureItem> captures; // newest first
    QString error;               // set when the folder cannot be listed
    int skippedRecords = 0;      // ".json" files that did not read as records
    bool succeeded() const { return error.isEmpty(); }
};

// A synced container named in the environment that is not there (an
// unmounted share, a sync tool not started yet): captures are then saved in
// the local folder and noted as awaiting the container. Once it is back they
// are moved into its library folder, pictures first, then the record.
bool syncFolderConfigured();
// The list of captures awaiting the container: one id a line, in the local
// base folder.
QString awaitingSyncListFile(const Build &build = Build::current());
// Notes a capture saved locally while the container was missing.
void noteAwaitingSync(const QUuid &id, const Build &build = Build::current());
// Moves the noted captures from the local library folder into the container's
// when it is there; returns how many moved. Captures that could not be moved
// stay noted for the next time.
int moveAwaitingCapturesIn(const QString &localFolder, const QString &syncedFolder, const QString &listFile);

// The file work itself, on the calling thread, in a given folder.
//
// Each file is written under a temporary name (never one ending in ".json")
// and renamed into place once complete, so a reader sees either no file or the
// whole file. A failed save removes the files it already wrote.
// `png`, when not empty, is the image already encoded.
SaveResult saveCaptureIn(const QString &folder, const QImage &image, const CaptureItem &item,
                         const QByteArray &png = {});
// Reads every "*.json" entry of the folder (exact, case-sensitive extension);
// entries that cannot be read or decoded are skipped. Sorted newest first,
// equal dates keeping their listing order.
LoadResult loadCapturesFrom(const QString &folder);
// Removes temporary files that a save ended in the middle (a crash, a kill,
// a machine switched off) left behind, once they are older than the given
// time: a temporary that new may still be in the middle of its write, here or
// on another machine. Returns how many went.
int removeLeftoverTemporariesIn(const QString &folder, const QDateTime &olderThan);
// Removes the record, then the image, then the thumbnail; each failure
// (a missing file included) is ignored.
void deleteCaptureFilesIn(const QString &folder, const CaptureItem &item);

// The same operations on the resolved library folder, run off the calling
// thread. Deliver results to the main thread with QFuture::then(context, ...).
// The image is shared, not copied; the caller may go on using it.
QFuture<SaveResult> saveCapture(const QImage &image, const CaptureItem &item, const Build &build = Build::current(),
                                QFuture<QByteArray> encodedPng = {});
QFuture<LoadResult> loadCaptures(const Build &build = Build::current());
QFuture<void> deleteCaptureFiles(const CaptureItem &item, const Build &build = Build::current());
// Nothing (0) when the container is still missing or nothing awaits it.
QFuture<int> moveAwaitingCaptures(const Build &build = Build::current());

} // namespace CaptureStore
