/*
 * Converts the scene's sky and content warnings between JSON blocks and plain structs, with one
 * reader and one writer for each. A reader starts from a default struct and reads the keys it
 * finds over it, so a block that is not an object yields the defaults. Unusable input either
 * leaves the default, like a colour of two elements, or raises from a JsonTo helper, in which case
 * the caller gets no half-filled struct. Nothing is kept between calls.
 */
#include "Scene/SceneBlocks.h"

#include <cmath>

#include "Scene/JsonValues.h"

namespace Orvek::Scene {

namespace {

constexpr std::size_t kMaxCubemapPathBytes = 4096;

/// A sky colour is taken only from an array whose first three elements are numbers.
void ReadSkyColor(const Json& block, const char* key, Math::Vector3& field)
{
    const auto found = block.find(key);
    if (found == block.end() || !found->is_array() || found->size() < 3) {
        return;
    }
    const Json& array = *found;
    if (!array[0].is_number() || !array[1].is_number() || !array[2].is_number()) {
        return;
    }
    field = DeserializeVec3(array);
}

} // namespace

SkyboxSettings DeserializeSkybox(const Json& block)
{
    SkyboxSettings sky;
    if (!block.is_object()) {
        return sky;
    }
    if (const auto found = block.find("type"); found != block.end()) {
        const uint32_t type = JsonToUInt32(*found);
        // An out-of-range type leaves the default: 3 is taken, 4 is ignored and the type stays 0.
        if (type < kSkyboxTypeCount) {
            sky.type = type;
        }
    }
    if (const auto found = block.find("cubemapPaths"); found != block.end() && found->is_array()) {
        // Both bounds are needed: two paths fill the first two faces and leave the rest empty,
        // while of eight paths the last two are ignored.
        for (std::size_t i = 0; i < found->size() && i < sky.cubemapPaths.size(); ++i) {
            sky.cubemapPaths[i] = JsonToBoundedString((*found)[i], kMaxCubemapPathBytes);
        }
    }
    ReadSkyColor(block, "topColor", sky.topColor);
    ReadSkyColor(block, "bottomColor", sky.bottomColor);
    ReadSkyColor(block, "horizonColor", sky.horizonColor);
    ReadSkyColor(block, "sunDirection", sky.sunDirection);
    ReadSkyColor(block, "solidColor", sky.solidColor);
    if (const auto found = block.find("rotation"); found != block.end()) {
        sky.rotation = JsonToFloat(*found);
    }
    return sky;
}

Json SerializeSkybox(const SkyboxSettings& sky)
{
    Json out = Json::object();
    out["type"] = sky.type;
    out["topColor"] = SerializeVec3(sky.topColor);
    out["bottomColor"] = SerializeVec3(sky.bottomColor);
    out["horizonColor"] = SerializeVec3(sky.horizonColor);
    out["sunDirection"] = SerializeVec3(sky.sunDirection);
    out["solidColor"] = SerializeVec3(sky.solidColor);
    out["rotation"] = WriteFloat(sky.rotation);
    out["cubemapPaths"] = Json::array();
    // Empty paths are written too, because a path's position is what tells the reader which face
    // it belongs to.
    for (const std::string& path : sky.cubemapPaths) {
        out["cubemapPaths"].push_back(path);
    }
    return out;
}

ContentWarnings DeserializeContentWarnings(const Json& block)
{
    ContentWarnings warnings;
    if (!block.is_object()) {
        return warnings;
    }
    if (const auto found = block.find("flags"); found != block.end()) {
        const Json& flags = *found;
        // The range is tested on a double, before narrowing to 32 bits, so that 4294967297 is
        // rejected instead of wrapping to 1.
        double number = 0.0;
        // True for signed and unsigned integers alike; the split below keeps -1 negative, so it
        // fails the range test.
        if (flags.is_number_integer()) {
            number = flags.is_number_unsigned() ? static_cast<double>(flags.get<uint64_t>())
                                                : static_cast<double>(flags.get<int64_t>());
        } else if (flags.is_number_float()) {
            // Truncated before the range test, so 255.9 gives 255 and -0.5 gives 0, while 256.0 is
            // rejected.
            number = std::trunc(flags.get<double>());
        } else {
            number = JsonToUInt32(flags); // booleans give 0 or 1; anything else raises
        }
        // NaN fails both comparisons and leaves the flags at 0.
        if (number >= 0.0 && number <= 255.0) {
            warnings.flags = static_cast<uint32_t>(number);
        }
    }
    if (const auto found = block.find("customWarnings"); found != block.end()) {
        // Walked as the JSON library iterates: an array's elements, an object's values, a lone value once.
        for (const Json& warning : *found) {
            warnings.customWarnings.push_back(JsonToString(warning));
        }
    }
    return warnings;
}

Json SerializeContentWarnings(const ContentWarnings& warnings)
{
    Json out = Json::object();
    out["flags"] = warnings.flags;
    // Leaving the key out loses nothing, since the reader gives an empty list when it is absent.
    if (!warnings.customWarnings.empty()) {
        out["customWarnings"] = warnings.customWarnings;
    }
    return out;
}

} // namespace Orvek::Scene
