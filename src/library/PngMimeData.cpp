/*
 * Offers one image under the single type "image/png" and encodes it only when first asked for. The
 * first pngBytes call, made directly or through retrieveData, encodes with Fast compression, marks
 * the data encoded and drops the image.
 */
#include "PngMimeData.h"

#include "library/PngEncoder.h"

PngMimeData::PngMimeData(const QImage &image) : m_image(image)
{}

QStringList PngMimeData::formats() const
{
    return {pngMimeType};
}

bool PngMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == pngMimeType;
}

QByteArray PngMimeData::pngBytes() const
{
    // An encode that failed is not tried again: the flag stays set and later calls return the same
    // empty bytes.
    if (!m_encoded) {
        m_png = PngEncoder::encode(m_image, PngEncoder::Compression::Fast);
        m_encoded = true;
        m_image = QImage();
    }
    return m_png;
}

QVariant PngMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    Q_UNUSED(type);
    if (mimeType != pngMimeType)
        return {};
    const QByteArray bytes = pngBytes();
    if (bytes.isEmpty())
        return {};
    return bytes;
}
