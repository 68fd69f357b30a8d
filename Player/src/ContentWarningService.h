#pragma once

#include <cstdint>
#include <memory>

#include "PlayerServices.h"

namespace Orvek::GUI {
class ContentWarningScreen;
}

/// The notice that lists the loaded scene's content warnings; the game waits while it is shown.
class ContentWarningService final : public PlayerService {
public:
    explicit ContentWarningService(PlayerServices& services);
    ~ContentWarningService() override;

    /// Only a drawn notice can be dismissed, so without a GUI layer it must not hold the game for ever.
    bool HoldsTheGame() const;
    /// Whether a GUI layer draws the notice; set once the layer is up.
    void SetOverlaysDrawn(bool drawn) { m_OverlaysDrawn = drawn; }
    /// Draws the notice inside the GUI frame while it is shown; false when it is not shown.
    bool DrawIfShown(uint32_t width, uint32_t height);

    Orvek::GUI::ContentWarningScreen& Screen() { return *m_Screen; }

private:
    std::unique_ptr<Orvek::GUI::ContentWarningScreen> m_Screen;
    bool m_OverlaysDrawn = false; ///< a GUI layer started, so the notice can be shown and dismissed
};
