#include "LibraryCaptureActions.h"

#include "capture/CaptureCoordinator.h"
#include "library/CaptureStore.h"
#include "library/LibraryGridRules.h"
#include "library/LibraryViewModel.h"
#include "pins/FloatingCaptureGeometry.h"
#include "pins/FloatingCapturePanel.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

namespace LibraryCaptureActions {

namespace {

// Captures are screen-sized; a file far beyond any screen is not read.
constexpr qint64 largestImageFile = 512LL * 1024 * 1024;

} // namespace

std::optional<QImage> readImage(const QString &imagePath)
{
    const QFileInfo info(imagePath);
    if (!info.isFile() || info.size() <= 0 || info.size() > largestImageFile)
        return std::nullopt;
    QImageReader reader(imagePath, "png");
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> readFileBytes(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > largestImageFile)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.size() != info.size())
        return std::nullopt;
    return bytes;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void pinAgain(CaptureCoordinator &coordinator, const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
    const std::optional<QImage> image = readImage(CaptureStore::imageFile(item.id));
    if (!image)
        return;
    CaptureStore::copyImageToClipboard(*image);
    coordinator.pinCapture(*image, item, CaptureCoordinator::Toast::Shown);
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
    auto *dialog = new QFileDialog(parent, QStringLiteral("Save Capture"));
    dialog->setObjectName(QStringLiteral("Save capture"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PNG image (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    dialog->setDirectory(folder);
    dialog->selectFile(LibraryGridRules::saveFileName(item.date));
    const QUuid id = item.id;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [id](const QString &path) {
        if (path.isEmpty())
            return;
        // The dialog has already asked before replacing an existing file.
        if (const std::optional<QByteArray> bytes = readFileBytes(CaptureStore::imageFile(id)))
            writeFileAtomically(FloatingCaptureGeometry::pngPath(path), *bytes);
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

void deleteNow(CaptureCoordinator &coordinator, LibraryViewModel &library, const CaptureItem &item)
{
    TACKLET_ASSERT_MAIN_THREAD();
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
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<CaptureCoordinator> weakCoordinator(&coordinator);
    QPointer<LibraryViewModel> weakLibrary(&library);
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
    coordinator.unpinCapture(item.id);
    coordinator.pinCapture(*image, item, CaptureCoordinator::Toast::Hidden);
    return coordinator.activePanels().isEmpty() ? nullptr : coordinator.activePanels().last();
}

} // namespace LibraryCaptureActions
