#include "Support/LogCapture.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "Logging/LoggerClass.h"

namespace Orvek::Testing {

namespace {

/// Total lines ever written, reconstructed from the ring's head and fill (both wrap at the ring size), so
/// the capture keeps a running count of its own.
struct RingView {
    const LogEntry* entries;
    uint64_t count;
    uint64_t head;
};

RingView CurrentRing()
{
    RingView view{};
    view.entries = Logger::Get().GetRecentEntries(view.count, view.head);
    return view;
}

uint64_t sWrittenBase = 0;
uint64_t sLastHead = 0;

/// Lines written so far by the process, assuming fewer than 128 lines between two looks.
uint64_t TotalWritten()
{
    const RingView ring = CurrentRing();
    const uint64_t advance = (ring.head + Logger::kRingSize - sLastHead) % Logger::kRingSize;
    sWrittenBase += advance;
    sLastHead = ring.head;
    return sWrittenBase;
}

} // namespace

LogCapture::LogCapture()
{
    Logger& logger = Logger::Get();
    if (!logger.IsInitialized()) {
        const auto path =
            std::filesystem::temp_directory_path() / ("orvek-test-" + std::to_string(::getpid()) + ".log");
        logger.Initialize(path.string());
        // The open file keeps working once unlinked, and no test run leaves a log behind.
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    m_StartTotal = TotalWritten();
}

std::vector<std::string> LogCapture::Lines() const
{
    const uint64_t total = TotalWritten();
    const RingView ring = CurrentRing();
    uint64_t wanted = total - m_StartTotal;
    if (wanted > ring.count) {
        wanted = ring.count;
    }
    std::vector<std::string> lines;
    for (uint64_t i = wanted; i > 0; --i) {
        const uint64_t slot = (ring.head + Logger::kRingSize - i) % Logger::kRingSize;
        lines.emplace_back(ring.entries[slot].text);
    }
    return lines;
}

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

std::size_t LogCapture::Count(const std::string& text) const
{
    std::size_t count = 0;
    for (const std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

} // namespace Orvek::Testing
