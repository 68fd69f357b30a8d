#pragma once

#include "Scripting/ScriptBindingsAccessibility.h"

namespace Orvek::GUI {
class SubtitleSystem;
}
namespace Orvek::Accessibility {
class AccessibilityAnnouncer;
struct AccessibilitySettings;
} // namespace Orvek::Accessibility

/// The player's subtitle queue as the script functions reach it.
class SubtitleScriptAdapter final : public Orvek::Scripting::ScriptSubtitles {
public:
    explicit SubtitleScriptAdapter(Orvek::GUI::SubtitleSystem& subtitles) : m_Subtitles(subtitles) {}
    void Show(const std::string& text, const std::string& speaker, const Orvek::Math::Vector3& color,
              float duration) override;
    void ShowCaption(const std::string& text, float duration) override;
    void Clear() override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override;
    void SetFontSize(float size) override;
    float FontSize() const override;

private:
    Orvek::GUI::SubtitleSystem& m_Subtitles;
};

/// The player's announcer as the script functions reach it: ACTION, or WARNING when urgent.
class AnnouncerScriptAdapter final : public Orvek::Scripting::ScriptAnnouncer {
public:
    explicit AnnouncerScriptAdapter(Orvek::Accessibility::AccessibilityAnnouncer& announcer) : m_Announcer(announcer) {}
    void Announce(const std::string& text, bool urgent) override;
    void Clear() override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override;

private:
    Orvek::Accessibility::AccessibilityAnnouncer& m_Announcer;
};

/// The record's fields that scripts read and change.
Orvek::Scripting::AccessibilityFields ScriptFieldsOf(Orvek::Accessibility::AccessibilitySettings& settings);
