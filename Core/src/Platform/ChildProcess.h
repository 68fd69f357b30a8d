#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvek::Platform {

/// How a child process ended.
struct ChildProcessResult {
    bool started = false;  ///< false when the program could not be started (e.g. not found in PATH)
    bool timedOut = false; ///< killed after the time-out
    int exitCode = -1;     ///< exit status; 128 + signal when a signal ended it
};

/// Runs argv[0], looked up in PATH, with the other elements as its arguments (no shell, so nothing in them is
/// interpreted). Standard output and error go to outputPath (created or truncated) when it is not empty,
/// else to /dev/null. Waits at most timeoutMs and kills the child when that passes.
ChildProcessResult RunChildProcess(const std::vector<std::string>& argv, uint32_t timeoutMs,
                                   const std::string& outputPath = {});

} // namespace Orvek::Platform
