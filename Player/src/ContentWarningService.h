#pragma once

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

    Orvek::GUI::ContentWarningScreen& Screen() { return *m_Screen; }

private:
    std::unique_ptr<Orvek::GUI::ContentWarningScreen> m_Screen;
    bool m_Drawn = false; ///< a GUI layer started, so the notice can be shown and dismissed
};
