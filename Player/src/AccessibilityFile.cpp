/*
 * Turns the text of the accessibility settings file into settings records and back. Read parses
 * the text and lets ReadDocument fill the caller's records in place, key by key; an absent key
 * leaves its field as it was, so the caller's starting values serve as defaults. Helpers signal a
 * wrong type by throwing, and Read is the one place that catches it. Save goes the other way:
 * Write builds the text from AccessibilitySettings and ReplaceFileDurably puts it on disk.
 */
#include "AccessibilityFile.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "Logging/Logger.h"
#include "Platform/FileReplace.h"
#include "Platform/Utf8Path.h"

namespace AccessibilityFile {

namespace {

using nlohmann::json;
using Orvek::Accessibility::AccessibilitySettings;
using Orvek::Accessibility::AlternativeInputSettings;

/// A number field takes any number, or a boolean as 1 or 0; anything else raises the type error. A fraction
/// beyond the field's range saturates: the cast would be undefined, and a float field would hold infinity,
/// which is written as null and then refused by every later read of the file.
template <typename T>
T ReadNumber(const json& value)
{
    if (value.is_boolean()) {
        return static_cast<T>(value.get<bool>() ? 1 : 0);
    }
    // Only fractions need the range check below. For a uint8_t field, 300.5 gives 255, -1.5 gives
    // 0 and 2.9 gives 2; for a float field, 1e39 gives the largest finite float.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The comparison includes equality because the limit may round up as a double: the int64_t
        // maximum becomes 2^63, which no longer fits the type.
        if (number >= static_cast<double>(std::numeric_limits<T>::max())) {
            return std::numeric_limits<T>::max();
        }
        // Uses lowest() and not min(), which for a float is the smallest positive normal value and
        // would turn negative numbers into it.
        if (number <= static_cast<double>(std::numeric_limits<T>::lowest())) {
            return std::numeric_limits<T>::lowest();
        }
        return static_cast<T>(number);
    }
    return value.get<T>();
}

// The member pointer fixes T, and T picks the conversion, so a field's declared type decides what
// the file may hold. A missing key or a source that is not an object changes nothing, while a
// present key with a wrong type throws.
template <typename Object, typename T>
void ReadKey(const json& object, const char* key, T Object::*field, Object& target)
{
    if (!object.is_object()) {
        return;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return;
    }
    // A bool field takes only true or false: a 1 in the file throws here, although a number field
    // accepts true as 1.
    if constexpr (std::is_same_v<T, bool>) {
        target.*field = found->template get<bool>();
    } else {
        target.*field = ReadNumber<T>(*found);
    }
}

// Works like ReadKey for numbers, but forces the result into low to high, where low must not
// exceed high. For fontScale with 0.5 to 3.0, a stored 5 becomes 3.0 and a stored 0.1 becomes 0.5;
// neither counts as an error.
template <typename T>
void ReadClamped(const json& object, const char* key, T AccessibilitySettings::*field, AccessibilitySettings& target,
                 T low, T high)
{
    if (object.is_object() && object.contains(key)) {
        target.*field = std::clamp(ReadNumber<T>(object.at(key)), low, high);
    }
}

// The blocks are optional and independent, and an absent one keeps its values.
void ReadAlternativeInput(const json& document, AlternativeInputSettings& blocks)
{
    if (!document.is_object() || !document.contains("alternativeInput") ||
        !document.at("alternativeInput").is_object()) {
        return;
    }
    const json& alt = document.at("alternativeInput");
    // Each block is stored only once it was read whole.
    if (alt.contains("switchAccess")) {
        // Reading into a copy keeps the block consistent when a later key throws. A text value in
        // scanSpeed, for instance, also discards the enabled flag read just before it.
        auto block = blocks.switchAccess;
        const json& source = alt.at("switchAccess");
        ReadKey(source, "enabled", &Orvek::Accessibility::SwitchAccessSettings::enabled, block);
        ReadKey(source, "scanSpeed", &Orvek::Accessibility::SwitchAccessSettings::scanSpeed, block);
        ReadKey(source, "switchCount", &Orvek::Accessibility::SwitchAccessSettings::switchCount, block);
        blocks.switchAccess = block;
    }
    // If this block throws, the switchAccess block above is already stored and stays, while
    // headTracking is not reached.
    if (alt.contains("eyeTracking")) {
        auto block = blocks.eyeTracking;
        const json& source = alt.at("eyeTracking");
        ReadKey(source, "enabled", &Orvek::Accessibility::EyeTrackingSettings::enabled, block);
        ReadKey(source, "dwellTime", &Orvek::Accessibility::EyeTrackingSettings::dwellTime, block);
        ReadKey(source, "smoothingFactor", &Orvek::Accessibility::EyeTrackingSettings::smoothingFactor, block);
        blocks.eyeTracking = block;
    }
    if (alt.contains("headTracking")) {
        auto block = blocks.headTracking;
        const json& source = alt.at("headTracking");
        ReadKey(source, "enabled", &Orvek::Accessibility::HeadTrackingSettings::enabled, block);
        ReadKey(source, "sensitivity", &Orvek::Accessibility::HeadTrackingSettings::sensitivity, block);
        ReadKey(source, "invertX", &Orvek::Accessibility::HeadTrackingSettings::invertX, block);
        ReadKey(source, "invertY", &Orvek::Accessibility::HeadTrackingSettings::invertY, block);
        blocks.headTracking = block;
    }
}

// The order of the calls is part of the behaviour, because the first wrong type throws and ends
// the reading. With text in fontScale, the keys from colorblindMode to subtitleDirectionIndicators
// are already stored, and those from dyslexiaFriendly on keep their earlier values. Moving a line
// changes which settings survive such a file.
void ReadDocument(const json& d, AccessibilitySettings& s, AlternativeInputSettings& alt)
{
    using A = AccessibilitySettings;
    ReadKey(d, "colorblindMode", &A::colorblindMode, s);
    ReadKey(d, "colorblindStrength", &A::colorblindStrength, s);
    ReadKey(d, "screenBrightness", &A::screenBrightness, s);
    ReadKey(d, "screenContrast", &A::screenContrast, s);
    ReadKey(d, "reducedMotion", &A::reducedMotion, s);
    ReadKey(d, "disableScreenShake", &A::disableScreenShake, s);
    ReadKey(d, "disableFOVEffects", &A::disableFOVEffects, s);
    ReadKey(d, "disableFlashingLights", &A::disableFlashingLights, s);
    ReadKey(d, "subtitlesEnabled", &A::subtitlesEnabled, s);
    ReadKey(d, "closedCaptionsEnabled", &A::closedCaptionsEnabled, s);
    ReadKey(d, "subtitleFontSize", &A::subtitleFontSize, s);
    ReadKey(d, "subtitleBgOpacity", &A::subtitleBgOpacity, s);
    ReadKey(d, "subtitleSpeakerNames", &A::subtitleSpeakerNames, s);
    ReadKey(d, "subtitleDirectionIndicators", &A::subtitleDirectionIndicators, s);
    ReadClamped(d, "fontScale", &A::fontScale, s, 0.5f, 3.0f);
    ReadKey(d, "dyslexiaFriendly", &A::dyslexiaFriendly, s);
    ReadKey(d, "letterSpacing", &A::letterSpacing, s);
    ReadKey(d, "wordSpacing", &A::wordSpacing, s);
    ReadClamped(d, "lineSpacing", &A::lineSpacing, s, 1.0f, 3.0f);
    if (d.is_object() && d.contains("fontFamily")) {
        // Read as a wide integer so the range test sees the real number: 258 narrowed to uint8_t
        // first would become 2 and pass. A family outside 0 to 2 is ignored, not clamped, and the
        // earlier one stays.
        const auto family = ReadNumber<int64_t>(d.at("fontFamily"));
        if (family >= 0 && family <= 2) {
            s.fontFamily = static_cast<uint8_t>(family);
        }
    }
    ReadKey(d, "dwellClickEnabled", &A::dwellClickEnabled, s);
    ReadClamped(d, "dwellClickTime", &A::dwellClickTime, s, 0.3f, 3.0f);
    ReadKey(d, "stickyDragEnabled", &A::stickyDragEnabled, s);
    ReadKey(d, "switchAccessEnabled", &A::switchAccessEnabled, s);
    ReadClamped(d, "switchScanSpeed", &A::switchScanSpeed, s, 0.5f, 5.0f);
    ReadKey(d, "audioIndicatorsEnabled", &A::audioIndicatorsEnabled, s);
    // A wrong type inside these blocks also ends the reading, so the keys from sprintMode on would
    // keep their earlier values.
    ReadAlternativeInput(d, alt);
    ReadKey(d, "sprintMode", &A::sprintMode, s);
    ReadKey(d, "crouchMode", &A::crouchMode, s);
    ReadKey(d, "mouseSensitivity", &A::mouseSensitivity, s);
    ReadKey(d, "invertMouseY", &A::invertMouseY, s);
}

const char* OnOff(bool value) { return value ? "ON" : "OFF"; }

} // namespace

