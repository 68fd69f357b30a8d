/*
 * Holds the list of component kinds and the table of scene records to each other. One test goes
 * from each keyed kind to its record and runs it on a real entity; the other compares the list's
 * keys with the load order and then goes back from the readable records to the list.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ECS/Components/ComponentList.h"
#include "ECS/ListedKinds.h"
#include "ECS/World.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {
namespace {

using nlohmann::json;

/// The smallest record that adds its kind: most do from an empty object.
json SmallestRecord(std::string_view key)
{
    // An empty object is not enough for a mesh, so this gives one triangle: three default vertices
    // and the indices 0, 1, 2.
    if (key == "mesh") {
        return json::parse(R"({"vertices": [{}, {}, {}], "indices": [0, 1, 2]})");
    }
    // The parent record is a bare number, not an object.
    return key == "parent" ? json(0u) : json::object();
}

TEST(ComponentKindRecordTest, EachStoredKindIsReadAndWrittenUnderTheKeyOfItsListRow)
{
    const SceneRecordTable& table = SceneRecordTable::Get();
    for (std::size_t i = 0; i < ECS::kKindCount; ++i) {
        const ECS::KindRow& row = ECS::kKindRows[i];
        // A kind without a key is not stored in scenes, so there is no record to look up.
        if (row.key == nullptr) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const SceneRecord* record = table.Find(row.key);
        ASSERT_NE(record, nullptr) << "no record under \"" << row.key << "\"";
        ASSERT_NE(record->read, nullptr);
        ECS::World world;
        const ECS::Entity entity = world.CreateEntity();
        RecordReadContext context{world, entity, nullptr};
        record->read(context, SmallestRecord(row.key));
        // The check goes by the row's index, so a record that adds some other component fails even
        // though its read went through.
        EXPECT_TRUE(ECS::HoldsListedKind(world, entity, i)) << "\"" << row.key << "\" adds another kind";
        json written;
        EXPECT_TRUE(record->write(world, entity, {}, written));
    }
}

TEST(ComponentKindRecordTest, EveryReadableKeyIsAListRowsAndLoadsOnceInTheLoadOrder)
{
    // Keys are counted, not just collected, so a key loaded twice fails the comparison as surely
    // as a missing one.
    std::map<std::string_view, int> listed;
    for (const ECS::KindRow& row : ECS::kKindRows) {
        if (row.key != nullptr) {
            ++listed[row.key];
        }
    }
    std::map<std::string_view, int> loaded;
    for (const std::string_view key : SceneKeyLoadOrder()) {
        ++loaded[key];
    }
    EXPECT_EQ(loaded, listed) << "every key of the list loads, once, and no other";
    for (const SceneRecord& record : SceneRecordTable::Get().All()) {
        // Records that are only written are left out, as they need no row in the list.
        if (record.read != nullptr) {
            EXPECT_EQ(listed.count(record.key), 1u)
                << record.key << " is read, and no kind of the list is stored by it";
        }
    }
}

} // namespace
} // namespace Orvek::Scene
