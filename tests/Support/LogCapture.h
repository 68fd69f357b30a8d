#pragma once

#include <string>
#include <vector>

namespace Orvek::Testing {

/// Collects the log lines written while it lives, from the process logger's ring of recent lines (the
/// logger is opened on a temporary file when nobody opened it yet). Sees at most the last 128 lines.
class LogCapture {
public:
    LogCapture();

    /// The lines written since construction, oldest first.
    std::vector<std::string> Lines() const;
    /// True when one line contains text.
    bool Contains(const std::string& text) const;
    /// The number of lines that contain text.
    std::size_t Count(const std::string& text) const;

private:
    unsigned long long m_StartTotal = 0;
};

} // namespace Orvek::Testing