bool Read(const std::string& text, AccessibilitySettings& settings, AlternativeInputSettings& alternativeInput)
{
    try {
        // The flags ask for exceptions and refuse comments, so a comment in the file is a syntax
        // error. Parsing completes before the first field is touched, so a syntax error leaves
        // both records unchanged.
        const json document = json::parse(text, nullptr, true, false);
        ReadDocument(document, settings, alternativeInput);
    } catch (const std::exception& error) {
        ORVEK_LOG_WARN(PLAYER, "Failed to parse accessibility.json: %s", error.what());
        return false;
    }
    ORVEK_LOG_INFO(PLAYER,
                   "Loaded accessibility settings (colorblind=%u, reducedMotion=%s, fontScale=%.1f, subtitles=%s, "
                   "dyslexia=%s, dwellClick=%s, stickyDrag=%s, switchAccess=%s, audioIndicators=%s)",
                   settings.colorblindMode, OnOff(settings.reducedMotion), static_cast<double>(settings.fontScale),
                   OnOff(settings.subtitlesEnabled), OnOff(settings.dyslexiaFriendly),
                   OnOff(settings.dwellClickEnabled), OnOff(settings.stickyDragEnabled),
                   OnOff(settings.switchAccessEnabled), OnOff(settings.audioIndicatorsEnabled));
    return true;
}

