#pragma once

#include <memory>

namespace Orvek {
class Application;
class Window;
} // namespace Orvek

/// What the player's services may use of the application around them. The window is created by the engine
/// before the player starts, so it is reached through the application's own pointer.
struct PlayerHost {
    Orvek::Application& application;        ///< for the frame-rate provider
    std::unique_ptr<Orvek::Window>& window; ///< null until the engine has made it
    bool& running;                          ///< clear it to end the loop after this frame
    const bool& focused;                    ///< follows the window's focus
};
