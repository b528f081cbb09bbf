#pragma once

#include <QByteArray>
#include <QImage>

// Lossless PNG encoding of an image's pixels at full resolution.
namespace PngEncoder {

enum class Compression {
    // zlib's default level: the smallest files, at three times the time.
    Default,
    // What the library stores: a low zlib level with the "up" filter, about a
    // third of the default's time; files grow from a few per cent (detailed
    // pictures) to about half again (large flat areas).
    Stored,
    // The fastest level that still compresses: for the clipboard, where the
    // bytes are wanted at once.
    Fast,
};

// Empty when the image is null or cannot be encoded.
QByteArray encode(const QImage &image, Compression compression = Compression::Default);

} // namespace PngEncoder
