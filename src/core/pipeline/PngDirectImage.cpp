// The directly decoded pixels as a QImage: the one part of the direct PNG decoder that needs Qt's
// image library, kept apart so that a program reading only these files can do without it.
#include "core/pipeline/PngDirect.h"
#include "core/pipeline/PrefaultedImage.h"

#include <utility>

namespace ostrel::PngDirect {

QImage decode(std::string_view bytes, const Layout& layout) {
    Pixels pixels = decodePixels(bytes, layout);
    if (!pixels.data) return {};
    QImage image = imageOwning(std::move(pixels.data), layout.width, layout.height, pixels.bytesPerLine, layout.format);
    if (image.isNull()) return {};
    if (layout.format == QImage::Format_Mono || layout.format == QImage::Format_Indexed8) {
        image.setColorTable(QList<QRgb>(pixels.colours.begin(), pixels.colours.end()));
    }
    return image;
}

}  // namespace ostrel::PngDirect
