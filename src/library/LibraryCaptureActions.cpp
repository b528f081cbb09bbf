/*
 * Carries out what the library grid does with one stored capture: pin it again, copy it, save a
 * copy elsewhere, delete it with or without a question, and carry it as a fresh panel. Each action
 * that needs the picture reads it from the capture's image file by id, and gives up silently when
 * readImage returns nothing. Pinning and carrying first fit the record's rectangle to the desktop
 * using the image's real pixel size. Dialogs open without blocking and delete themselves. Their
 * callbacks hold only an id, copies, or QPointer guards, so a late answer does not reach objects
 * already destroyed.
 */
#include "LibraryCaptureActions.h"

#include "pins/SaveCaptureDialog.h"

#include "capture/CaptureCoordinator.h"
#include "library/CaptureStore.h"
#include "library/LibraryGridRules.h"
#include "library/LibraryViewModel.h"
#include "library/StoredCapture.h"
#include "pins/FloatingCaptureGeometry.h"
#include "pins/FloatingCapturePanel.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SafeFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

namespace LibraryCaptureActions {

namespace {

// Captures are screen-sized; a file far beyond any screen is not read.
constexpr qint64 largestImageFile = 512LL * 1024 * 1024;

// The record with the rectangle its picture is pinned at: a record whose size
// does not match its picture, or that lies off every screen, is not trusted.
CaptureItem fittedToDesktop(const CaptureItem &item, const QSize &imagePixels)
{
    // pinnedRect decides the rectangle; the copy keeps every other field of the record and only
    // origin and size are replaced.
    const QRectF rect = StoredCapture::pinnedRect(item, imagePixels, StoredCapture::desktopBounds());
    CaptureItem fitted = item;
    fitted.originX = rect.x();
    fitted.originY = rect.y();
    fitted.width = rect.width();
    fitted.height = rect.height();
    return fitted;
}

} // namespace

std::optional<QImage> readImage(const QString &imagePath)
{
    QImage image = StoredCapture::readImage(imagePath);
    // A null image becomes nullopt, so callers test the optional rather than isNull.
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> readFileBytes(const QString &path)
{
    // Reading is capped at 512 MiB; an empty file counts as unreadable, so saveCopy never writes
    // an empty destination.
    std::optional<QByteArray> bytes = SafeFiles::readAll(path, largestImageFile);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

QString saveCopy(const QString &imagePath, const QString &destination)
{
    const std::optional<QByteArray> bytes = readFileBytes(imagePath);
    // The message names the source path; save shows it to the user as the dialog's informative
    // text.
    if (!bytes)
        return QStringLiteral("cannot read %1").arg(imagePath);
    // writeUserFile's result is passed through unchanged: empty on success, otherwise the error.
    return AtomicFile::writeUserFile(destination, *bytes);
}

void pinAgain(CaptureCoordinator &coordinator, const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The image path is resolved from the id in the current build's library folder.
    const std::optional<QImage> image = readImage(CaptureStore::imageFile(item.id));
    if (!image)
        return;
    // The copy uses the default encoding, started at once; the pin follows with the Shown toast.
    CaptureStore::copyImageToClipboard(*image);
    // Fitting uses the decoded image's size, so a record whose stored size disagrees is pinned at
    // the picture's size.
    coordinator.pinCapture(*image, fittedToDesktop(item, image->size()), CaptureCoordinator::Toast::Shown);
}

void copy(const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    if (const std::optional<QImage> image = readImage(CaptureStore::imageFile(item.id)))
        CaptureStore::copyImageToClipboard(*image);
}

void save(const CaptureItem &item, QWidget *parent)
{
    TACKLET_ASSERT_MAIN_THREAD();
    QFileDialog *dialog =
        makeSaveCaptureDialog(parent, LibraryGridRules::saveFileName(item.date), SaveDialogStacking::Normal);
    // Only the id is captured and the path is resolved when a file is chosen, so a capture deleted
    // meanwhile surfaces as a read error.
    const QUuid id = item.id;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [id](const QString &path) {
        if (path.isEmpty())
            return;
        // The dialog has already asked before replacing an existing file.
        const QString error = saveCopy(CaptureStore::imageFile(id), FloatingCaptureGeometry::pngPath(path));
        if (error.isEmpty())
            return;
        qWarning("%s", qPrintable(error));
        auto *problem = new QMessageBox(QMessageBox::Warning, QStringLiteral("Save Capture"),
                                        QStringLiteral("The capture could not be saved."), QMessageBox::Ok);
        problem->setObjectName(QStringLiteral("capture.save.failed"));
        problem->setInformativeText(error);
        // The warning box deletes itself when closed, so nothing else has to own it.
        problem->setAttribute(Qt::WA_DeleteOnClose);
        problem->open();
    });
    // open() returns at once; the choice arrives later through fileSelected.
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

void deleteNow(CaptureCoordinator &coordinator, LibraryViewModel &library, const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    // The capture's panel is removed before the library deletes its entry and files.
    coordinator.unpinCapture(item.id);
    library.deleteCapture(item);
}

QWidget *deleteAfterConfirmation(CaptureCoordinator &coordinator, LibraryViewModel &library, const CaptureItem &item,
                                 QWidget *parent)
{
    TACKLET_ASSERT_MAIN_THREAD();
    auto *box = new QMessageBox(QMessageBox::Warning, LibraryGridRules::deleteConfirmationTitle,
                                LibraryGridRules::deleteConfirmationTitle, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("capture.delete.confirmation"));
    box->setInformativeText(LibraryGridRules::deleteConfirmationText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("capture.delete.confirm"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("capture.delete.cancel"));
    // Cancel is both default and escape button, so Return or Escape never deletes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // If the coordinator or library is destroyed while the box is open, these become null and
    // Delete does nothing.
    QPointer<CaptureCoordinator> weakCoordinator(&coordinator);
    QPointer<LibraryViewModel> weakLibrary(&library);
    // The lambda copies the item and the button pointers; the box's own lifetime bounds the
    // connection.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [=](QAbstractButton *clicked) {
        if (clicked == remove && weakCoordinator && weakLibrary)
            deleteNow(*weakCoordinator, *weakLibrary, item);
    });
    box->open();
    box->raise();
    box->activateWindow();
    return box;
}

FloatingCapturePanel *carry(CaptureCoordinator &coordinator, const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const std::optional<QImage> image = readImage(CaptureStore::imageFile(item.id));
    if (!image)
        return nullptr;
    // Any existing panel for this id goes first, so the new pin replaces it instead of sitting
    // beside it.
    coordinator.unpinCapture(item.id);
    coordinator.pinCapture(*image, fittedToDesktop(item, image->size()), CaptureCoordinator::Toast::Hidden);
    // The new panel is taken to be the last active one; an empty list gives nullptr.
    return coordinator.activePanels().isEmpty() ? nullptr : coordinator.activePanels().last();
}

} // namespace LibraryCaptureActions
