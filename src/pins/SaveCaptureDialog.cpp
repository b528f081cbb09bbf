/*
 * Builds the save dialog for one capture without showing it; the caller opens it, and the dialog
 * deletes itself on close.
 */
#include "SaveCaptureDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QFileDialog *makeSaveCaptureDialog(QWidget *parent, const QString &suggestedName, SaveDialogStacking stacking)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Save Capture"));
    dialog->setObjectName(QStringLiteral("Save capture"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (stacking == SaveDialogStacking::AbovePins) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PNG image (*.png)"));
    // A name typed without an extension gets .png added.
    dialog->setDefaultSuffix(QStringLiteral("png"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // This falls back to home when no Pictures folder is known or the folder does not exist.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    dialog->setDirectory(folder);
    dialog->selectFile(suggestedName);
    return dialog;
}
