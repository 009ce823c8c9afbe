#include "core/support/system/FreeMemory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ostrel {

void releaseFreeHeapMemory() noexcept {
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

void keepFreedHeapMemoryForReuse() noexcept {
#if defined(__GLIBC__)
    // The largest threshold glibc accepts (half its arena size on 64-bit systems): a 2400 px float
    // image is 23 MB. Larger blocks are still mapped and unmapped on their own.
    (void)::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    (void)::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

}  // namespace ostrel
