#pragma once

#include <QByteArray>
#include <QImage>
#include <QMimeData>

// Clipboard contents holding one image as "image/png" and nothing else. The
// clipboard can offer it the moment it is set: the PNG is encoded on the first
// request for it (with fast, lossless compression) and kept for later ones.
class PngMimeData : public QMimeData
{
    Q_OBJECT

public:
    static inline const QString pngMimeType = QStringLiteral("image/png");

    explicit PngMimeData(const QImage &image);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    // The PNG bytes, encoding them now when no one asked before.
    QByteArray pngBytes() const;
    bool isEncoded() const { return m_encoded; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    mutable QImage m_image;
    mutable QByteArray m_png;
    mutable bool m_encoded = false;
};
