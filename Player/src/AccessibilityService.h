#pragma once

#include <memory>
#include <string>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class ContentService;
class PlayerFoldersService;
class WorldService;

namespace Orvek::Accessibility {
struct AccessibilitySettings;
struct AlternativeInputSettings;
} // namespace Orvek::Accessibility

/// The accessibility settings of "accessibility.json", read once at the end of the splash.
class AccessibilityService final : public PlayerService {
public:
    explicit AccessibilityService(PlayerServices& services);
    ~AccessibilityService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Reads the player's own "accessibility.json" (beside the executable, or in the user's folder of the game when
    /// that cannot be written); without one, the copy the game ships; defaults stay when there is none.
    void LoadAccessibilitySettings();
    /// Reads one "accessibility.json" document into the record and the dwell and scanning blocks.
    void ReadDocument(const std::string& text);
    /// Writes the player's own "accessibility.json"; false (old file kept) when it could not be written.
    bool SaveAccessibilitySettings();

    /// The colour-vision filter, brightness and contrast on the render system, when there is one.
    void ApplyToRenderSystem();

    const Orvek::Accessibility::AccessibilitySettings& Settings() const { return *m_Settings; }
    Orvek::Accessibility::AccessibilitySettings& Settings() { return *m_Settings; }
    /// The file's dwell and scanning blocks as read.
    const Orvek::Accessibility::AlternativeInputSettings& AlternativeInput() const { return *m_AlternativeInput; }

private:
    ContentService& m_ContentService;
    PlayerFoldersService& m_Folders;
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Accessibility::AccessibilitySettings> m_Settings;
    std::unique_ptr<Orvek::Accessibility::AlternativeInputSettings> m_AlternativeInput;
};
