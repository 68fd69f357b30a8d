#include "Platform/ProcessMemoryBarrier.h"

#include <windows.h>

namespace Orvek::Platform {

bool PrepareProcessMemoryBarrier() { return true; }

bool ProcessMemoryBarrier()
{
    // Interrupts every processor that runs a thread of this process, which passes a full barrier.
    ::FlushProcessWriteBuffers();
    return true;
}

} // namespace Orvek::Platform
