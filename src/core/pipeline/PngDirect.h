// PNG images of the layouts line art comes in, decoded straight from the file's bytes: 8-bit grey,
// 1-bit grey, 1-bit or 8-bit palette, and 8-bit RGB, grey with alpha and RGBA images, not interlaced.
// The image's whole zlib stream is inflated in one call (libdeflate: several times zlib's speed on the
// large stream of a scan, which Qt's reader inflates piece by piece, on one thread) and its rows are
// unfiltered in place, into an image of the format, colour table and pixels Qt's own PNG reader makes
// of the same file. Every other layout, and any file with something unusual (a chunk out of order or
// not known here, a wrong CRC, a stream that does not inflate to exactly the image's rows, an unknown
// filter, a palette index past the palette), is left to Qt's reader, which then reads it as it always
// did.
#pragma once

#include <QImage>
#include <QRgb>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel::PngDirect {

/// What the header of a PNG file read here declares: its size and the format Qt's reader gives it.
struct Layout {
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_Invalid;
    bool opaque = true;  // no pixel can be other than opaque: no alpha channel, no transparent palette entry
};

/// A decoded image's pixels, laid out as in the QImage of its format: rows of `bytesPerLine` bytes,
/// the colour table of palette and 1-bit images in `colours`. Made without Qt's image library.
struct Pixels {
    Layout layout;
    qsizetype bytesPerLine = 0;
    std::vector<QRgb> colours;
    std::unique_ptr<uchar[]> data;  // null when the bytes could not be decoded

    [[nodiscard]] const uchar* row(int y) const noexcept { return data.get() + y * bytesPerLine; }
};

/// The layout of `bytes` when they are a PNG file of a layout read here; none otherwise.
[[nodiscard]] std::optional<Layout> layoutOf(std::string_view bytes);

/// The pixels of `bytes` (whose layout is `layout`), or null pixels when they are not a well-formed
/// file of it. Their one buffer first holds the inflated rows, so it takes the larger of the image
/// and the rows; the caller bounds the layout's size before asking.
[[nodiscard]] Pixels decodePixels(std::string_view bytes, const Layout& layout);

/// The same as an image (PngDirectImage.cpp, which needs Qt's image library), or a null image.
[[nodiscard]] QImage decode(std::string_view bytes, const Layout& layout);

}  // namespace ostrel::PngDirect
