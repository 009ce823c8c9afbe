// The command line's --vectorize of opaque PNG files kept at their size (the usual scans and line art),
// as a module without Qt: such a run loads none of Qt's libraries nor the forty-odd libraries they
// bring (Unicode tables, fonts, shaping, OpenGL, X11, D-Bus), which take longer to load than a small
// drawing takes to make. Every other input is declined with nothing done, and the program then runs it
// in the full command-line module (CommandLineModule.cpp).
#include "app/launch/LaunchDispatch.h"
#include "app/remote/HeadlessCLI.h"
#include "core/support/parallel/ParallelFor.h"

#include <cstdio>
#include <optional>
#include <variant>

/// The module's one entry: runs --vectorize and ends the process when the input is one it reads;
/// otherwise returns, with no thread of its own left running.
extern "C" __attribute__((visibility("default"))) void ostrelRunDirectVectorize(int argc, char** argv) {
    const ostrel::LaunchMode launch = ostrel::startCommandLineRun(argc, argv);
    if (const auto* vectorize = std::get_if<ostrel::LaunchVectorize>(&launch)) {
        if (const std::optional<int> status =
                ostrel::HeadlessCLI::runDirectVectorize(vectorize->arguments, stdout, stderr)) {
            ostrel::HeadlessCLI::exitAlone(*status);
        }
    }
    ostrel::endParallelWorkers();  // declined: the full module's run starts its own
}
