#pragma once

#include <sys/types.h>

#include <string>

namespace PlayerTesting {

/// An X server (Xvfb) of one test's own. Screenshots read what is on screen, so a window of another test
/// running beside it on a shared display would show up in them.
class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /// Starts the server and waits until it accepts clients; false when it could not be started.
    bool Start(double seconds = 30.0);
    /// The display name (":N") for DISPLAY; empty until started.
    const std::string& Name() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

} // namespace PlayerTesting
