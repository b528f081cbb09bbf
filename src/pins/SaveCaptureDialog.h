#pragma once

#include <QString>

class QFileDialog;
class QWidget;

enum class SaveDialogStacking { Normal, AbovePins };

// The Save… dialog for one capture: PNG only, starting in Pictures (or the
// home folder) with the suggested name; it deletes itself when closed. Above
// the pins it is always Qt's own dialog, since a desktop's dialog cannot be
// kept above them and would open under the capture it saves.
QFileDialog *makeSaveCaptureDialog(QWidget *parent, const QString &suggestedName, SaveDialogStacking stacking);
