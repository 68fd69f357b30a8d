/*
 * Forwards script calls to the player's subtitle system and announcer, and gives scripts direct
 * access to selected accessibility settings. The two adapters hold only references and keep no
 * state, so the wrapped objects must outlive them. The settings need no adapter: scripts receive
 * pointers into the live record.
 */
#include "AccessibilityScriptContexts.h"

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/Announcer.h"
#include "GUI/SubtitleSystem.h"

void SubtitleScriptAdapter::Show(const std::string& text, const std::string& speaker, const Orvek::Math::Vector3& color,
                                 float duration)
{
    m_Subtitles.Show(text, speaker, color, duration);
}
void SubtitleScriptAdapter::ShowCaption(const std::string& text, float duration)
{
    // The second argument is fixed at 0; a script chooses only the text and the duration.
    m_Subtitles.ShowCaption(text, 0, duration);
}
void SubtitleScriptAdapter::Clear() { m_Subtitles.Clear(); }
// Only the flag changes here; subtitles already queued are not cleared, which takes a separate
// Clear.
void SubtitleScriptAdapter::SetEnabled(bool enabled) { m_Subtitles.subtitlesEnabled = enabled; }
bool SubtitleScriptAdapter::IsEnabled() const { return m_Subtitles.subtitlesEnabled; }
void SubtitleScriptAdapter::SetFontSize(float size) { m_Subtitles.fontSize = size; }
float SubtitleScriptAdapter::FontSize() const { return m_Subtitles.fontSize; }

void AnnouncerScriptAdapter::Announce(const std::string& text, bool urgent)
{
    using Orvek::Accessibility::AnnouncementPriority;
    m_Announcer.Announce(text, urgent ? AnnouncementPriority::WARNING : AnnouncementPriority::ACTION);
}
void AnnouncerScriptAdapter::Clear() { m_Announcer.Clear(); }
void AnnouncerScriptAdapter::SetEnabled(bool enabled) { m_Announcer.enabled = enabled; }
bool AnnouncerScriptAdapter::IsEnabled() const { return m_Announcer.enabled; }

Orvek::Scripting::AccessibilityFields ScriptFieldsOf(Orvek::Accessibility::AccessibilitySettings& settings)
{
    // Each pointer aims into the caller's record, so the record must stay at its address for as
    // long as scripts use the fields. A write through one changes the setting at once, with no
    // range check here.
    Orvek::Scripting::AccessibilityFields fields;
    fields.colorblindMode = &settings.colorblindMode;
    fields.colorblindStrength = &settings.colorblindStrength;
    fields.screenBrightness = &settings.screenBrightness;
    fields.screenContrast = &settings.screenContrast;
    fields.reducedMotion = &settings.reducedMotion;
    fields.disableScreenShake = &settings.disableScreenShake;
    fields.disableFlashingLights = &settings.disableFlashingLights;
    fields.fontScale = &settings.fontScale;
    return fields;
}
