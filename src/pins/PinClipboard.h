#pragma once

class QImage;

// Puts a pinned capture's image on the clipboard as PNG.
namespace PinClipboard {

void copyImage(const QImage &image);

} // namespace PinClipboard
