#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ECS/World.h"
#include "Scene/JsonValues.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"

// Tables of record values loaded through the scene loader: each row gives one record and either what the
// record then writes at a place (the value read), or the load's error.
namespace Orvek::Testing {

using Scene::Json;

struct RecordCase {
    const char* key;               ///< the scene key
    std::string record;            ///< the record's JSON text
    std::string pointer;           ///< where to look in the record written back, a JSON pointer
    Json expected;                 ///< the value written there; null: no such key is written
    bool countOnly = false;        ///< expected is the number of elements (or keys) there
    const char* error = nullptr;   ///< part of the load's error text, for a load that fails
    const char* warning = nullptr; ///< part of one WARN line the load logs
};

/// The record reads so that it writes expected at pointer (null: writes no such key).
inline RecordCase Reads(const char* key, std::string record, std::string pointer, Json expected)
{
    return {key, std::move(record), std::move(pointer), std::move(expected)};
}

/// The list (or object) at pointer keeps count entries; warning, when given, is logged once.
inline RecordCase Keeps(const char* key, std::string record, std::string pointer, std::size_t count,
                        const char* warning = nullptr)
{
    return {key, std::move(record), std::move(pointer), Json(count), true, nullptr, warning};
}

/// The load fails with an error that contains error.
inline RecordCase Fails(const char* key, std::string record, const char* error)
{
    return {key, std::move(record), "", Json(), false, error};
}

/// Numbers within float precision of each other, element by element and key by key; anything else exactly.
inline bool NearlyEqual(const Json& a, const Json& b)
{
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        return std::fabs(x - y) <= 1e-6 * std::fmax(1.0, std::fabs(x));
    }
    if (a.is_array() && b.is_array() && a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!NearlyEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.is_object() && b.is_object() && a.size() == b.size()) {
        for (const auto& [key, value] : a.items()) {
            if (!b.contains(key) || !NearlyEqual(value, b[key])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

inline void RunRecordCases(const std::vector<RecordCase>& cases)
{
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ": " + c.record.substr(0, 120));
        ECS::World world;
        Scene::SceneSerializer loader(&world);
        LogCapture log;
        const Scene::SceneLoadResult result = loader.LoadFromString(
            R"({"formatVersion": 1, "entities": [{")" + std::string(c.key) + R"(": )" + c.record + "}]}", true);
        if (c.error != nullptr) {
            EXPECT_FALSE(result.success);
            EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
            continue;
        }
        ASSERT_TRUE(result.success) << result.error;
        ASSERT_EQ(result.createdEntities.size(), 1u);
        if (c.warning != nullptr) {
            EXPECT_EQ(log.Count(c.warning), 1u) << "one warning";
        }
        const Scene::SceneRecord* record = Scene::SceneRecordTable::Get().Find(c.key);
        ASSERT_NE(record, nullptr);
        Json written;
        ASSERT_TRUE(record->write(world, result.createdEntities[0], Scene::RecordWriteOptions{}, written));
        const Json::json_pointer at(c.pointer);
        if (c.expected.is_null()) {
            EXPECT_FALSE(written.contains(at)) << written.dump();
            continue;
        }
        ASSERT_TRUE(c.pointer.empty() || written.contains(at)) << written.dump();
        const Json& value = c.pointer.empty() ? written : written.at(at);
        if (c.countOnly) {
            EXPECT_EQ(value.size(), c.expected.get<std::size_t>());
        } else {
            EXPECT_TRUE(NearlyEqual(value, c.expected)) << value.dump() << " for " << c.expected.dump();
        }
    }
}

} // namespace Orvek::Testing
