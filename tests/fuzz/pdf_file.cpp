// A PDF document's bytes through the page renderer: page 0 at a small size, which must come out within
// that size, or not at all.
//
// Each document renders in a child process held to a time limit, as the program renders in its bounded
// renderer child: Qt's PDF library never returns from some documents (a page tree that lists itself
// among its own pages), and the program cuts those at its time limit and refuses the file. A child cut
// here is that refusal, not a finding; a child that crashes, trips a sanitizer or gives a wrong page is.
//
// The child hands its coverage counters back through shared memory, so that libFuzzer sees what the
// document reached. The parent's own lines are left out of the coverage, so that a document is never
// kept for the way its child ended (a corpus of cut documents would spend the run waiting on them).
#include "ChildCoverage.h"
#include "core/pdf/PdfPageRenderer.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Far beyond a sound page at this size, far below libFuzzer's own limit per input.
constexpr std::chrono::milliseconds kRenderTimeLimit{200};
constexpr int kWrongPage = 3;

bool rendersASoundPage(const std::uint8_t* data, std::size_t size) {
    constexpr int kSide = 48;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QImage page = ostrel::PdfPage::renderFirstPageHere(bytes, kSide);
    if (page.isNull()) return true;
    return page.width() >= 1 && page.height() >= 1 && std::max(page.width(), page.height()) == kSide &&
           page.format() == QImage::Format_RGB32;
}

// The child's wait status once it ends; none when the time limit cut it (it is killed and reaped).
OSTREL_NO_COVERAGE std::optional<int> waitStatusOf(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + kRenderTimeLimit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) return status;
        if (ended < 0 && errno != EINTR) std::abort();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

[[noreturn]] OSTREL_NO_COVERAGE void reportAndAbort(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == kWrongPage) {
        std::fprintf(stderr, "the page came out larger than asked, empty or in another format\n");
    } else if (WIFEXITED(status)) {
        std::fprintf(stderr, "the renderer child exited with %d\n", WEXITSTATUS(status));
    } else {
        std::fprintf(stderr, "the renderer child died of signal %d\n", WTERMSIG(status));
    }
    std::abort();
}

}  // namespace

extern "C" OSTREL_NO_COVERAGE int LLVMFuzzerInitialize(int*, char***) {
    ostrel::fuzz::shareCoverageWithChildren();
    return 0;
}

extern "C" OSTREL_NO_COVERAGE int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::abort();
    }
    if (child == 0) {
        const bool sound = rendersASoundPage(data, size);
        ostrel::fuzz::handCoverageToParent();
        ::_exit(sound ? 0 : kWrongPage);
    }
    const std::optional<int> status = waitStatusOf(child);
    if (!status) return 0;
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) reportAndAbort(*status);
    ostrel::fuzz::takeCoverageFromChild();
    return 0;
}
