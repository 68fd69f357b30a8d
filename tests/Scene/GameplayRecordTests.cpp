/*
 * Checks the gameplay records, from health and inventory to zones, locks and teleporters. The
 * first four tests are tables for RunRecordCases that fix defaults, the range of each enum code,
 * text and list limits, and which wrong types raise an error. The last test loads a scene into a
 * world that already has entities and follows the saved ids to the new ones. Fallbacks differ from
 * record to record, so a shared rule for reading codes or flags would change some of these
 * results.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

// When currentHealth is missing it follows maxHealth, so maxHealth 50 gives 50, and currentShield
// follows maxShield in the same way. resource has no such link: maxValue 50 leaves currentValue at
// 100. A damage type outside 0 to 5 becomes 0, while a bad pickup type becomes 2, its default.
// damagedEntities is left out when it is empty or not an array, but a boolean inside it is an
// error. isInvulnerable is written as a number and isDead as a boolean.
TEST(GameplayRecordTest, HealthDamageResourceAndPickup)
{
    Testing::RunRecordCases({
        Reads("health", R"({"maxHealth": 50})", "/currentHealth", 50.0),
        Reads("health", R"({"maxHealth": 50, "currentHealth": 10})", "/currentHealth", 10.0),
        Reads("health", R"({"currentHealth": 10})", "/maxHealth", 100.0),
        Reads("health", R"({"maxShield": 20})", "/currentShield", 20.0),
        Reads("health", R"({"isInvulnerable": true})", "/isInvulnerable", 1.0),
        Reads("health", R"({"isDead": 1})", "/isDead", true),
        Reads("health", "5", "/maxHealth", 100.0),
        Fails("health", R"({"maxHealth": "lots"})", "type must be number, but is string"),
        Reads("resource", R"({"maxValue": 50})", "/currentValue", 100.0),
        Reads("damage", R"({"type": 5})", "/type", 5),
        Reads("damage", R"({"type": 6})", "/type", 0),
        Reads("damage", R"({"type": 2.9})", "/type", 2),
        Reads("damage", R"({"damagedEntities": []})", "/damagedEntities", nullptr),
        Reads("damage", R"({"damagedEntities": "7"})", "/damagedEntities", nullptr),
        Fails("damage", R"({"damagedEntities": [7, true]})", "type must be number, but is boolean"),
        Reads("damage", R"({})", "/destroyOnHit", 1.0),
        Reads("pickup", R"({})", "",
              {{"type", 2},
               {"value", 1.0},
               {"customId", ""},
               {"pickupRange", 1.0},
               {"destroyOnPickup", 1.0},
               {"magnetToPlayer", 0.0},
               {"magnetRange", 3.0},
               {"magnetSpeed", 10.0},
               {"canRespawn", 0.0},
               {"respawnTime", 10.0},
               {"bobSpeed", 2.0},
               {"bobHeight", 0.2},
               {"rotationSpeed", 90.0}}),
        Reads("pickup", R"({"type": 9})", "/type", 2),
    });
}

// coins accepts true as 1, whereas maxSlots refuses a boolean. A slot that is not an object
// becomes an empty slot with maxStack 99 and still counts, so [{"quantity": 3}, 5] gives two
// slots.
TEST(GameplayRecordTest, InventorySpawnPoolTimerAndWaypoint)
{
    std::string tenThousand = "[";
    // The loop adds 10001 keys, k0 to k10000, and leaves the list open so that two inputs can be
    // made from it.
    for (int i = 0; i < 10001; ++i) {
        tenThousand += (i == 0 ? "\"k" : ", \"k") + std::to_string(i) + "\"";
    }
    const std::string tenThousandOne = tenThousand + "]";
    // The last comma stands before "k10000", as no key contains one. Cutting there drops that
    // entry and leaves exactly 10000.
    const std::string exactlyTenThousand = tenThousand.substr(0, tenThousand.rfind(',')) + "]";
    Testing::RunRecordCases({
        Reads("inventory", R"({})", "",
              {{"slots", Json::array()}, {"maxSlots", 20}, {"coins", 0}, {"gems", 0}, {"keys", Json::array()}}),
        Keeps("inventory", R"({"slots": [{"quantity": 3}, 5]})", "/slots", 2),
        Reads("inventory", R"({"slots": [{"quantity": 3}, 5]})", "/slots/1",
              {{"itemId", ""}, {"quantity", 0}, {"maxStack", 99}}),
        Reads("inventory", R"({"coins": 7.9})", "/coins", 7),
        Reads("inventory", R"({"coins": true})", "/coins", 1),
        Fails("inventory", R"({"maxSlots": true})", "type must be number, but is boolean"),
        Fails("inventory", R"({"keys": ["a", 3]})", "type must be string, but is number"),
        Keeps("inventory", R"({"keys": )" + exactlyTenThousand + "}", "/keys", 10000),
        // Written whole by the writer, so a save of 10001 keys keeps the first 10000 rather than none.
        Keeps("inventory", R"({"keys": )" + tenThousandOne + "}", "/keys", 10000, "\"keys\" holds 10001 entries"),
        Reads("spawnPoint", R"({})", "/maxSpawns", -1),
        Reads("timer", R"({"loop": 1})", "/loop", true),
        Reads("waypoint", R"({})", "/radius", 0.5),
        Reads("waypoint", R"({})", "/index", 0),
        Reads("poolable", R"({"poolId": "bullets", "lifetime": 2})", "/lifetime", 2.0),
    });
}

// A code out of range does not always become 0: goalZone and triggerZone fall back to 0, but
// dynamicDifficulty turns both 7 and -1 into 3, so -1 is not clamped to the low end. A colour with
// two components becomes 0, 0, 0 here, while dialogueBox keeps its default. triggerMask starts
// with all 32 bits set, which is 4294967295.
TEST(GameplayRecordTest, GameOverZonesAndDifficulty)
{
    Testing::RunRecordCases({
        Reads("gameOver", R"({})", "",
              {{"delay", 1.0},
               {"victoryMessage", "You Win!"},
               {"defeatMessage", "Game Over"},
               {"allowRestart", true},
               {"returnToMenu", true},
               {"victoryOnAllEnemiesDefeated", true},
               {"victoryTriggerEntity", 0}}),
        Fails("gameOver", R"({"victoryTriggerEntity": true})", "type must be number, but is boolean"),
        Reads("goalZone", R"({"type": 4})", "/type", 4),
        Reads("goalZone", R"({"type": 5})", "/type", 0),
        Reads("goalZone", R"({"type": -1})", "/type", 0),
        Reads("goalZone", R"({"inactiveColor": [1, 0]})", "/inactiveColor", {0.0, 0.0, 0.0}),
        Reads("triggerZone", R"({"shape": 1})", "/shape", 1),
        Reads("triggerZone", R"({"shape": 2})", "/shape", 0),
        Reads("triggerZone", R"({})", "/triggerMask", 4294967295u),
        Reads("triggerZone", R"({"triggerMask": 6})", "/triggerMask", 6),
        Reads("dynamicDifficulty", R"({"baseDifficulty": 2})", "/baseDifficulty", 2),
        Reads("dynamicDifficulty", R"({"baseDifficulty": 7})", "/baseDifficulty", 3),
        Reads("dynamicDifficulty", R"({"baseDifficulty": -1})", "/baseDifficulty", 3),
        Keeps("dynamicDifficulty", R"({})", "", 32),
    });
}

// The prompts of interactable and switch are limited to 1024 bytes, but lockedPrompt of lock is
// not: the same 1500 letters come back whole. With one-byte letters the cut falls exactly at 1024.
// In the split text it backs off to 1023, and the accent goes together with everything after it.
TEST(GameplayRecordTest, InteractionRecords)
{
    const std::string ascii(1500, 'a');
    // 1023 ASCII bytes and then a two-byte character: a cut at 1024 would split it.
    const std::string split = std::string(1023, 'b') + "\xC3\xA9" + "tail";
    Testing::RunRecordCases({
        Reads("interactable", R"({"promptText": ")" + ascii + R"("})", "/promptText", std::string(1024, 'a')),
        Reads("interactable", R"({"promptText": ")" + split + R"("})", "/promptText", std::string(1023, 'b')),
        Reads("switch", R"({"promptText": ")" + split + R"("})", "/promptText", std::string(1023, 'b')),
        Reads("lock", R"({"lockedPrompt": ")" + ascii + R"("})", "/lockedPrompt", ascii),
        Reads("interactable", R"({})", "/requiresLookAt", 1.0),
        Reads("interactable", R"({})", "/highlightColor", {1.0, 1.0, 0.0}),
        Reads("lock", R"({})", "/openPosition", {0.0, 3.0, 0.0}),
        Reads("lock", R"({"openMode": 3})", "/openMode", 0),
        Reads("lock", R"({"autoOpen": true})", "/autoOpen", 1.0),
        Reads("lock", R"({})", "/isLocked", true),
        Reads("switch", R"({})", "/linkedEntities", Json::array()),
        Reads("switch", R"({"type": 4})", "/type", 4),
        Reads("switch", R"({"type": 5})", "/type", 0),
        Fails("teleporter", R"({"linkedTeleporter": true})", "type must be number, but is boolean"),
    });
}

// Entity ids in these records name entities of the same document: after the load they name the new
// entities (whose ids differ once the World has had others), and ids naming nothing become 0 or go.
TEST(GameplayRecordTest, SavedIdsAreTranslatedToTheLoadsEntities)
{
    ECS::World world;
    for (int i = 0; i < 5; ++i) {
        world.CreateEntity(); // the load's entities get other ids than the saved ones
    }
    // Entity 1 refers to entity 2, which comes later in the text, and entity 2 refers back. No
    // order of reading could resolve both at once, so the new ids of all entities must be known
    // before the links are settled.
    SceneSerializer loader(&world);
    const SceneLoadResult result = loader.LoadFromString(R"({"formatVersion": 1, "entities": [
        {"id": 1, "triggerZone": {"onEnterNotify": 2, "onExitNotify": 77, "onStayNotify": 0},
         "switch": {"linkedEntities": [2, 77, 1]}, "teleporter": {"linkedTeleporter": 2},
         "damage": {"damagedEntities": [77, 2]}},
        {"id": 2, "gameOver": {"victoryTriggerEntity": 1}, "dynamicDifficulty": {"playerEntity": 2},
         "teleporter": {"linkedTeleporter": 1}}
    ]})",
                                                         false);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.createdEntities.size(), 2u);
    const ECS::Entity zone = result.createdEntities[0];
    const ECS::Entity rules = result.createdEntities[1];
    // With equal ids, an untranslated link would pass the checks below unnoticed.
    ASSERT_NE(zone, 1u);

    EXPECT_EQ(world.GetComponent<ECS::GameOverComponent>(rules)->victoryTriggerEntity, zone);
    EXPECT_EQ(world.GetComponent<ECS::DynamicDifficultyComponent>(rules)->playerEntity, rules);
    EXPECT_EQ(world.GetComponent<ECS::TeleporterComponent>(rules)->linkedTeleporter, zone);
    EXPECT_EQ(world.GetComponent<ECS::TeleporterComponent>(zone)->linkedTeleporter, rules);
    const auto* trigger = world.GetComponent<ECS::TriggerZoneComponent>(zone);
    // The three fields cover a known id, an unknown one and 0, which stays the null entity. A
    // single field has to hold something, so an unknown id becomes null there.
    EXPECT_EQ(trigger->onEnterNotify, rules);
    EXPECT_EQ(trigger->onExitNotify, ECS::kNullEntity) << "an id naming nothing";
    EXPECT_EQ(trigger->onStayNotify, ECS::kNullEntity);
    // In a list the unknown id is removed and the others keep their order: [2, 77, 1] becomes the
    // new ids of 2 and 1. The switch's link to its own entity is translated like the rest.
    EXPECT_EQ(world.GetComponent<ECS::SwitchComponent>(zone)->linkedEntities, (std::vector<ECS::Entity>{rules, zone}));
    EXPECT_EQ(world.GetComponent<ECS::DamageComponent>(zone)->damagedEntities, (std::vector<ECS::Entity>{rules}));
}

} // namespace
} // namespace Orvek::Scene
