// Opaque PNG files kept at their size, read into a grey raster without Qt's image library: the pixels
// PngDirect decodes go straight through the luma tables, with the values RasterImage.cpp gives the
// same pixels as a QImage. Every other file (and every PNG file this does not take) goes to
// RasterImage::fromFile, which also reports what cannot be read.
#include "core/pipeline/ImageFileCheck.h"
#include "core/pipeline/PngDirect.h"
#include "core/pipeline/RasterImage.h"
#include "core/pipeline/RasterLuma.h"
#include "core/support/text/NumberFormat.h"

#include <algorithm>
#include <limits>

namespace ostrel {

namespace RasterLuma {

std::optional<ScaledSize> scaledSizeFor(std::int64_t w0, std::int64_t h0, int maxDimension) {
    if (w0 < 2 || h0 < 2) return std::nullopt;
    const std::int64_t longest = std::max(w0, h0);
    const double scale =
        longest > maxDimension ? static_cast<double>(maxDimension) / static_cast<double>(longest) : 1.0;
    const auto w = roundedInt64(scale * static_cast<double>(w0));
    const auto h = roundedInt64(scale * static_cast<double>(h0));
    if (!w || !h) return std::nullopt;
    const std::int64_t wc = std::max<std::int64_t>(*w, 2);
    const std::int64_t hc = std::max<std::int64_t>(*h, 2);
    if (wc > std::numeric_limits<int>::max() || hc > std::numeric_limits<int>::max()) return std::nullopt;
    return ScaledSize{static_cast<int>(wc), static_cast<int>(hc)};
}

}  // namespace RasterLuma

namespace {

// Bytes a pixel of the formats PngDirect decodes into takes (a 1-bit pixel counts as a byte, as the
// general reader counts it).
std::int64_t directBytesPerPixel(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ? 4 : 1;
}

// The luma of decoded opaque pixels: grey by the grey table, palette and 1-bit images by a table of
// their colours, RGB by the channel tables.
RasterImage opaqueRaster(const PngDirect::Pixels& pixels) {
    const QImage::Format format = pixels.layout.format;
    std::optional<RasterLuma::IndexLuma> byIndex;
    if (format == QImage::Format_Grayscale8) {
        byIndex = RasterLuma::tables().byGrey;
    } else if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
        RasterLuma::IndexLuma table{};
        for (std::size_t v = 0; v < pixels.colours.size(); ++v) {
            table[v] = RasterLuma::opaqueLuma(RasterLuma::tables(), pixels.colours[v]);
        }
        byIndex = table;
    }
    return RasterLuma::opaqueRaster(pixels.layout.width, pixels.layout.height, format, byIndex,
                                    [&pixels](int y) { return pixels.row(y); });
}

}  // namespace

std::optional<RasterImage> RasterImage::fromDirectPng(std::string_view bytes, int maxDimension) {
    const std::optional<PngDirect::Layout> layout = PngDirect::layoutOf(bytes);
    if (!layout || !layout->opaque) return std::nullopt;
    const auto target = RasterLuma::scaledSizeFor(layout->width, layout->height, maxDimension);
    if (!target || target->width != layout->width || target->height != layout->height) return std::nullopt;
    if (std::int64_t{layout->width} * layout->height * directBytesPerPixel(layout->format) > kMaxDecodeBytes) {
        return std::nullopt;
    }
    const PngDirect::Pixels pixels = PngDirect::decodePixels(bytes, *layout);
    if (!pixels.data) return std::nullopt;
    return opaqueRaster(pixels);
}

}  // namespace ostrel
