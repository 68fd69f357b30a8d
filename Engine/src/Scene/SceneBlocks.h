#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Math/Vector3.h"

namespace Orvek::Scene {

/// How many sky types there are: "type" is taken only below it.
inline constexpr uint32_t kSkyboxTypeCount = 4;

/// The scene's sky (key "skybox").
struct SkyboxSettings {
    uint32_t type = 0;                       ///< 0 none, 1 cube map from cubemapPaths, 2 gradient, 3 solid colour
    std::array<std::string, 6> cubemapPaths; ///< faces +X, -X, +Y, -Y, +Z, -Z
    Math::Vector3 topColor{0.1f, 0.2f, 0.6f};
    Math::Vector3 bottomColor{0.8f, 0.6f, 0.3f};
    Math::Vector3 horizonColor{0.5f, 0.7f, 0.9f};
    Math::Vector3 sunDirection{0.5f, 0.8f, 0.3f};
    Math::Vector3 solidColor{0.2f, 0.3f, 0.4f};
    float rotation = 0.0f;

    bool operator==(const SkyboxSettings&) const = default;
};

/// Bits of ContentWarnings::flags.
enum ContentWarningFlag : uint32_t {
    kWarningFlashingLights = 1,
    kWarningRapidMotion = 2,
    kWarningViolence = 4,
    kWarningHeights = 8,
    kWarningLoudSounds = 16,
    kWarningSpiders = 32,
    kWarningGore = 64,
    kWarningDrowning = 128,
};

/// The scene's content warnings (key "accessibility").
struct ContentWarnings {
    uint32_t flags = 0; ///< ContentWarningFlag bits, 0 to 255
    std::vector<std::string> customWarnings;

    bool operator==(const ContentWarnings&) const = default;
};

/// The default sky with every key of block that passes its rule read over it (malformed colours keep the
/// default). Raises type error 302 for a non-string path or a non-number rotation or type.
SkyboxSettings DeserializeSkybox(const nlohmann::json& block);
/// The "skybox" object: all eight members, floats rounded.
nlohmann::json SerializeSkybox(const SkyboxSettings& sky);

/// Flags taken only when 0 to 255; custom warnings from an array of strings, a single string, an object's
/// values or null. A non-string warning raises type error 302.
ContentWarnings DeserializeContentWarnings(const nlohmann::json& block);
/// {"flags", "customWarnings"}; customWarnings only when there are any.
nlohmann::json SerializeContentWarnings(const ContentWarnings& warnings);

} // namespace Orvek::Scene
