// The grey raster's arithmetic shared by its two readers: RasterImage.cpp (any image, through Qt's
// image library) and RasterImageDirect.cpp (opaque PNG files decoded here, without it). Both give the
// same luma for the same pixels.
#pragma once

#include "core/pipeline/RasterImage.h"
#include "core/support/parallel/ParallelFor.h"
#include "core/support/parallel/PrefaultedVector.h"

#include <QImage>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel::RasterLuma {

/// Rows per parallel chunk of the pixel loops.
inline constexpr std::size_t kRowsPerChunk = 16;

/// BT.601 luma of (r, g, b) with coverage a (0…1) over white: the value every path produces, summed
/// in this order.
inline float compositeLuma(float r, float g, float b, float a) {
    return (0.299f * r + 0.587f * g + 0.114f * b) * a + (1.0f - a) * 255.0f;
}

/// Luma of opaque 8-bit pixels by table: byGrey[v] is the luma of the grey v; byRed/byGreen/byBlue are
/// the weighted channels, added in the order compositeLuma adds them. With a = 255 / 255 = 1 exactly,
/// the composite is sum × 1 + 0 × 255, the sum itself.
struct Tables {
    std::array<float, 256> byGrey{};
    std::array<float, 256> byRed{};
    std::array<float, 256> byGreen{};
    std::array<float, 256> byBlue{};
};

inline const Tables& tables() {
    static const Tables tables = [] {
        Tables t;
        for (int v = 0; v < 256; ++v) {
            const auto f = static_cast<float>(v);
            t.byGrey[static_cast<std::size_t>(v)] = compositeLuma(f, f, f, 1.0f);
            t.byRed[static_cast<std::size_t>(v)] = 0.299f * f;
            t.byGreen[static_cast<std::size_t>(v)] = 0.587f * f;
            t.byBlue[static_cast<std::size_t>(v)] = 0.114f * f;
        }
        return t;
    }();
    return tables;
}

/// Luma of an opaque colour, by the tables `t`.
inline float opaqueLuma(const Tables& t, QRgb p) {
    return t.byRed[static_cast<std::size_t>(qRed(p))] + t.byGreen[static_cast<std::size_t>(qGreen(p))] +
           t.byBlue[static_cast<std::size_t>(qBlue(p))];
}

/// Luma of every value a pixel of a format read by index can hold (8-bit grey and palette: 256, 1-bit
/// palette: 2); table[v] is the luma of a pixel holding v.
using IndexLuma = std::array<float, 256>;

/// Luma of `width` pixels of a row of a format read by index, by `table`.
inline void indexedRowLuma(const uchar* row, QImage::Format format, int width, const IndexLuma& table, float* out) {
    if (format == QImage::Format_Mono) {
        for (int x = 0; x < width; ++x) out[x] = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
    } else if (format == QImage::Format_MonoLSB) {
        for (int x = 0; x < width; ++x) out[x] = table[(row[x >> 3] >> (x & 7)) & 1];
    } else {
        for (int x = 0; x < width; ++x) out[x] = table[row[x]];
    }
}

/// Luma of `width` opaque 32-bit pixels.
inline void rgbRowLuma(const QRgb* row, int width, float* out) {
    const Tables& t = tables();
    for (int x = 0; x < width; ++x) out[x] = opaqueLuma(t, row[x]);
}

/// The raster of an opaque width × height image whose row y starts at rowOf(y): its pixels read by
/// `byIndex` in `format` (a format read by index) when given, else as 32-bit opaque pixels.
template <class RowOf>
RasterImage opaqueRaster(int width, int height, QImage::Format format, const std::optional<IndexLuma>& byIndex,
                         const RowOf& rowOf) {
    RasterImage raster;
    raster.width = width;
    raster.height = height;
    raster.luma = unwrittenBuffer<float>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    parallelFor(static_cast<std::size_t>(height), kRowsPerChunk, [&](std::size_t first, std::size_t last) {
        for (std::size_t y = first; y < last; ++y) {
            float* out = raster.luma.data() + y * static_cast<std::size_t>(width);
            const uchar* row = rowOf(static_cast<int>(y));
            if (byIndex) {
                indexedRowLuma(row, format, width, *byIndex, out);
            } else {
                rgbRowLuma(reinterpret_cast<const QRgb*>(row), width, out);
            }
        }
    });
    return raster;
}

struct ScaledSize {
    int width = 0;
    int height = 0;
};

/// The size an image of w0 × h0 takes with its longer side limited to maxDimension: never enlarged,
/// each side rounded half away from zero and at least 2. None when w0 or h0 is below 2.
[[nodiscard]] std::optional<ScaledSize> scaledSizeFor(std::int64_t w0, std::int64_t h0, int maxDimension);

}  // namespace ostrel::RasterLuma
