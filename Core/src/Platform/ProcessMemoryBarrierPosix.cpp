#include "Platform/ProcessMemoryBarrier.h"

#include "Logging/Logger.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace Orvek::Platform {

#if defined(__linux__) && defined(SYS_membarrier) && !defined(__SANITIZE_THREAD__)

namespace {

long Membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

} // namespace

bool PrepareProcessMemoryBarrier()
{
    // Registration holds for the whole process (and a forked child); the answer never changes.
    static const bool ready = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    return ready;
}

bool ProcessMemoryBarrier()
{
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) {
        return true;
    }
    const int error = errno;
    // The global form needs no registration; it is much slower but gives the same ordering.
    if (Membarrier(MEMBARRIER_CMD_GLOBAL) == 0) {
        return true;
    }
    ORVEK_LOG_ERROR(CORE, "Process memory barrier failed: %s", std::strerror(error));
    return false;
}

#else

bool PrepareProcessMemoryBarrier() { return false; }

bool ProcessMemoryBarrier() { return false; }

#endif

} // namespace Orvek::Platform
