// No function of this file may be instrumented for coverage: the compiler would then declare the
// counters' bounds for itself, and the declarations here would take its names from it.
#include "ChildCoverage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

// Set by the linker around the counters of every instrumented function; absent without libFuzzer.
extern "C" __attribute__((weak)) std::uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak)) std::uint8_t __stop___sancov_cntrs[];

namespace ostrel::fuzz {

namespace {

// Zero until shared: plain data, so that no initializer of this file runs instrumented.
struct Counters {
    std::uint8_t* own = nullptr;
    std::uint8_t* shared = nullptr;
    std::size_t size = 0;
};
Counters counters;

}  // namespace

OSTREL_NO_COVERAGE void shareCoverageWithChildren() {
    std::uint8_t* const first = __start___sancov_cntrs;
    std::uint8_t* const end = __stop___sancov_cntrs;
    if (counters.shared != nullptr || first == nullptr || end <= first) return;
    const auto size = static_cast<std::size_t>(end - first);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) std::abort();
    counters = {first, static_cast<std::uint8_t*>(memory), size};
}

OSTREL_NO_COVERAGE void handCoverageToParent() {
    if (counters.shared != nullptr) std::memcpy(counters.shared, counters.own, counters.size);
}

OSTREL_NO_COVERAGE void takeCoverageFromChild() {
    if (counters.shared != nullptr) std::memcpy(counters.own, counters.shared, counters.size);
}

}  // namespace ostrel::fuzz
