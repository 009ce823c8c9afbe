// The contour finder on a QImage: its grey over white, then the finder on those values. Kept apart from
// the finder, which needs no image library.
#include "core/pipeline/ContourFinder.h"

#include "core/support/parallel/ParallelFor.h"
#include "core/support/parallel/PrefaultedVector.h"

#include <QImage>

#include <algorithm>

namespace ostrel::ContourFinder {

namespace {

// Rows per parallel chunk of the conversion.
constexpr std::size_t kRowsPerChunk = 16;

}  // namespace

ContourTree findContours(const QImage& image, const Options& options) {
    if (image.isNull()) return {};
    // Premultiplied RGBA is read directly (the detector image is in it); anything else is converted.
    const QImage rgba = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) return {};
    const std::int64_t width = rgba.width();
    const std::int64_t height = rgba.height();
    auto grey = prefaultedVector<std::uint8_t>(static_cast<std::size_t>(width * height));
    parallelFor(static_cast<std::size_t>(height), kRowsPerChunk, [&](std::size_t first, std::size_t last) {
        for (std::size_t y = first; y < last; ++y) {
            const uchar* line = rgba.constScanLine(static_cast<int>(y));
            std::uint8_t* out = grey.data() + static_cast<std::int64_t>(y) * width;
            for (std::int64_t x = 0; x < width; ++x) {
                const uchar* px = line + 4 * x;
                // Premultiplied grey over white: g × a / 255 + (255 − a).
                const int g = (11 * px[0] + 16 * px[1] + 5 * px[2]) / 32;
                out[x] = static_cast<std::uint8_t>(std::min(255, g + 255 - px[3]));
            }
        }
    });
    return findContours(grey, width, height, options);
}

}  // namespace ostrel::ContourFinder
