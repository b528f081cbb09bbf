#pragma once

#include "library/CaptureItem.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class CaptureCoordinator;
class FloatingCapturePanel;
class LibraryViewModel;
class QWidget;

// What the library grid does with one stored capture. Every file problem is
// quiet: a capture whose image cannot be read (not written yet, still on its
// way from another machine, damaged) is neither pinned, copied nor carried.
namespace LibraryCaptureActions {

// The capture's full image, or nothing when its file is not a regular file
// holding a picture within the decode limit.
std::optional<QImage> readImage(const QString &imagePath);
// The bytes of a regular file of sensible size, or nothing.
std::optional<QByteArray> readFileBytes(const QString &path);

// Copies the image and pins it again, with the "Copied" note.
void pinAgain(CaptureCoordinator &coordinator, const CaptureItem &item);
// Copies the image; nothing is pinned.
void copy(const CaptureItem &item);
// Offers to save the capture's PNG under a name of the user's choice.
void save(const CaptureItem &item, QWidget *parent);
// Unpins the capture and deletes it from the library at once.
void deleteNow(CaptureCoordinator &coordinator, LibraryViewModel &library, const CaptureItem &item);
// Asks first ("Delete" or "Cancel"); deletes only on "Delete". Returns the
// open question (it deletes itself when answered).
QWidget *deleteAfterConfirmation(CaptureCoordinator &coordinator, LibraryViewModel &library, const CaptureItem &item,
                                 QWidget *parent);
// Pins the capture afresh without the note and without touching the
// clipboard, and gives its new panel to be moved with the pointer; nothing
// when the image cannot be read.
FloatingCapturePanel *carry(CaptureCoordinator &coordinator, const CaptureItem &item);

// Saves a copy of the capture's PNG at a place the user chose, whole or not
// at all, readable as the user's other files are. Empty on success, otherwise
// what went wrong.
QString saveCopy(const QString &imagePath, const QString &destination);

} // namespace LibraryCaptureActions
