/*
 * Gives scripts subtitles, the announcer and the player's accessibility settings, all reached
 * through the active script services. Subtitle and announcer calls go straight to their service
 * and are dropped when it is null. Settings go through StoreSetting and Load, which follow a
 * pointer to the single setting: a write without one is ignored and a read returns the fallback
 * named in the getter. Changing a setting does not save it; a script asks for that separately with
 * Accessibility_SaveSettings.
 */
#include "Scripting/ScriptBindingsAccessibility.h"

#include <angelscript.h>

#include <cmath>
#include <string>

#include "Logging/Logger.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

void SubtitleShow(const std::string& text, const std::string& speaker, float duration)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.subtitles != nullptr) {
        // White is the colour when the script names none; Subtitle_ShowWithColor takes the same
        // path with its own.
        services.subtitles->Show(text, speaker, Math::Vector3{1.0f, 1.0f, 1.0f}, duration);
    }
}
// The three colour parts are passed on as they come, with no clamping here.
void SubtitleShowWithColor(const std::string& text, const std::string& speaker, float r, float g, float b,
                           float duration)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.subtitles != nullptr) {
        services.subtitles->Show(text, speaker, Math::Vector3{r, g, b}, duration);
    }
}
void SubtitleShowCaption(const std::string& text, float duration)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.subtitles != nullptr) {
        services.subtitles->ShowCaption(text, duration);
    }
}
void SubtitleClear()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.subtitles != nullptr) {
        services.subtitles->Clear();
    }
}
void SubtitleSetEnabled(bool enabled)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.subtitles != nullptr) {
        services.subtitles->SetEnabled(enabled);
    }
}
bool SubtitleIsEnabled()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.subtitles != nullptr && services.subtitles->IsEnabled();
}
void SubtitleSetFontSize(float size)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.subtitles != nullptr) {
        services.subtitles->SetFontSize(size);
    }
}
float SubtitleGetFontSize()
{
    const ScriptServices& services = ActiveScriptServices();
    // 24 is the answer only while there is no subtitle service; it is not written anywhere.
    return services.subtitles != nullptr ? services.subtitles->FontSize() : 24.0f;
}

void AnnouncerAnnounce(const std::string& text)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.announcer != nullptr) {
        // The flag marks high priority; it is the only difference between this call and
        // Announcer_AnnounceHighPriority.
        services.announcer->Announce(text, false);
    }
}
void AnnouncerAnnounceHighPriority(const std::string& text)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.announcer != nullptr) {
        services.announcer->Announce(text, true);
    }
}
void AnnouncerClear()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.announcer != nullptr) {
        services.announcer->Clear();
    }
}
void AnnouncerSetEnabled(bool enabled)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.announcer != nullptr) {
        services.announcer->SetEnabled(enabled);
    }
}
bool AnnouncerIsEnabled()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.announcer != nullptr && services.announcer->IsEnabled();
}

/// Writes value through the record's field when there is a record.
template <typename T>
void StoreSetting(T* AccessibilityFields::*field, T value)
{
    // The services hold one pointer per setting, and field chooses which of them to read. Each may
    // be null on its own, so the test is made on the chosen pointer and not on the record as a
    // whole.
    if (T* target = ActiveScriptServices().accessibility.*field) {
        *target = value;
    }
}
/// Stores a number only when it is finite: a NaN reaches "accessibility.json", and the next start would refuse
/// the whole file.
void StoreFinite(float* AccessibilityFields::*field, float value, const char* function)
{
    // Turns away NaN and both infinities and leaves the old value in place. It is no range check:
    // a finite -3 or 1000 is stored as given. The function name passed in is the script's own, so
    // the warning points to the call the game maker wrote.
    if (!std::isfinite(value)) {
        ORVEK_LOG_WARN(SCRIPT, "%s: refused %f, not a finite number", function, static_cast<double>(value));
        return;
    }
    StoreSetting(field, value);
}
// T is deduced from both arguments, so the fallback must have exactly the type of the setting: 0u
// for the unsigned mode, 1.0f for a float. A plain 0 or 1.0 would not compile.
template <typename T>
T Load(T* AccessibilityFields::*field, T fallback)
{
    const T* source = ActiveScriptServices().accessibility.*field;
    return source != nullptr ? *source : fallback;
}

