#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "Math/Vector3.h"
#include "Scene/RenderSettingsFields.h"

namespace Orvek::Scene {

/// The render configuration that travels with a scene (its "renderSettings" object). A plain value record:
/// every field is named after its JSON key and starts at its default.
struct RenderSettings {
#define ORVEK_DECLARE_FIELD(type, name, defaultValue) type name = defaultValue;
    ORVEK_RENDER_SETTINGS_FIELDS(ORVEK_DECLARE_FIELD)
#undef ORVEK_DECLARE_FIELD

    /// The defaults with every key present in value read over them (a non-object gives the defaults).
    /// Raises the JSON library's type error when a numeric key holds a non-number.
    static RenderSettings FromJson(const nlohmann::json& value);
    /// One member per field; floats rounded except celDiffuseBands.
    nlohmann::json ToJson() const;

    /// An array of at least three numbers as a colour, else fallback.
    static Math::Vector3 JsonToVec3(const nlohmann::json& value, const Math::Vector3& fallback);
    /// Same rule as Scene::JsonToBool.
    static bool JsonToBool(const nlohmann::json& value);

    bool operator==(const RenderSettings&) const = default;
};

} // namespace Orvek::Scene
