// The vision contours' detector image and the contours another detector finds in it: the part of the
// extractor that needs Qt's image library (the extractor itself gives the contour finder the image's
// grey values directly). See ContourExtractor.h.
#include "core/pipeline/ContourExtractor.h"
#include "core/pipeline/PrefaultedImage.h"

#include <exception>

namespace ostrel::NeuralRidgeFilter {

std::optional<ContourFinder::ContourTree> findImageContours(const QImage& image,
                                                            const ContourFinder::Options& options) {
    return ContourFinder::findContours(image, options);
}

std::vector<std::vector<VectorPoint>> extractVisionContours(const RasterImage& image, const PreprocessedFields& fields,
                                                            const VectorizerParams& params,
                                                            const ContourDetector& detector) {
    const std::optional<QImage> detectorImage = makePreprocessedVisionImage(image, fields, params);
    if (!detectorImage || !detector) return extractMarchingSquaresContours(fields, params.minPathLengthPx);
    std::optional<ContourFinder::ContourTree> tree;
    try {
        tree = detector(*detectorImage, visionDetectorOptions(image.width, image.height));
    } catch (const std::exception&) {
        tree.reset();  // a failing detector counts as one that found nothing
    }
    return detail::contoursOrFallback(tree, image, fields, params);
}

std::optional<QImage> makePreprocessedVisionImage(const RasterImage& /*image*/, const PreprocessedFields& fields,
                                                  const VectorizerParams& /*params*/) {
    if (!detail::detectorImageFits(fields)) return std::nullopt;
    const int width = static_cast<int>(fields.width);
    const int height = static_cast<int>(fields.height);
    QImage rgba = prefaultedImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) return std::nullopt;
    rgba.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        uchar* line = rgba.scanLine(y);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = row + static_cast<std::size_t>(x);
            if (fields.binary[i] == 0) continue;
            const std::uint8_t g = detail::detectorInkGrey(fields.ridgeField[i]);
            uchar* px = line + 4 * x;
            px[0] = g;
            px[1] = g;
            px[2] = g;
            px[3] = 255;
        }
    }
    return rgba;
}

}  // namespace ostrel::NeuralRidgeFilter
