#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The run's sequence is shared (ChildProcess.cpp): start, wait up to the time-out, kill a child that outlives it,
// give the child back. The start stays each system's own whole: POSIX hands the arguments over as a list and sets
// the child's standard streams up inside the child, while Windows hands over one command line the child's C runtime
// splits again (so each argument is quoted for it) and opens the streams in the player as inheritable handles,
// limiting what the child inherits to those two. The wait is each system's too: POSIX has no wait for a child with
// a time-out, so it polls; Windows waits in one call.
namespace Orvek::Platform::ChildProcessSteps {

/// A started child: its process id on POSIX, its process handle on Windows.
using Child = intptr_t;

/// Starts argv[0] (not empty), looked up in PATH, with the other elements as its arguments, standard input empty
/// and standard output and error to outputPath (created or truncated), or to nowhere when it is empty. False when
/// it could not be started.
bool Start(const std::vector<std::string>& argv, const std::string& outputPath, Child& outChild);

/// How a wait for the child ended.
enum class Waited : uint8_t {
    Exited,   ///< it ended; outExitCode holds its status (128 + signal when a signal ended it)
    Failed,   ///< its end cannot be learned
    TimedOut, ///< it is still running when the time is up
};
Waited WaitForExit(Child child, uint32_t timeoutMs, int& outExitCode);

/// Ends the child at once and waits until it has ended.
void Kill(Child child);

/// Gives back what the system holds for the child once the run is over.
void Release(Child child);

} // namespace Orvek::Platform::ChildProcessSteps