// Compared unsigned, so negative modes are refused with the too-large ones.
void ColorblindSetMode(int mode)
{
    // As unsigned, -1 becomes 4294967295 and fails the same test as 8. A refused mode keeps the
    // old one and logs nothing. The 7 is the last value of kColorblindModes and has to grow with
    // it.
    if (static_cast<uint32_t>(mode) <= 7u) {
        StoreSetting(&AccessibilityFields::colorblindMode, static_cast<uint32_t>(mode));
    }
}
// Without a record this is 0, which scripts know as CB_OFF. The cast back to int matches the
// declared return type.
int ColorblindGetMode() { return static_cast<int>(Load(&AccessibilityFields::colorblindMode, 0u)); }
void ColorblindSetStrength(float strength)
{
    StoreFinite(&AccessibilityFields::colorblindStrength, strength, "Colorblind_SetStrength");
}
// Full strength, 1, is the fallback, though the mode falls back to off.
float ColorblindGetStrength() { return Load(&AccessibilityFields::colorblindStrength, 1.0f); }
void SetReducedMotion(bool on) { StoreSetting(&AccessibilityFields::reducedMotion, on); }
bool GetReducedMotion() { return Load(&AccessibilityFields::reducedMotion, false); }
// The record stores switches that disable an effect; scripts speak of the effect being allowed.
void SetScreenShake(bool allowed) { StoreSetting(&AccessibilityFields::disableScreenShake, !allowed); }
// The negation covers the fallback too: without a record, false turns into true and shaking counts
// as allowed. After SetScreenShake(false) the record holds true and this returns false.
bool GetScreenShake() { return !Load(&AccessibilityFields::disableScreenShake, false); }
void SetFlashingLights(bool allowed) { StoreSetting(&AccessibilityFields::disableFlashingLights, !allowed); }
// Flashing lights likewise count as allowed when there is no record, so an effect that asks here
// runs unless it was switched off.
bool GetFlashingLights() { return !Load(&AccessibilityFields::disableFlashingLights, false); }
void SetFontScale(float scale) { StoreFinite(&AccessibilityFields::fontScale, scale, "Accessibility_SetFontScale"); }
float GetFontScale() { return Load(&AccessibilityFields::fontScale, 1.0f); }
void SetBrightness(float brightness)
{
    StoreFinite(&AccessibilityFields::screenBrightness, brightness, "Accessibility_SetBrightness");
}
// The fallback is 0 here, whereas contrast and font scale fall back to 1.
float GetBrightness() { return Load(&AccessibilityFields::screenBrightness, 0.0f); }
void SetContrast(float contrast)
{
    StoreFinite(&AccessibilityFields::screenContrast, contrast, "Accessibility_SetContrast");
}
float GetContrast() { return Load(&AccessibilityFields::screenContrast, 1.0f); }

// None of the setters above runs this callback, so a script can change several settings and then
// ask for one save.
void SaveSettings()
{
    // Copied: the callback may replace itself while it runs.
    const std::function<void()> callback = ActiveScriptServices().saveAccessibility;
    // The host may have set no callback, and calling an empty std::function would throw.
    if (callback) {
        callback();
    }
}

// The values run from 0 to 7 without a gap, which lets ColorblindSetMode check a mode with a
// single comparison.
constexpr EnumValueRow kColorblindModes[] = {
    {"CB_OFF", 0},         {"CB_PROTANOPIA", 1},    {"CB_DEUTERANOPIA", 2}, {"CB_TRITANOPIA", 3},
    {"CB_PROTANOMALY", 4}, {"CB_DEUTERANOMALY", 5}, {"CB_TRITANOMALY", 6},  {"CB_ACHROMATOPSIA", 7},
};

} // namespace

