#pragma once

#include <cstdint>
#include <string>

namespace Orvek::Renderer {

/// Process-wide count of validation-layer errors, fed by the context's debug messenger.
/// Tests compare the count before and after a case; the player only logs the messages.
class ValidationReport {
public:
    /// Errors reported since the process started.
    static uint64_t GetErrorCount();
    /// Counts one error and keeps its text as the latest.
    static void RecordError(const char* message);
    /// Text of the latest error, empty when there was none.
    static std::string GetLastError();
};

} // namespace Orvek::Renderer
