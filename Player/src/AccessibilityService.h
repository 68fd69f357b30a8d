#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Accessibility {
struct AccessibilitySettings;
struct AlternativeInputSettings;
} // namespace Orvek::Accessibility

/// The accessibility settings of "accessibility.json", read once at the end of the splash.
class AccessibilityService final : public PlayerService {
public:
    explicit AccessibilityService(PlayerServices& services);
    ~AccessibilityService() override;

    /// Reads "accessibility.json" from the pack, else beside the executable; defaults stay when there is none.
    void LoadAccessibilitySettings();
    /// Writes "accessibility.json" beside the executable; false (old file kept) when it could not be written.
    bool SaveAccessibilitySettings();

    const Orvek::Accessibility::AccessibilitySettings& Settings() const { return *m_Settings; }

private:
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::Accessibility::AccessibilitySettings> m_Settings;
    std::unique_ptr<Orvek::Accessibility::AlternativeInputSettings> m_AlternativeInput;
};
