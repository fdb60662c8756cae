#pragma once

#include <QtGlobal>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace velmora {

// Asks the system to back a large buffer that is about to be filled from start to end with huge
// pages, which saves most of its page faults. Only a hint: where huge pages are not available
// the buffer works the same.
inline void adviseHugePages(const void *data, qsizetype size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr HugePage = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + HugePage - 1) & ~(HugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(HugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace velmora