// Floats are widened to double, which is exact: 0.1f is written with a longer tail of digits than
// 0.1, yet reading it back gives the same float.
std::string Write(const AccessibilitySettings& s)
{
    json d = json::object();
    d["colorblindMode"] = s.colorblindMode;
    d["colorblindStrength"] = static_cast<double>(s.colorblindStrength);
    d["screenBrightness"] = static_cast<double>(s.screenBrightness);
    d["screenContrast"] = static_cast<double>(s.screenContrast);
    d["reducedMotion"] = s.reducedMotion;
    d["disableScreenShake"] = s.disableScreenShake;
    d["disableFOVEffects"] = s.disableFOVEffects;
    d["disableFlashingLights"] = s.disableFlashingLights;
    d["subtitlesEnabled"] = s.subtitlesEnabled;
    d["closedCaptionsEnabled"] = s.closedCaptionsEnabled;
    d["subtitleFontSize"] = static_cast<double>(s.subtitleFontSize);
    d["subtitleBgOpacity"] = static_cast<double>(s.subtitleBgOpacity);
    d["subtitleSpeakerNames"] = s.subtitleSpeakerNames;
    d["subtitleDirectionIndicators"] = s.subtitleDirectionIndicators;
    d["fontScale"] = static_cast<double>(s.fontScale);
    d["dyslexiaFriendly"] = s.dyslexiaFriendly;
    d["letterSpacing"] = static_cast<double>(s.letterSpacing);
    d["wordSpacing"] = static_cast<double>(s.wordSpacing);
    d["lineSpacing"] = static_cast<double>(s.lineSpacing);
    d["fontFamily"] = static_cast<uint32_t>(s.fontFamily);
    d["dwellClickEnabled"] = s.dwellClickEnabled;
    d["dwellClickTime"] = static_cast<double>(s.dwellClickTime);
    d["stickyDragEnabled"] = s.stickyDragEnabled;
    d["switchAccessEnabled"] = s.switchAccessEnabled;
    d["switchScanSpeed"] = static_cast<double>(s.switchScanSpeed);
    d["audioIndicatorsEnabled"] = s.audioIndicatorsEnabled;
    d["sprintMode"] = s.sprintMode;
    d["crouchMode"] = s.crouchMode;
    d["mouseSensitivity"] = static_cast<double>(s.mouseSensitivity);
    d["invertMouseY"] = s.invertMouseY;
    // Two spaces of indent for each level.
    return d.dump(2);
}

bool Save(const std::filesystem::path& path, const AccessibilitySettings& settings)
{
    // A temporary of this save's own, flushed before it replaces the file: two players of one game never rename
    // each other's half-written copy into place, and a crash leaves the old file or the new one whole.
    std::string failure;
    bool written = false;
    try {
        // Write runs inside the try as well, so a failure while building the text is logged like a
        // failed file write and does not reach the caller as an exception.
        written = Orvek::ReplaceFileDurably(path, Write(settings), failure);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Both ways of failing meet here: a false return with the reason filled in by
    // ReplaceFileDurably, or an exception whose text was copied into failure.
    if (!written) {
        ORVEK_LOG_WARN(PLAYER, "Failed to save accessibility.json: %s", failure.c_str());
        return false;
    }
    ORVEK_LOG_INFO(PLAYER, "Saved accessibility settings to %s", Orvek::Platform::PathToUtf8(path).c_str());
    return true;
}

} // namespace AccessibilityFile
