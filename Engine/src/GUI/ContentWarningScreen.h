#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scene/SceneBlocks.h"

namespace Orvek::GUI {

/// The full-screen notice that lists a scene's content warnings before play goes on; any key or click
/// dismisses it. The game logic waits while it is visible.
class ContentWarningScreen {
public:
    /// Replaces the warnings and starts over: visible exactly when the new set is not empty.
    void SetWarnings(const Scene::ContentWarnings& warnings);
    bool HasWarnings() const { return flags != 0 || !customWarnings.empty(); }
    bool IsVisible() const { return visible && !dismissed; }
    /// The text of one category bit (1, 2, 4 ... 128); empty for any other value.
    static std::string GetCategoryName(uint32_t bit);
    /// Draws the notice inside a GUI frame and handles its dismissal; does nothing unless visible.
    void Draw(uint32_t width, uint32_t height);

    uint32_t GetFlags() const { return flags; }
    const std::vector<std::string>& GetCustomWarnings() const { return customWarnings; }

private:
    uint32_t flags = 0;
    std::vector<std::string> customWarnings;
    bool visible = false;
    bool dismissed = false;
};

} // namespace Orvek::GUI
