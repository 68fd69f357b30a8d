/*
 * Holds one error count and the latest message for the whole process, with the count atomic and
 * the text behind a mutex.
 */
#include "Renderer/Vulkan/ValidationReport.h"

#include <atomic>
#include <mutex>

namespace Orvek::Renderer {

namespace {
std::atomic<uint64_t> sErrorCount{0};
std::mutex sLastErrorMutex;
std::string sLastError;
} // namespace

uint64_t ValidationReport::GetErrorCount() { return sErrorCount.load(); }

void ValidationReport::RecordError(const char* message)
{
    {
        std::lock_guard<std::mutex> lock(sLastErrorMutex);
        sLastError = message ? message : "";
    }
    // Raised after the text is stored, when the lock is already released.
    sErrorCount.fetch_add(1);
}

std::string ValidationReport::GetLastError()
{
    std::lock_guard<std::mutex> lock(sLastErrorMutex);
    return sLastError;
}

} // namespace Orvek::Renderer
