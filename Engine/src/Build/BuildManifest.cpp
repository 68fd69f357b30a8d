/*
 * Fills a build manifest from parsed JSON and maps its raw numeric choices to supported ones.
 * Parsing copies each key that is present and leaves other fields at their earlier values, so the
 * caller's defaults survive. Numbers are only fitted to the field's type there; whether a choice
 * is meaningful is decided later by the Effective methods, which leave the raw field unchanged.
 */
#include "Build/BuildManifest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "Logging/Logger.h"

namespace Orvek::Build {

namespace {

/// A JSON value as T. Numbers outside T's range are clamped (a negative count becomes 0, 1e30 the largest
/// value): converting them unchecked is undefined. Other kinds convert as the library does (a boolean as 0
/// or 1, anything else raises its type error).
template <typename T>
T Convert(const nlohmann::json& value)
{
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        constexpr T lowest = std::numeric_limits<T>::min();
        constexpr T highest = std::numeric_limits<T>::max();
        // Must come before the signed test: the library's is_number_integer is also true for
        // unsigned values, and reading a very large one as int64_t would turn it negative. For a
        // uint32_t field, 5000000000 becomes 4294967295.
        if (value.is_number_unsigned()) {
            const uint64_t number = value.get<uint64_t>();
            return number > static_cast<uint64_t>(highest) ? highest : static_cast<T>(number);
        }
        if (value.is_number_integer()) {
            const int64_t number = value.get<int64_t>();
            return static_cast<T>(std::clamp<int64_t>(number, lowest, highest));
        }
        if (value.is_number_float()) {
            const double number = value.get<double>();
            // NaN fails both range comparisons below and would reach the cast, which is undefined
            // for it.
            if (std::isnan(number)) {
                return 0;
            }
            // Whole numbers of T's range are exact as doubles, so the comparison is too; fractions cut toward 0.
            return number <= static_cast<double>(lowest)    ? lowest
                   : number >= static_cast<double>(highest) ? highest
                                                            : static_cast<T>(number);
        }
    }
    return value.get<T>();
}

// A missing key, or a parent that is not an object, leaves field untouched. A value of the wrong
// kind throws out of here and out of ParseManifestJson, with the fields read before it already
// changed.
template <typename T>
void ReadKey(const nlohmann::json& object, const char* key, T& field)
{
    if (object.is_object()) {
        const auto found = object.find(key);
        if (found != object.end()) {
            field = Convert<T>(*found);
        }
    }
}

} // namespace

// Values 0 to 3 pass; anything else, such as -1 or 4, becomes 0.
int32_t BuildManifest::EffectivePhysicsBackend() const
{
    return physicsBackend >= 0 && physicsBackend <= 3 ? physicsBackend : 0;
}

// Out-of-range values fall back to 1 here, not to 0: 2 stays 2, while 3 becomes 1.
int32_t BuildManifest::EffectiveProjectMode() const { return projectMode >= 0 && projectMode <= 2 ? projectMode : 1; }

BackgroundBehavior BuildManifest::EffectiveBackgroundBehavior() const
{
    // Only 1 and 2 are cast, so no number outside the tested ones turns into an enum value.
    return backgroundBehavior == 1 || backgroundBehavior == 2 ? static_cast<BackgroundBehavior>(backgroundBehavior)
                                                              : BackgroundBehavior::KeepRate;
}

void ParseManifestJson(const nlohmann::json& document, BuildManifest& manifest)
{
    ReadKey(document, "windowTitle", manifest.windowTitle);
    ReadKey(document, "windowWidth", manifest.windowWidth);
    ReadKey(document, "windowHeight", manifest.windowHeight);
    ReadKey(document, "fullscreen", manifest.fullscreen);
    ReadKey(document, "startScene", manifest.startScene);
    if (document.is_object() && document.contains("frameSettings")) {
        // If this is not an object, ReadKey ignores it and the three frame fields keep their
        // values.
        const nlohmann::json& frame = document.at("frameSettings");
        ReadKey(frame, "targetFrameRate", manifest.targetFrameRate);
        ReadKey(frame, "vSync", manifest.vSync);
        ReadKey(frame, "backgroundBehavior", manifest.backgroundBehavior);
    }
    ReadKey(document, "physicsBackend", manifest.physicsBackend);
    ReadKey(document, "projectMode", manifest.projectMode);

    // A rate of 0 is shown as "Uncapped"; the stored field remains 0.
    const std::string rate = manifest.targetFrameRate == 0 ? "Uncapped" : std::to_string(manifest.targetFrameRate);
    ORVEK_LOG_INFO(PLAYER, "Game: %s (%ux%u, %s FPS, VSync: %s)", manifest.windowTitle.c_str(), manifest.windowWidth,
                   manifest.windowHeight, rate.c_str(), manifest.vSync ? "ON" : "OFF");
}

} // namespace Orvek::Build
