#include "Core/FreedMemory.h"

#include <cstdint>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorin {

void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void returnLargeBlocksWhenFreed()
{
#ifdef __GLIBC__
    // A fixed threshold also ends the C library's raising of it.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void givePagesBack(char *from, long long size)
{
#ifdef __linux__
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + std::uintptr_t(size)) & ~(page - 1);
    if (size > 0 && end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED); // a refusal keeps them: no harm
#else
    (void)from;
    (void)size;
#endif
}

} // namespace quorin
