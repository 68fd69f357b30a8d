/*
 * Pins down the per-draw data of the scene renderer: the material flag word, the material record
 * and its stride, the draw sort key and the push constants. The tests build components by hand,
 * call the packing functions and read single bit fields back with shifts and masks, so a moved
 * field shows up as a wrong number. Both the record and the push constants carry the flag word,
 * whose layout the first test checks field by field. No graphics device is involved.
 */
#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Systems/SceneDraw/DrawPushConstants.h"
#include "ECS/Systems/SceneDraw/DrawSortKey.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"

namespace Orvek::Renderer {
namespace {

using ECS::AlphaMode;
using ECS::DitherGradientPattern;
using ECS::DitherTransPattern;
using ECS::MaterialComponent;
using ECS::ShadowDitherMode;
using ECS::ShadowDitherPattern;

// The texture hash works on pointer values, so a made-up address is enough. No object lives there,
// so the result must not be dereferenced.
Texture* FakeTexture(uintptr_t address) { return reinterpret_cast<Texture*>(address); }

TEST(MaterialRecordTest, FlagWordFollowsSlotsAndMaterialSwitches)
{
    MaterialComponent material;
    // With both shadow switches off, the word is exactly 160 / 8 = 20 in the five bits from bit
    // 24.
    material.castShadows = false;
    material.receiveShadows = false;
    EXPECT_EQ(MakeMaterialFlags(material), (160 / 8) << 24) << "only the default snap resolution remains";

    material.normalTexture = 0; // a slot without a path still counts
    material.heightTexture = 2;
    material.ditherGradient = true;
    material.alphaMode = AlphaMode::Blended;
    material.excludeFromCelShading = true;
    // 7 is 111 in binary. Two bits are kept, giving 3 at bit 14; the third would land in bit 16,
    // inside the 0xF0000 range that the default record must leave clear.
    material.shadowDitherMode = static_cast<ShadowDitherMode>(7); // two bits only
    material.shadowDitherPattern = ShadowDitherPattern::Pattern5;
    material.vertexSnapResolution = 64;
    // Pattern5 sets bit 31, which makes the signed word negative. A signed shift by 29 would copy
    // the sign down and give -3 instead of 5.
    const uint32_t flags = static_cast<uint32_t>(MakeMaterialFlags(material));
    EXPECT_TRUE(flags & MaterialFlag::kHasNormal);
    EXPECT_TRUE(flags & MaterialFlag::kHasHeight);
    EXPECT_TRUE(flags & MaterialFlag::kFlatShading) << "dither gradient also sets flat shading";
    EXPECT_TRUE(flags & MaterialFlag::kExcludeFromCel);
    EXPECT_FALSE(flags & MaterialFlag::kHasBaseColor);
    EXPECT_EQ((flags >> 8) & 3u, 2u);
    EXPECT_EQ((flags >> 14) & 3u, 3u);
    EXPECT_EQ((flags >> 24) & 31u, 8u);
    EXPECT_EQ(flags >> 29, 5u);
}

TEST(MaterialRecordTest, DefaultRecordIsGreyWithoutTextures)
{
    const MaterialSSBO record = MakeDefaultMaterialRecord();
    EXPECT_FLOAT_EQ(record.matBaseColor[0], 0.8f);
    EXPECT_FLOAT_EQ(record.matRoughness, 0.5f);
    EXPECT_FLOAT_EQ(record.matIOR, 1.5f);
    // An unset index is all ones, because 0 is a valid texture slot.
    EXPECT_EQ(record.matBaseColorTexIdx, 0xFFFFFFFFu);
    EXPECT_EQ(record.matMatcapTexIdx, 0xFFFFFFFFu);
    EXPECT_EQ(record.matFlags & 0xF0000, 0) << "no texture bits without slots";
}

// The stride is 112 rounded up to a multiple of the alignment: 32 and 64 both give 128, and 256
// gives 256.
TEST(MaterialRecordTest, RecordsLieAtTheDevicesStorageOffsetAlignment)
{
    struct Case {
        uint64_t alignment;
        uint32_t stride;
    };
    // 0 (none reported) counts as 16; 112 bytes is seven 16-byte steps.
    const Case cases[] = {{0, 112}, {4, 112}, {16, 112}, {32, 128}, {64, 128}, {256, 256}};
    for (const Case& c : cases) {
        EXPECT_EQ(MaterialRecordStride(c.alignment), c.stride) << "alignment " << c.alignment;
    }
}

TEST(DrawSortKeyTest, BlendClassAndDepthOrderDraws)
{
    struct Case {
        AlphaMode alphaMode;
        float distance;
        uint64_t blendClass;
        uint64_t depth;
    };
    constexpr AlphaMode kOpaque = AlphaMode::Opaque;
    constexpr AlphaMode kCutout = AlphaMode::Cutout;
    constexpr AlphaMode kBlended = AlphaMode::Blended;
    // Opaque and cutout depth is distance / 10000 * 65535, truncated: 100 gives 655.35, stored as
    // 655. Distances outside 0 to 10000 clamp. Blended depth runs the other way, so far surfaces
    // get the smaller key and sort first.
    const Case cases[] = {
        {kOpaque, 0.0f, 0, 0},      {kOpaque, 5000.0f, 0, 32767}, {kOpaque, 20000.0f, 0, 65535},
        {kCutout, 100.0f, 1, 655},  {kBlended, 0.0f, 2, 65535},   {kBlended, 10000.0f, 2, 0},
        {kBlended, 50000.0f, 2, 0}, {kOpaque, -3.0f, 0, 0},
    };
    for (const Case& c : cases) {
        MaterialComponent material;
        material.alphaMode = c.alphaMode;
        const uint64_t key = ComputeDrawSortKey(material, c.distance);
        const int32_t mode = static_cast<int32_t>(c.alphaMode);
        // The blend class sits in the top byte and so outweighs texture and depth in any
        // comparison of keys.
        EXPECT_EQ(key >> 56, c.blendClass) << mode << " at " << c.distance;
        EXPECT_EQ(key & 0xFFFF, c.depth) << mode << " at " << c.distance;
    }
}

TEST(DrawSortKeyTest, TextureHashGroupsEqualTextureSetsAndIgnoresMatcap)
{
    MaterialComponent a;
    MaterialComponent b;
    EXPECT_EQ(MaterialTextureHash(a), 0u) << "all-null pointers hash to 0";
    a.loadedBaseColorTexture = FakeTexture(0x1000);
    b.loadedBaseColorTexture = FakeTexture(0x1000);
    b.loadedMatcapTexture = FakeTexture(0x2000);
    EXPECT_EQ(MaterialTextureHash(a), MaterialTextureHash(b));
    b.loadedNormalTexture = FakeTexture(0x3000);
    EXPECT_NE(MaterialTextureHash(a), MaterialTextureHash(b));

    // The hash of one base texture: m = (p ^ p >> 16) * 0x45d9f3b, g = m ^ m >> 16.
    const uint64_t p = 0x1000;
    // For 0x1000 the first shift adds nothing, m is 0x45d9f3b000 and the hash is 0x45d9b669f3.
    const uint64_t m = (p ^ (p >> 16)) * 0x45d9f3bull;
    EXPECT_EQ(MaterialTextureHash(a), m ^ (m >> 16));
    // Bits 16 to 55 of the key hold the low 40 bits of the hash, between blend class and depth.
    EXPECT_EQ((ComputeDrawSortKey(a, 0.0f) >> 16) & 0xFFFFFFFFFFull, (m ^ (m >> 16)) & 0xFFFFFFFFFFull);
}

TEST(DrawPushConstantsTest, NoMaterialGivesTheGreyDefault)
{
    const PushConstants push = BuildMaterialPushConstants(nullptr, nullptr, {});
    EXPECT_FLOAT_EQ(push.baseColor[1], 0.8f);
    EXPECT_FLOAT_EQ(push.roughness, 0.5f);
    EXPECT_FLOAT_EQ(push.opacity, 1.0f);
    EXPECT_FLOAT_EQ(push.alphaCutoff, 0.5f);
    // Unlike a default material, a null one does not even set the snap resolution bits.
    EXPECT_EQ(push.flags, 0);
    EXPECT_FLOAT_EQ(push.parallaxScale, 0.0f);
}

TEST(DrawPushConstantsTest, SurfaceEffectCodesInPriorityOrder)
{
    // Every lower effect stays configured while a higher one is switched on, so each step proves
    // precedence: dither transparency, dither gradient, elemental, noise, reflectivity.
    MaterialComponent material;
    material.reflectivity = 0.25f;
    material.ditherGradientBands = 6;
    material.ditherGradientPattern = DitherGradientPattern::Pattern3;
    material.ditherTransPattern = DitherTransPattern::Pattern2;
    material.ditherTransOpacity = 0.4f;
    material.ditherTransBlendColor = {1.0f, 0.0f, 0.5f};
    material.surfaceNoiseScale = 2.0f;
    material.surfaceNoiseStrength = 0.7f;
    ECS::ElementalSurfaceComponent elemental;

    PushConstants push = BuildMaterialPushConstants(&material, &elemental, {});
    // The hundreds name the effect: 400 plus the noise scale of 2. The elemental component at its
    // defaults does not displace it.
    EXPECT_FLOAT_EQ(push.surfaceParam1, 402.0f) << "noise applies over plain reflectivity";
    EXPECT_FLOAT_EQ(push.surfaceParam2, 0.7f);

    elemental.snow = 0.5f;
    elemental.wetness = 0.25f;
    push = BuildMaterialPushConstants(&material, &elemental, {});
    EXPECT_FLOAT_EQ(push.surfaceParam1, 300.0f);
    // The fraction is the wetness of 0.25; the whole part comes from the snow.
    EXPECT_FLOAT_EQ(push.surfaceParam2, 128.25f);

    material.ditherGradient = true;
    push = BuildMaterialPushConstants(&material, &elemental, {});
    // 100 for the gradient, plus 6 bands, plus 0.3 for Pattern3.
    EXPECT_FLOAT_EQ(push.surfaceParam1, 106.3f);
    EXPECT_TRUE(push.flags & MaterialFlag::kFlatShading);

    material.ditherTransparency = true; // wins over the gradient
    push = BuildMaterialPushConstants(&material, &elemental, {});
    EXPECT_FLOAT_EQ(push.surfaceParam1, 202.0f);
    EXPECT_FLOAT_EQ(push.surfaceParam2, 0.4f);
    // The blend colour is packed at ten bits a channel, red highest: 1.0 gives 1023 and 0.5 gives
    // 511.5, truncated to 511. The float only carries these bits, so they are compared as an
    // integer.
    EXPECT_EQ(std::bit_cast<uint32_t>(push.surfaceParam3), (1023u << 20) | (511u));
}

TEST(DrawPushConstantsTest, GlobalSettingsAreOredInAfterTheMaterial)
{
    MaterialComponent material;
    material.vertexSnapResolution = 64;
    GlobalDrawFlags globals;
    globals.flatShading = true;
    globals.gouraudOnly = true;
    PushConstants push = BuildMaterialPushConstants(&material, nullptr, globals);
    EXPECT_TRUE(push.flags & MaterialFlag::kFlatShading);
    EXPECT_TRUE(push.flags & MaterialFlag::kGouraudOnly);
    EXPECT_EQ((static_cast<uint32_t>(push.flags) >> 24) & 31u, 8u) << "material resolution without global snapping";

    globals.vertexSnapping = true;
    globals.vertexSnapResolution = 160;
    push = BuildMaterialPushConstants(&material, nullptr, globals);
    EXPECT_TRUE(push.flags & MaterialFlag::kVertexSnapping);
    // 160 / 8 = 20 replaces the material's 8. ORing the two would give 28, so the field has to be
    // cleared first.
    EXPECT_EQ((static_cast<uint32_t>(push.flags) >> 24) & 31u, 20u);
}

} // namespace
} // namespace Orvek::Renderer
