/*
 * Runs one child process from start to release, with the system-specific work left to
 * ChildProcessSteps. Once Start succeeds, each outcome of the wait leads to Release.
 */
#include "Platform/ChildProcess.h"

#include "Platform/ChildProcessSteps.h"

namespace Orvek::Platform {

ChildProcessResult RunChildProcess(const std::vector<std::string>& argv, uint32_t timeoutMs,
                                   const std::string& outputPath)
{
    ChildProcessResult result;
    if (argv.empty() || argv.front().empty()) {
        return result;
    }
    ChildProcessSteps::Child child = 0;
    if (!ChildProcessSteps::Start(argv, outputPath, child)) {
        return result;
    }
    result.started = true;
    int exitCode = -1;
    switch (ChildProcessSteps::WaitForExit(child, timeoutMs, exitCode)) {
    case ChildProcessSteps::Waited::Exited: result.exitCode = exitCode; break;
    case ChildProcessSteps::Waited::Failed: result.exitCode = -1; break;
    // The child must have ended before Release. The exit code 1 is set here, so timedOut tells
    // this case from a program's own 1.
    case ChildProcessSteps::Waited::TimedOut:
        ChildProcessSteps::Kill(child);
        result.timedOut = true;
        result.exitCode = 1;
        break;
    }
    ChildProcessSteps::Release(child);
    return result;
}

} // namespace Orvek::Platform
