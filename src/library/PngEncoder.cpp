#include "PngEncoder.h"

#include <QBuffer>
#include <QImageWriter>

namespace PngEncoder {

QByteArray encode(const QImage &image, Compression compression)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt maps a quality of 80 to zlib level 1.
    if (compression == Compression::Fast)
        writer.setQuality(80);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace PngEncoder
