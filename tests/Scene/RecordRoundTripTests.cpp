#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ECS/World.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {
namespace {

/// Reads the record into a fresh entity through the table and writes it back.
Json ReadAndWrite(const SceneRecord& record, const Json& in)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    RecordReadContext context{world, entity, nullptr};
    record.read(context, in);
    Json out;
    EXPECT_TRUE(record.write(world, entity, RecordWriteOptions{}, out)) << record.key;
    return out;
}

/// Keys whose floats are booleans written as numbers: given 0.5 they come back as 1.0.
std::set<std::string> NumberFlags(const SceneRecord& record, const Json& written)
{
    Json probe = written;
    for (auto& [key, value] : probe.items()) {
        if (value.is_number_float()) {
            value = 0.5;
        }
    }
    const Json back = ReadAndWrite(record, probe);
    std::set<std::string> flags;
    for (const auto& [key, value] : back.items()) {
        if (probe.contains(key) && probe[key].is_number_float() && value == Json(1.0)) {
            flags.insert(key);
        }
    }
    return flags;
}

/// Every value of a written record changed, each float and string to a value of its own (so two keys read
/// into one field show): integers step by one (4294967295 down), booleans and number flags flip.
Json Changed(const Json& value, const std::set<std::string>& flags, int& counter)
{
    switch (value.type()) {
    case Json::value_t::object: {
        Json out = Json::object();
        for (const auto& [key, member] : value.items()) {
            out[key] = flags.count(key) != 0 ? Json(member == Json(0.0) ? 1.0 : 0.0) : Changed(member, {}, counter);
        }
        return out;
    }
    case Json::value_t::array: {
        Json out = Json::array();
        for (const Json& element : value) {
            out.push_back(Changed(element, {}, counter));
        }
        return out;
    }
    case Json::value_t::boolean: return !value.get<bool>();
    case Json::value_t::string: return value.get<std::string>() + "x" + std::to_string(++counter);
    case Json::value_t::number_unsigned:
        return value.get<uint64_t>() == 4294967295u ? value.get<uint64_t>() - 1 : value.get<uint64_t>() + 1;
    case Json::value_t::number_integer: return value.get<int64_t>() + 1;
    case Json::value_t::number_float: return value.get<double>() + 0.25 * ++counter;
    default: return value;
    }
}

/// Where the two differ (floats within the writer's rounding), or empty.
std::string Mismatch(const Json& expected, const Json& actual, const std::string& path = "")
{
    if (expected.is_number() && actual.is_number()) {
        const double a = expected.get<double>();
        const double b = actual.get<double>();
        return std::fabs(a - b) <= 1e-5 * std::fmax(1.0, std::fabs(a)) ? "" : path + ": " + actual.dump();
    }
    if (expected.type() != actual.type() || expected.size() != actual.size()) {
        return path + ": " + actual.dump() + " for " + expected.dump();
    }
    if (expected.is_object()) {
        for (const auto& [key, member] : expected.items()) {
            if (!actual.contains(key)) {
                return path + "/" + key + " missing";
            }
            if (std::string found = Mismatch(member, actual[key], path + "/" + key); !found.empty()) {
                return found;
            }
        }
        return "";
    }
    if (expected.is_array()) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (std::string found = Mismatch(expected[i], actual[i], path + "/" + std::to_string(i)); !found.empty()) {
                return found;
            }
        }
        return "";
    }
    return expected == actual ? "" : path + ": " + actual.dump() + " for " + expected.dump();
}

// A record written with every key changed reads back to the same values: each key is read and written, and
// into its own field. Extra holds keys that an empty record does not write.
TEST(RecordRoundTripTest, EveryKeyChangedSurvivesAReadAndAWrite)
{
    struct Case {
        const char* key;
        Json extra;
    };
    const Case cases[] = {
        {"light", Json::object()},
        {"camera", {{"enablePostProcessing", false}}},
        {"billboard", Json::object()},
        {"reflectionProbe", Json::object()},
        {"postProcessVolume", Json::object()},
        {"material", Json::object()},
        {"meshRenderer",
         {{"wireframeColor", {0.5, 0.25, 1.0}}, {"wireframeOpacity", 0.5}, {"customShaderName", "toon"}}},
        {"rigidbody", Json::object()},
        {"boxCollider", Json::object()},
        {"sphereCollider", Json::object()},
        {"capsuleCollider", Json::object()},
        {"ballSocketJoint", Json::object()},
        {"hingeJoint", Json::object()},
        {"sliderJoint", Json::object()},
        {"springJoint", Json::object()},
        {"lookAtIK", Json::object()},
        {"twoBoneIK", Json::object()},
        {"interactionIK", Json::object()},
        {"boneAttachment", Json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const SceneRecord* record = SceneRecordTable::Get().Find(c.key);
        ASSERT_NE(record, nullptr);
        const Json plain = ReadAndWrite(*record, Json::object());
        int counter = 0;
        Json changed = Changed(plain, NumberFlags(*record, plain), counter);
        changed.update(c.extra);
        const Json written = ReadAndWrite(*record, changed);
        EXPECT_EQ(Mismatch(changed, written), "");
        EXPECT_EQ(ReadAndWrite(*record, written), written) << "a second trip changes nothing";
    }
}

} // namespace
} // namespace Orvek::Scene
