// --vectorize of any input (the built-in drawings and every image file RasterImage reads, through Qt's
// image library) and the help. The command line's lean module does without this file.
#include "app/remote/HeadlessCLI.h"

#include "core/pipeline/RasterImage.h"
#include "core/pipeline/SyntheticDrawing.h"
#include "core/support/system/FileWriting.h"
#include "core/support/text/NumberFormat.h"

#include <QThreadPool>

#include <utility>

namespace ostrel::HeadlessCLI {

int runVectorize(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    const VectorizeRequest request = parseVectorizeArguments(arguments);
    std::optional<RasterImage> image;
    const auto preset = syntheticPresetFromRaw(asciiLower(request.input));
    if (preset || request.input.empty()) {
        image = SyntheticDrawing::generate(preset.value_or(SyntheticPreset::portrait), kPresetDocumentWidth,
                                           kPresetDocumentHeight);
    } else {
        image = RasterImage::fromFile(expandUserPath(request.input), kDocumentMaxDimension);
    }
    return vectorizeImage(std::move(image), request, out, err);
}

namespace {

// Ends the process once the threads Qt's image conversions started have ended too.
[[noreturn]] void exitAfterQtThreads(int status) {
    QThreadPool::globalInstance()->waitForDone();
    exitAlone(status);
}

}  // namespace

void printHelpAndExit() { exitAfterQtThreads(runHelp(stdout)); }

void runVectorizeAndExit(const std::vector<std::string>& arguments) {
    exitAfterQtThreads(runVectorize(arguments, stdout, stderr));
}

}  // namespace ostrel::HeadlessCLI
