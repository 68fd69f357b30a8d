/*
 * Checks the typed getters, the lookup and the schema handling of the data asset registry. The
 * fixture registers one asset with fields of several types, and the tests read them back both as
 * their own type and as others. A refused conversion shows up as the caller's default, so the
 * defaults are picked to differ from what a conversion would give.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Assets/DataAsset.h"
#include "Support/LogCapture.h"

namespace {

using Orvek::Assets::DataAsset;
using Orvek::Assets::DataAssetRegistry;
using Orvek::Assets::DataAssetSchema;
using Orvek::Math::Vector3;
using Orvek::Testing::LogCapture;

class DataAssetRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataAsset asset;
        asset.fields["hp"] = int32_t{3};
        asset.fields["speed"] = 2.9f;
        asset.fields["drag"] = -2.9f;
        asset.fields["huge"] = 1e20f;
        asset.fields["nan"] = std::numeric_limits<float>::quiet_NaN();
        asset.fields["alive"] = true;
        asset.fields["title"] = std::string("Goblin");
        asset.fields["home"] = Vector3{1, 2, 3};
        registry.RegisterAsset("goblin", asset);
    }
    DataAssetRegistry registry;
};

TEST_F(DataAssetRegistryTest, GettersConvertOnlyBetweenIntAndFloat)
{
    EXPECT_FLOAT_EQ(registry.GetFloat("goblin", "hp", -1.0f), 3.0f);
    EXPECT_EQ(registry.GetInt("goblin", "hp", -1), 3);
    EXPECT_FALSE(registry.GetBool("goblin", "hp", false));
    EXPECT_EQ(registry.GetString("goblin", "hp", "dflt"), "dflt");
    EXPECT_EQ(registry.GetInt("goblin", "speed", 0), 2);
    // The fraction is cut off toward zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(registry.GetInt("goblin", "drag", 0), -2);
    // 1e20 is far above the int32 maximum of 2147483647, and a plain C++ cast of it, or of NaN, is
    // undefined. The getter has to give one fixed value here, which is not the default.
    EXPECT_EQ(registry.GetInt("goblin", "huge", 0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(registry.GetInt("goblin", "nan", 0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(registry.GetInt("goblin", "alive", 7), 7);
    EXPECT_TRUE(registry.GetBool("goblin", "alive", false));
    EXPECT_EQ(registry.GetString("goblin", "title", ""), "Goblin");
    EXPECT_EQ(registry.GetVector3("goblin", "home", {}), (Vector3{1, 2, 3}));
    EXPECT_EQ(registry.GetVector3("goblin", "title", {4, 5, 6}), (Vector3{4, 5, 6}));
}

TEST_F(DataAssetRegistryTest, UnknownAssetsAndFieldsGiveTheDefault)
{
    EXPECT_EQ(registry.FindAsset("orc"), nullptr);
    EXPECT_NE(registry.FindAsset("goblin"), nullptr);
    EXPECT_FLOAT_EQ(registry.GetFloat("orc", "hp", 1.5f), 1.5f);
    EXPECT_EQ(registry.GetInt("goblin", "mana", 9), 9);
    // Asset ids are case-sensitive.
    EXPECT_EQ(registry.GetString("Goblin", "title", "case"), "case");
}

TEST(DataAssetRegistry, ReRegisteringASchemaReplacesIt)
{
    DataAssetRegistry registry;
    LogCapture log;
    DataAssetSchema first{"Enemy", "old", {}};
    DataAssetSchema second{"Enemy", "new", {{"hp", Orvek::Assets::DataAssetFieldType::Int, {}}}};
    registry.RegisterSchema(first);
    registry.RegisterSchema(second);
    // The second schema of the same name takes the first one's place, yet both registrations are
    // logged.
    EXPECT_EQ(registry.GetSchemaCount(), 1u);
    EXPECT_EQ(registry.FindSchema("Enemy")->description, "new");
    EXPECT_TRUE(log.Contains("Registered DataAsset schema: Enemy (0 fields)"));
    EXPECT_TRUE(log.Contains("Registered DataAsset schema: Enemy (1 fields)"));
}

TEST(DataAssetRegistry, InstanceIsOneRegistry)
{
    EXPECT_EQ(&DataAssetRegistry::Instance(), &DataAssetRegistry::Instance());
}

} // namespace
