#include "PngEncoder.h"

#include <png.h>
#include <zlib.h>

namespace PngEncoder {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void flushNothing(png_structp)
{}

[[noreturn]] void failQuietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{}

// The image in a layout libpng can take row by row without a copy of the whole
// picture where possible: 32-bit (A)RGB in memory order B, G, R, A/X on
// little-endian machines, else byte-ordered RGBA/RGBX.
struct RowSource
{
    QImage image;
    bool hasAlpha = false;
    bool blueFirst = false;
};

RowSource rowSource(const QImage &image)
{
    RowSource source;
    source.hasAlpha = image.hasAlphaChannel();
    constexpr bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    const QImage::Format wanted = littleEndian ? (source.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32)
                                               : (source.hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    source.image = image.format() == wanted ? image : image.convertToFormat(wanted);
    source.blueFirst = littleEndian;
    return source;
}

} // namespace

QByteArray encode(const QImage &image, Compression compression)
{
    if (image.isNull())
        return {};
    const RowSource source = rowSource(image);
    if (source.image.isNull())
        return {};
    const QImage &pixels = source.image;

    QByteArray bytes;
    bytes.reserve(64 * 1024);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, appendBytes, flushNothing);
    if (compression == Compression::Fast) {
        // zlib's fastest level with the "up" filter: a fraction of the default's
        // time, and screen pictures still shrink well.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    } else if (compression == Compression::Stored) {
        png_set_compression_level(png, 2);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    } else {
        png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    }
    png_set_IHDR(png, info, png_uint_32(pixels.width()), png_uint_32(pixels.height()), 8,
                 source.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()), png_uint_32(image.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (source.blueFirst)
        png_set_bgr(png);
    if (!source.hasAlpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < pixels.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace PngEncoder
