#include "PngEncoder.h"

#include "platform/MemoryRelease.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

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

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    const char be[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    bytes.append(be, 4);
}

// Appends a chunk whose data is already in place at the end of bytes, after
// room left for its length and type.
void closeChunk(QByteArray &bytes, qsizetype chunkStart, const char type[4])
{
    const qsizetype length = bytes.size() - chunkStart - 8;
    char *start = bytes.data() + chunkStart;
    const quint32 size = quint32(length);
    const char be[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    std::memcpy(start, be, 4);
    std::memcpy(start + 4, type, 4);
    appendBigEndian(bytes, quint32(libdeflate_crc32(0, start + 4, size_t(length) + 4)));
}

void appendChunk(QByteArray &bytes, const char type[4], const QByteArray &data)
{
    const qsizetype start = bytes.size();
    bytes.append(8, '\0');
    bytes.append(data);
    closeChunk(bytes, start, type);
}

// The largest picture encoded in one piece of memory; larger ones stream
// their rows through libpng instead of holding two copies at once.
constexpr qsizetype largestWholeEncoding = qsizetype(64) << 20;

// The rows with the "up" filter, compressed in one go: several times faster
// than zlib at its fastest level, and smaller.
QByteArray encodeWhole(const RowSource &source, const QImage &original, int level)
{
    const QImage &pixels = source.image;
    const int width = pixels.width();
    const int height = pixels.height();
    const int channels = source.hasAlpha ? 4 : 3;
    const qsizetype rowBytes = 1 + qsizetype(width) * channels;
    std::vector<uchar> filtered(size_t(rowBytes * height));
    std::vector<uchar> previous(size_t(rowBytes - 1), 0);
    std::vector<uchar> current(size_t(rowBytes - 1));
    for (int y = 0; y < height; ++y) {
        const uchar *in = pixels.constScanLine(y);
        uchar *row = current.data();
        if (source.blueFirst) {
            for (int x = 0; x < width; ++x, in += 4, row += channels) {
                row[0] = in[2];
                row[1] = in[1];
                row[2] = in[0];
                if (channels == 4)
                    row[3] = in[3];
            }
        } else {
            for (int x = 0; x < width; ++x, in += 4, row += channels)
                std::memcpy(row, in, size_t(channels));
        }
        uchar *out = filtered.data() + rowBytes * y;
        out[0] = 2; // up
        for (qsizetype i = 0; i < rowBytes - 1; ++i)
            out[1 + i] = uchar(current[size_t(i)] - previous[size_t(i)]);
        std::swap(previous, current);
    }

    // A compressor holds about a megabyte of tables: each thread keeps the
    // one it last used rather than allocating them for every capture. Its
    // thread ends once idle, often after the program last gave its free
    // memory back, so the tables are given back as they go.
    struct Compressor
    {
        int level = 0;
        std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> state{nullptr,
                                                                                        libdeflate_free_compressor};
        ~Compressor()
        {
            if (!state)
                return;
            state.reset();
            MemoryRelease::returnFreeMemory();
        }
    };
    thread_local Compressor cached;
    if (!cached.state || cached.level != level) {
        cached.state.reset(libdeflate_alloc_compressor(level));
        cached.level = level;
    }
    libdeflate_compressor *const compressor = cached.state.get();
    if (!compressor)
        return {};

    QByteArray bytes;
    const size_t bound = libdeflate_zlib_compress_bound(compressor, filtered.size());
    bytes.reserve(qsizetype(bound) + 128);
    bytes.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8));                       // bits per channel
    header.append(char(source.hasAlpha ? 6 : 2)); // RGBA or RGB
    header.append(3, '\0');                       // deflate, adaptive filters, no interlace
    appendChunk(bytes, "IHDR", header);
    if (original.dotsPerMeterX() > 0 && original.dotsPerMeterY() > 0) {
        QByteArray physical;
        appendBigEndian(physical, quint32(original.dotsPerMeterX()));
        appendBigEndian(physical, quint32(original.dotsPerMeterY()));
        physical.append(char(1)); // metre
        appendChunk(bytes, "pHYs", physical);
    }
    const qsizetype dataStart = bytes.size();
    bytes.resize(dataStart + 8 + qsizetype(bound));
    const size_t compressed =
        libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), bytes.data() + dataStart + 8, bound);
    if (compressed == 0)
        return {};
    bytes.resize(dataStart + 8 + qsizetype(compressed));
    closeChunk(bytes, dataStart, "IDAT");
    const qsizetype end = bytes.size();
    bytes.append(8, '\0');
    closeChunk(bytes, end, "IEND");
    return bytes;
}

// Rows streamed through libpng and zlib.
QByteArray encodeRowByRow(const RowSource &source, const QImage &image, Compression compression)
{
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

} // namespace

QByteArray encode(const QImage &image, Compression compression)
{
    if (image.isNull())
        return {};
    const RowSource source = rowSource(image);
    if (source.image.isNull())
        return {};
    const QImage &pixels = source.image;
    QByteArray bytes =
        compression != Compression::Default && qsizetype(pixels.width()) * pixels.height() * 4 <= largestWholeEncoding
            ? encodeWhole(source, image, compression == Compression::Fast ? 1 : 2)
            : encodeRowByRow(source, image, compression);
    // The encoding reserved room for pixels that do not compress at all; the
    // bytes may be kept for as long as the clipboard offers them, and a screen
    // usually compresses to a small part of that room. Shrinking in place
    // copies nothing.
    bytes.squeeze();
    return bytes;
}

} // namespace PngEncoder