// Registers the enum first and then the functions, both under the same name for refusals. The
// default arguments live only in the script declarations: AngelScript fills them in at the call,
// so Subtitle_Show with just a text reaches SubtitleShow with an empty speaker and 3.0 seconds,
// and the C++ functions receive their full list each time.
void RegisterAccessibilityBindings(asIScriptEngine* engine)
{
    constexpr const char* kName = "Orvek::Scripting::RegisterAccessibilityBindings";
    static const EnumRow kEnums[] = {ORVEK_SCRIPT_ENUM("ColorblindMode", kColorblindModes)};
    RegisterEnums(engine, kName, kEnums);
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Subtitle_Show(const string&in, const string&in = \"\", float = 3.0)", SubtitleShow),
        ORVEK_SCRIPT_ROW(
            "void Subtitle_ShowWithColor(const string&in, const string&in, float, float, float, float = 3.0)",
            SubtitleShowWithColor),
        ORVEK_SCRIPT_ROW("void Subtitle_ShowCaption(const string&in, float = 2.5)", SubtitleShowCaption),
        ORVEK_SCRIPT_ROW("void Subtitle_Clear()", SubtitleClear),
        ORVEK_SCRIPT_ROW("void Subtitle_SetEnabled(bool)", SubtitleSetEnabled),
        ORVEK_SCRIPT_ROW("bool Subtitle_IsEnabled()", SubtitleIsEnabled),
        ORVEK_SCRIPT_ROW("void Subtitle_SetFontSize(float)", SubtitleSetFontSize),
        ORVEK_SCRIPT_ROW("float Subtitle_GetFontSize()", SubtitleGetFontSize),
        ORVEK_SCRIPT_ROW("void Announcer_Announce(const string&in)", AnnouncerAnnounce),
        ORVEK_SCRIPT_ROW("void Announcer_AnnounceHighPriority(const string&in)", AnnouncerAnnounceHighPriority),
        ORVEK_SCRIPT_ROW("void Announcer_Clear()", AnnouncerClear),
        ORVEK_SCRIPT_ROW("void Announcer_SetEnabled(bool)", AnnouncerSetEnabled),
        ORVEK_SCRIPT_ROW("bool Announcer_IsEnabled()", AnnouncerIsEnabled),
        ORVEK_SCRIPT_ROW("void Colorblind_SetMode(int)", ColorblindSetMode),
        ORVEK_SCRIPT_ROW("int Colorblind_GetMode()", ColorblindGetMode),
        ORVEK_SCRIPT_ROW("void Colorblind_SetStrength(float)", ColorblindSetStrength),
        ORVEK_SCRIPT_ROW("float Colorblind_GetStrength()", ColorblindGetStrength),
        ORVEK_SCRIPT_ROW("void Accessibility_SetReducedMotion(bool)", SetReducedMotion),
        ORVEK_SCRIPT_ROW("bool Accessibility_GetReducedMotion()", GetReducedMotion),
        ORVEK_SCRIPT_ROW("void Accessibility_SetScreenShake(bool)", SetScreenShake),
        ORVEK_SCRIPT_ROW("bool Accessibility_GetScreenShake()", GetScreenShake),
        ORVEK_SCRIPT_ROW("void Accessibility_SetFlashingLights(bool)", SetFlashingLights),
        ORVEK_SCRIPT_ROW("bool Accessibility_GetFlashingLights()", GetFlashingLights),
        ORVEK_SCRIPT_ROW("void Accessibility_SetFontScale(float)", SetFontScale),
        ORVEK_SCRIPT_ROW("float Accessibility_GetFontScale()", GetFontScale),
        ORVEK_SCRIPT_ROW("void Accessibility_SetBrightness(float)", SetBrightness),
        ORVEK_SCRIPT_ROW("float Accessibility_GetBrightness()", GetBrightness),
        ORVEK_SCRIPT_ROW("void Accessibility_SetContrast(float)", SetContrast),
        ORVEK_SCRIPT_ROW("float Accessibility_GetContrast()", GetContrast),
        ORVEK_SCRIPT_ROW("void Accessibility_SaveSettings()", SaveSettings),
    };
    // The declarations have to match their C++ functions in order and type; the colour mode, for
    // one, is declared as int although the record keeps it unsigned, and the casts in its getter
    // and setter bridge the two.
    RegisterGlobalFunctions(engine, kName, kRows);
}

} // namespace Orvek::Scripting
