/*
 * Plans the drawing of a world's 2D sprites and packs images into an atlas, checking sort order,
 * filtering, placement, shadows and batch splitting. Most tests add sprites to the fixture's
 * world, adjust their components and call Plan, which gathers the sources and builds the plan that
 * the assertions then read. The atlas ordering test compares two draw entries directly, and the
 * packing tests call PackShelves on lists of sizes, so none of these needs a plan.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"
#include "Effects/SpriteBatchPlan.h"
#include "Effects/SpriteTextureAtlas.h"

using namespace Orvek;
using ECS::Entity;
using Effects::SpriteBatch;
using Effects::SpriteFramePlan;

namespace {

// Each test gets a fresh fixture and so an empty world. Within one test, sources and plan are
// reused by every call of Plan, so results left from an earlier call must not leak into the next.
class SpritePlanTest : public ::testing::Test {
protected:
    Entity AddSprite(const std::string& texture, int32_t layer = 0, int32_t order = 0)
    {
        const Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::TransformComponent{});
        ECS::Sprite2DComponent sprite;
        sprite.texturePath = texture;
        sprite.sortingLayer = layer;
        sprite.orderInLayer = order;
        world.AddComponent(entity, sprite);
        return entity;
    }
    // Writes through the reference change what the next Plan gathers. The entity must have a
    // sprite, because the pointer is not checked.
    ECS::Sprite2DComponent& Sprite(Entity entity) { return *world.GetComponent<ECS::Sprite2DComponent>(entity); }

    // The capacity limits the instances of the whole plan, batchLimit those of a single batch.
    void Plan(uint32_t capacity = 16384, uint32_t batchLimit = 8192, const Effects::SpriteTextureAtlas* atlas = nullptr)
    {
        Effects::GatherSpriteSources(world, sources);
        Effects::BuildSpritePlan(sources, atlas, worldMatrix, capacity, batchLimit, plan);
    }
    /// The tint red of each planned instance, which the tests use as the sprite's tag.
    std::vector<float> Tags() const
    {
        std::vector<float> tags;
        for (const Effects::SpriteInstance& instance : plan.instances) {
            tags.push_back(instance.tintAlpha[0]);
        }
        return tags;
    }

    ECS::World world;
    // Stays default-constructed except in the test with a parented sprite.
    Effects::WorldMatrixFunction worldMatrix;
    std::vector<Effects::SpriteSource> sources;
    SpriteFramePlan plan;
};

} // namespace

TEST_F(SpritePlanTest, SortsByLayerThenOrderKeepingGatherOrderForTies)
{
    struct Row {
        int32_t layer;
        int32_t order;
        const char* texture;
        float tag;
    };
    // Layer -1 comes first with orders 5 and 7 (tags 1, 3), then layer 0 with order -2 (tag 2).
    // The three rows at layer 0, order 0 tie and keep the order they were added in (4, 5, 6).
    const Row rows[] = {{0, 0, "b.png", 4}, {-1, 5, "a.png", 1}, {0, -2, "c.png", 2},
                        {0, 0, "b.png", 5}, {0, 0, "b.png", 6},  {-1, 7, "a.png", 3}};
    for (const Row& row : rows) {
        Sprite(AddSprite(row.texture, row.layer, row.order)).tint.x = row.tag;
    }
    for (int frame = 0; frame < 3; ++frame) { // same order every frame, with nothing changed
        Plan();
        EXPECT_EQ(Tags(), (std::vector<float>{1, 3, 2, 4, 5, 6}));
    }
    // Neighbours with the same texture share a batch, so the six sprites form runs of 2, 1 and 3.
    ASSERT_EQ(plan.batches.size(), 3u); // a.png, c.png, b.png
    EXPECT_EQ(plan.batches[2].instanceCount, 3u);
}

TEST_F(SpritePlanTest, LeavesOutHiddenTilemapAndSizelessSprites)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The only sprite that should survive. Any other that slipped through would add a second tag
    // to the list.
    Sprite(AddSprite("a.png")).tint.x = 1;
    world.GetComponent<ECS::TransformComponent>(AddSprite("a.png"))->visible = false;
    Sprite(AddSprite("a.png")).visible = false;
    world.AddComponent(AddSprite("a.png"), ECS::TilemapComponent{});
    // Zero, negative and NaN widths; the height is valid in each, so a bad width alone must be
    // enough to leave the sprite out.
    for (const Math::Vector2 size : {Math::Vector2{0, 1}, Math::Vector2{-1, 1}, Math::Vector2{nan, 1}}) {
        Sprite(AddSprite("a.png")).size = size;
    }
    world.AddComponent(world.CreateEntity(), ECS::Sprite2DComponent{}); // no transform
    Plan();
    EXPECT_EQ(Tags(), (std::vector<float>{1}));
}

TEST_F(SpritePlanTest, RootSpritesIgnoreScaleWhileParentedOnesTakeTheWorldScale)
{
    const Entity root = AddSprite("a.png");
    // This scale must not show in the result: the root stays 3 x 1.
    world.GetComponent<ECS::TransformComponent>(root)->scale = {2, 2, 2};
    Sprite(root).size = {3, 1};
    world.GetComponent<ECS::TransformComponent>(root)->position = {5, 6, 7};
    // Order 1 puts the child after the root, so instance 1 is the child.
    const Entity child = AddSprite("a.png", 0, 1);
    Sprite(child).size = {3, 1};
    world.AddComponent(child, ECS::ParentComponent{root});
    worldMatrix = [](Entity) {
        // Elements 12 and 13 hold the translation. With scales 2 and 4 the child's 3 x 1 becomes 6
        // x 4, placed at x = 1.
        Math::Matrix4 m = Math::Matrix4::Scale({2, 4, 1});
        m[12] = 1;
        m[13] = 2;
        return m;
    };
    Plan();
    ASSERT_EQ(plan.instances.size(), 2u);
    EXPECT_EQ(plan.instances[0].size[0], 3.0f);
    EXPECT_EQ(plan.instances[0].size[1], 1.0f);
    EXPECT_EQ(plan.instances[0].position[2], 7.0f);
    EXPECT_EQ(plan.instances[1].size[0], 6.0f);
    EXPECT_EQ(plan.instances[1].size[1], 4.0f);
    EXPECT_EQ(plan.instances[1].position[0], 1.0f);
}

TEST_F(SpritePlanTest, SourceRectangleNeedsTheLoadedSizeAndFlipsBecomeFlags)
{
    // This sprite has a source rectangle but no texture size yet, so there is nothing to divide by
    // and the whole texture is used: its right edge is 1.
    const Entity early = AddSprite("a.png");
    Sprite(early).srcWidth = 16;
    Sprite(early).srcHeight = 16;
    const Entity loaded = AddSprite("a.png", 0, 1);
    ECS::Sprite2DComponent& sprite = Sprite(loaded);
    sprite.srcX = 16;
    sprite.srcWidth = 16;
    sprite.srcHeight = 32;
    // With a 64 x 64 texture the left edge is 16 / 64 = 0.25, the right (16 + 16) / 64 = 0.5 and
    // the bottom 32 / 64 = 0.5. The last two values of uvRect are edges, not a width and height; a
    // width would be 0.25.
    sprite.textureWidth = 64;
    sprite.textureHeight = 64;
    sprite.flipX = true;
    sprite.flipY = true;
    Plan();
    ASSERT_EQ(plan.instances.size(), 2u);
    EXPECT_EQ(plan.instances[0].uvRect[2], 1.0f);
    EXPECT_EQ(plan.instances[1].uvRect[0], 0.25f);
    EXPECT_EQ(plan.instances[1].uvRect[2], 0.5f);
    EXPECT_EQ(plan.instances[1].uvRect[3], 0.5f);
    // Each flip sets its own bit, and both together give 3.
    EXPECT_EQ(plan.instances[1].flipFlags, 3);
}

TEST_F(SpritePlanTest, ShadowsComeFirstGroupedByTextureWithTheirOffsetScaleAndColour)
{
    // The texture names run against the draw order, so sorting by key and sorting by order give
    // different results and the two can be told apart.
    const Entity a = AddSprite("b.png", 0, 0);
    const Entity b = AddSprite("a.png", 0, 1);
    for (const Entity entity : {a, b}) {
        Sprite(entity).dropShadow = true;
        Sprite(entity).shadowScale = 2;
        Sprite(entity).normalMapPath = "n.png";
    }
    Plan();
    ASSERT_EQ(plan.batches.size(), 4u);
    EXPECT_TRUE(plan.batches[0].shadow);
    EXPECT_TRUE(plan.batches[1].shadow);
    EXPECT_EQ(*plan.batches[0].textureKey, "a.png"); // shadows by key, sprites by draw order
    // The sprites have a normal map, but their shadows are batched without it.
    EXPECT_TRUE(plan.batches[0].normalKey->empty());
    EXPECT_FALSE(plan.batches[2].shadow);
    EXPECT_EQ(*plan.batches[2].textureKey, "b.png");
    EXPECT_EQ(*plan.batches[2].normalKey, "n.png");
    const Effects::SpriteInstance& shadow = plan.instances[0];
    // The test sets only the shadow's scale; its offset and opacity are left at their defaults.
    EXPECT_EQ(shadow.position[0], 3.0f);
    EXPECT_EQ(shadow.position[1], -3.0f);
    EXPECT_FLOAT_EQ(shadow.position[2], -0.001f);
    EXPECT_EQ(shadow.size[0], 2.0f);
    EXPECT_FLOAT_EQ(shadow.tintAlpha[3], 0.4f);
}

TEST_F(SpritePlanTest, BatchesSplitAtTheLimitAndCapacityDropsTheRest)
{
    // One sprite more than a batch may hold. All share a texture, so only the limit can cause the
    // split.
    for (int i = 0; i < 8193; ++i) {
        AddSprite("a.png");
    }
    Plan();
    ASSERT_EQ(plan.batches.size(), 2u);
    EXPECT_EQ(plan.batches[0].instanceCount, 8192u);
    EXPECT_EQ(plan.batches[1].instanceCount, 1u);
    EXPECT_EQ(plan.batches[1].firstInstance, 8192u);
    EXPECT_EQ(plan.dropped, 0u);

    Plan(100, 8192);
    EXPECT_EQ(plan.instances.size(), 100u);
    // Of the 8193 sprites 100 are kept, leaving 8093. The count starts again from zero with each
    // plan.
    EXPECT_EQ(plan.dropped, 8093u);
}

TEST_F(SpritePlanTest, AtlasSpritesDrawFirstAmongEqualsAndShareOneKey)
{
    EXPECT_EQ(Effects::HashPath(""), 14695981039346656037ull);
    Effects::SpriteDrawEntry inAtlas;
    Effects::SpriteDrawEntry own;
    Effects::AtlasRegion region;
    inAtlas.atlasRegion = &region;
    // The hashes are set against the expected result: by hash alone own would come first. Being in
    // the atlas must therefore be compared before the hash, and the layer before both.
    own.texturePathHash = 0;
    inAtlas.texturePathHash = ~0ull;
    EXPECT_TRUE(Effects::SpriteDrawsBefore(inAtlas, own));
    EXPECT_FALSE(Effects::SpriteDrawsBefore(own, inAtlas));
    own.sortingLayer = -1;
    EXPECT_TRUE(Effects::SpriteDrawsBefore(own, inAtlas));
}

TEST(AtlasPacking, FortyNineLargestImagesFitAndTheFiftiethDoesNot)
{
    // Images are spaced 513 apart, so seven fit across 4096: the seventh ends at 6 * 513 + 512 =
    // 3590, while an eighth would end at 4103. The same holds downwards, which gives 7 * 7 = 49.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes(50, {512, 512});
    const std::vector<Effects::AtlasRegion> regions = Effects::PackShelves(sizes, 4096);
    for (size_t i = 0; i < 49; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(regions[i].width, 512u);
        EXPECT_EQ(regions[i].x, (i % 7) * 513);
        EXPECT_EQ(regions[i].y, (i / 7) * 513);
    }
    // A width of 0 marks an image that found no place.
    EXPECT_EQ(regions[49].width, 0u);
    // Region 8 is in column 1 of row 1, so it starts at 513 and ends at 513 + 512 = 1025.
    EXPECT_FLOAT_EQ(regions[8].uMin, 513.0f / 4096.0f);
    EXPECT_FLOAT_EQ(regions[8].vMax, 1025.0f / 4096.0f);
}

TEST(AtlasPacking, AShorterImageStillFitsBelowOneThatDidNot)
{
    // The 50th 512-tall image opens an eighth shelf it does not fit on; a 10-tall one fits there.
    std::vector<std::pair<uint32_t, uint32_t>> sizes(50, {512, 512});
    sizes.push_back({100, 10});
    const std::vector<Effects::AtlasRegion> regions = Effects::PackShelves(sizes, 4096);
    EXPECT_EQ(regions[49].width, 0u);
    EXPECT_EQ(regions[50].width, 100u);
    EXPECT_EQ(regions[50].x, 0u);
    // The eighth shelf starts at 3591 and has 505 rows left, too few for 512 but enough for 10.
    // The image that failed used up no width, so this one starts at x = 0.
    EXPECT_EQ(regions[50].y, 7u * 513);
}
