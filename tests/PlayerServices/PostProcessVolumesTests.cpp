/*
 * Checks the math that mixes post-process settings, without a window or renderer. The first group
 * of tests blends one settings block toward another and looks at which fields a mask lets through.
 * The fixture's tests go one level up: they put volumes in a World, evaluate them for a camera
 * position and read the resulting weight back from the exposure. The last tests cover the sun's
 * screen position and direction, which are worked out from a matrix and from the World's lights.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "Accessibility/AccessibilitySettings.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Math/Matrix4.h"
#include "PostProcessFrameInputs.h"
#include "PostProcessVolumes.h"
#include "Support/NonFinite.h"

namespace {

using Orvek::ECS::PostProcessSettings;
using Orvek::ECS::PostProcessVolumeComponent;
using Orvek::Math::Vector3;

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

/// A block far from the defaults in every group the tests look at.
PostProcessSettings Target()
{
    // A value equal to the default would make a blended field look like a kept one, so these
    // differ: exposure 3 against 1, bloom intensity 2.5 against 0.5, fog samples 99 against 16.
    // The time, screen width and curvature weight are moved too, because the tests must see that
    // they stay behind.
    PostProcessSettings s;
    s.toneMappingMode = 1;
    s.exposure = 3.0f;
    s.bloomEnabled = 0;
    s.bloomIntensity = 2.5f;
    s.vignetteEnabled = 1;
    s.colorblindMode = 4;
    s.colorFilter = {0.0f, 0.5f, 0.0f};
    s.saturation = 0.0f;
    s.celOutlineEnabled = 1;
    s.celOutlineThickness = 3.0f;
    s.celOutlineCurvatureWeight = 9.0f;
    s.fogShaftsEnabled = 1;
    s.fogShaftsSamples = 99;
    s.time = 77.0f;
    s.screenWidth = 5;
    return s;
}

TEST(PostProcessBlendTest, MasksSelectTheirGroupsAndSwitchesFlipAtOneHalf)
{
    // The mask and t are the input; the fields from toneMapping on are what the result must hold
    // after the blend.
    struct Case {
        const char* what;
        uint32_t mask;
        float t;
        uint32_t toneMapping;
        float exposure;
        uint32_t bloomEnabled;
        float bloomIntensity;
        uint32_t fogSamples;
    };
    const PostProcessSettings start;
    // Floats move linearly while modes, switches and counts jump once t reaches 0.5. At t 0.49
    // exposure is 1 + 0.49 * 2 = 1.98 and bloom intensity 0.5 + 0.49 * 2 = 1.48, yet the
    // tone-mapping mode is still 3 and bloom still on. Fog samples belong to bit 23, so of these
    // masks only the full one can bring in 99.
    const Case cases[] = {
        {"bloom only", 0x2, 1.0f, 3, 1.0f, 0, 2.5f, 16},
        {"bits above 23 select nothing", 0xFF000000u, 1.0f, 3, 1.0f, 1, 0.5f, 16},
        {"t 0.5 switches", 0x3, 0.5f, 1, 2.0f, 0, 1.5f, 16},
        {"just under 0.5 keeps the flags", 0x3, 0.49f, 3, 1.98f, 1, 1.48f, 16},
        {"every group", 0xFFFFFFFFu, 1.0f, 1, 3.0f, 0, 2.5f, 99},
        {"t 0 changes nothing", 0xFFFFFFFFu, 0.0f, 3, 1.0f, 1, 0.5f, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PostProcessSettings result = start;
        BlendPostProcessSettings(result, start, Target(), c.t, c.mask);
        EXPECT_EQ(result.toneMappingMode, c.toneMapping);
        EXPECT_NEAR(result.exposure, c.exposure, 1e-4f);
        EXPECT_EQ(result.bloomEnabled, c.bloomEnabled);
        EXPECT_NEAR(result.bloomIntensity, c.bloomIntensity, 1e-4f);
        EXPECT_EQ(result.fogShaftsSamples, c.fogSamples);
        // Never blended: the frame's inputs, the screen size and the curvature weight.
        EXPECT_EQ(result.time, start.time);
        EXPECT_EQ(result.screenWidth, start.screenWidth);
        EXPECT_EQ(result.celOutlineCurvatureWeight, start.celOutlineCurvatureWeight);
    }
}

// Passing one block as both result and start works only if the blend reads a start value before it
// overwrites it. Mask 0x10 is the colour group and 0x10000 the outline group. Halfway, the
// filter's green goes from 1 toward 0.5 and lands on 0.75, and the outline thickness goes from 1
// toward 3 and lands on 2.
TEST(PostProcessBlendTest, ColoursBlendPerChannelAndTheResultMayBeTheStart)
{
    PostProcessSettings block;
    BlendPostProcessSettings(block, block, Target(), 0.5f, 0x10 | 0x10000);
    EXPECT_FLOAT_EQ(block.colorFilter.x, 0.5f);
    EXPECT_FLOAT_EQ(block.colorFilter.y, 0.75f);
    EXPECT_FLOAT_EQ(block.colorFilter.z, 0.5f);
    EXPECT_EQ(block.colorblindMode, 4u);
    EXPECT_FLOAT_EQ(block.celOutlineThickness, 2.0f);
    EXPECT_EQ(block.celOutlineCurvatureWeight, 0.0f);
}

/// A block whose every 32-bit word differs from a fresh block's, read as a float or as a word.
PostProcessSettings EveryWordMoved()
{
    PostProcessSettings block;
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    // The walk needs a block size that is a multiple of 4, or the last copy would run past its
    // end.
    for (size_t at = 0; at < sizeof(block); at += 4) {
        float value = 0.0f;
        std::memcpy(&value, bytes + at, 4);
        // Adding 2 works for both kinds of word. A float of 1 becomes 3, and a small integer read
        // as a float is so close to 0 that the sum is about 2.0, whose bits are a very different
        // integer. A float so large that 2 is lost in rounding would not move.
        value += 2.0f;
        std::memcpy(bytes + at, &value, 4);
    }
    return block;
}

TEST(PostProcessBlendTest, EachMaskBitMovesItsOwnGroupOfFields)
{
    // A row's index in the table is its bit number, so inserting or reordering a row shifts the
    // bits of those after it. A field added to a group changes that row's word count.
    struct Case {
        size_t first; ///< the group's first field in the block
        size_t words; ///< the 32-bit words the group moves (a colour is three)
    };
// offsetof takes the first field's position from the struct itself, so the rows follow when fields
// before a group are added or resized.
#define GROUP(FIELD, WORDS) \
    Case { offsetof(PostProcessSettings, FIELD), WORDS }
    // In mask-bit order.
    const Case groups[] = {
        GROUP(toneMappingMode, 4),    GROUP(bloomEnabled, 4),
        GROUP(vignetteEnabled, 3),    GROUP(chromaticAberrationEnabled, 2),
        GROUP(colorFilter, 8),        GROUP(filmGrainEnabled, 2),
        GROUP(fxaaEnabled, 4),        GROUP(ditherEnabled, 3),
        GROUP(colorQuantEnabled, 2),  GROUP(resDownscaleEnabled, 4),
        GROUP(crtEnabled, 4),         GROUP(lutEnabled, 3),
        GROUP(vhsEnabled, 10),        GROUP(paletteEnabled, 2),
        GROUP(dofEnabled, 8),         GROUP(tiltShiftEnabled, 4),
        GROUP(celOutlineEnabled, 6),  GROUP(stippleEnabled, 12),
        GROUP(crtPhosphorEnabled, 8), GROUP(godRaysEnabled, 6),
        GROUP(ssaoEnabled, 5),        GROUP(contactShadowsEnabled, 4),
        GROUP(causticsEnabled, 5),    GROUP(fogShaftsEnabled, 6),
    };
#undef GROUP
    const PostProcessSettings start;
    const PostProcessSettings target = EveryWordMoved();
    // Returns the byte offsets, in ascending order, of the words a mask changed. With t at 1 the
    // floats arrive at the target and the integers are past their switching point, so a selected
    // word can't stay hidden.
    const auto moved = [&](uint32_t mask) {
        PostProcessSettings result = start;
        BlendPostProcessSettings(result, start, target, 1.0f, mask);
        std::vector<size_t> words;
        const auto* now = reinterpret_cast<const unsigned char*>(&result);
        const auto* was = reinterpret_cast<const unsigned char*>(&start);
        for (size_t at = 0; at < sizeof(result); at += 4) {
            // Comparing raw bytes treats floats and integers alike, and needs no knowledge of
            // which type sits at an offset.
            if (std::memcmp(now + at, was + at, 4) != 0) {
                words.push_back(at);
            }
        }
        return words;
    };
    size_t total = 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE(bit);
        const std::vector<size_t> words = moved(1u << bit);
        // The table has 24 rows, so bits 24 to 31 have no group and must move nothing.
        if (bit >= std::size(groups)) {
            EXPECT_TRUE(words.empty());
            continue;
        }
        EXPECT_EQ(words.size(), groups[bit].words);
        // Stops the test here on an empty list, since front() on an empty vector is undefined.
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.front(), groups[bit].first);
        total += words.size();
    }
    // A word shared by two groups would be counted twice in the sum but once under the full mask.
    // With the table above, both sides come to 119 words.
    EXPECT_EQ(moved(0xFFFFFFFFu).size(), total) << "no field is in two groups";
}

// GoogleTest builds a new fixture for each test, so the World starts empty there; a test that
// loops over cases has to clear it itself.
class PostProcessVolumesTest : public ::testing::Test {
protected:
    /// A volume whose target raises exposure to 3 (tone-mapping group only, so the weight reads off it).
    Orvek::ECS::Entity AddVolume(uint32_t shape, Vector3 halfExtents, float blendRadius, float weight = 1.0f,
                                 Vector3 position = {0, 0, 0})
    {
        const Orvek::ECS::Entity entity = world.CreateEntity();
        Orvek::ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(entity, transform);
        PostProcessVolumeComponent volume;
        volume.shape = shape;
        volume.halfExtents = halfExtents;
        volume.blendRadius = blendRadius;
        volume.weight = weight;
        // Limits the volume to one group. Tests that need another group change the mask on the
        // component afterwards.
        volume.overrideMask = 0x1;
        volume.settings.exposure = 3.0f;
        world.AddComponent(entity, volume);
        return entity;
    }

    /// The weight the camera got, read back from exposure (start 1, target 3).
    float WeightAt(Vector3 camera)
    {
        // The evaluation blends into the block it is given, so a fresh one is needed for exposure
        // to start at 1. A result of 2 then reads as (2 - 1) / 2 = 0.5. The formula holds only
        // while the volume's target stays at 3.
        PostProcessSettings block;
        EvaluatePostProcessVolumes(world, camera, block);
        return (block.exposure - 1.0f) / 2.0f;
    }

    Orvek::ECS::World world;
};

TEST_F(PostProcessVolumesTest, WeightsFollowTheDistanceIntoTheShape)
{
    struct Case {
        const char* what;
        uint32_t shape;
        float blendRadius;
        float weight;
        Vector3 camera;
        float expected;
    };
    // The shapes reach 5 units from the origin and the band lies outside that surface. With radius
    // 2, a camera at 6 is 1 unit out and gets 1 - 1 / 2 = 0.5; at 7 it gets 0. For the box at (6,
    // 6, 0) the larger axis distance is still 1, where the straight-line distance of about 1.41
    // would give roughly 0.29. The volume's own weight scales the result.
    const Case cases[] = {
        {"sphere, inside", 1, 2.0f, 1.0f, {4, 0, 0}, 1.0f},
        {"sphere, half way through the band", 1, 2.0f, 1.0f, {6, 0, 0}, 0.5f},
        {"sphere, at the band's edge", 1, 2.0f, 1.0f, {7, 0, 0}, 0.0f},
        {"box, one axis out", 0, 2.0f, 1.0f, {6, 0, 0}, 0.5f},
        {"box, the largest axis distance counts", 0, 2.0f, 1.0f, {6, 6, 0}, 0.5f},
        {"blend radius 0, inside", 1, 0.0f, 1.0f, {4.9f, 0, 0}, 1.0f},
        {"blend radius 0, on the surface", 1, 0.0f, 1.0f, {5, 0, 0}, 0.0f},
        {"negative blend radius counts as 0", 1, -3.0f, 1.0f, {5.5f, 0, 0}, 0.0f},
        {"weight 0.001 is ignored", 1, 2.0f, 0.001f, {0, 0, 0}, 0.0f},
        {"weight 0.5 inside", 1, 2.0f, 0.5f, {0, 0, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the volumes of earlier cases would still be there and blend in as well.
        world.Clear();
        AddVolume(c.shape, {5, 5, 5}, c.blendRadius, c.weight);
        EXPECT_NEAR(WeightAt(c.camera), c.expected, 1e-4f);
    }
}

// NaN makes ordinary comparisons false, so it can slip through a range check, and one blend with
// it would turn the exposure into NaN.
TEST_F(PostProcessVolumesTest, NonFiniteInputsNeverReachTheBlend)
{
    struct Case {
        const char* what;
        float weight;
        Vector3 halfExtents;
        Vector3 position;
        float blendRadius;
    };
    const Case cases[] = {
        {"NaN weight", kNaN, {5, 5, 5}, {0, 0, 0}, 2.0f},      {"infinite weight", kInf, {5, 5, 5}, {0, 0, 0}, 2.0f},
        {"NaN extent", 1.0f, {kNaN, 5, 5}, {0, 0, 0}, 2.0f},   {"infinite extent", 1.0f, {5, 5, kInf}, {0, 0, 0}, 2.0f},
        {"NaN position", 1.0f, {5, 5, 5}, {0, kNaN, 0}, 2.0f}, {"NaN blend radius", 1.0f, {5, 5, 5}, {0, 0, 0}, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.Clear();
        AddVolume(0, c.halfExtents, c.blendRadius, c.weight, c.position);
        PostProcessSettings block;
        // The camera is well inside a 5-unit box at the origin, where a volume with finite values
        // would give exposure 3. Staying at exactly 1 shows the volume was skipped; a NaN result
        // fails too, as it equals nothing.
        EvaluatePostProcessVolumes(world, {1, 1, 1}, block);
        EXPECT_EQ(block.exposure, 1.0f);
    }
    world.Clear();
    // This volume is valid, so only the camera position can be what keeps it out.
    AddVolume(0, {5, 5, 5}, 2.0f);
    PostProcessSettings block;
    EvaluatePostProcessVolumes(world, {kNaN, 0, 0}, block);
    EXPECT_EQ(block.exposure, 1.0f) << "a camera at NaN is in no volume";
}

TEST_F(PostProcessVolumesTest, HigherPrioritiesBlendLastAndInactiveOrEmptyListsChangeNothing)
{
    // Added in descending priority, so blending in insertion order would end on 10 instead of 20.
    // At full weight and full mask the last volume replaces what the earlier one wrote.
    for (const int32_t priority : {2, 1}) {
        const Orvek::ECS::Entity entity = AddVolume(1, {5, 5, 5}, 2.0f);
        auto* volume = world.GetComponent<PostProcessVolumeComponent>(entity);
        volume->priority = priority;
        volume->overrideMask = 0xFFFFFFFFu;
        volume->settings.exposure = static_cast<float>(priority) * 10.0f;
    }
    PostProcessSettings block;
    EvaluatePostProcessVolumes(world, {0, 0, 0}, block);
    EXPECT_FLOAT_EQ(block.exposure, 20.0f) << "priority 2 wins although it was added first";

    // Starts from a block that isn't at its defaults, so a reset to exposure 1 would show up. Both
    // volumes are still in the World, but 100 units is beyond their bands.
    PostProcessSettings untouched = Target();
    EvaluatePostProcessVolumes(world, {100, 0, 0}, untouched);
    EXPECT_FLOAT_EQ(untouched.exposure, 3.0f) << "outside every volume the block keeps its values";

    world.Clear();
    // With no extent, no band and a centre 1000 units away, this volume can reach the camera only
    // through its global flag.
    const Orvek::ECS::Entity global = AddVolume(1, {0, 0, 0}, 0.0f, 0.0f, {1000, 0, 0});
    world.GetComponent<PostProcessVolumeComponent>(global)->isGlobal = true;
    EXPECT_EQ(WeightAt({0, 0, 0}), 0.0f) << "a global volume of weight 0 changes nothing";
    world.GetComponent<PostProcessVolumeComponent>(global)->weight = 1.0f;
    EXPECT_FLOAT_EQ(WeightAt({0, 0, 0}), 1.0f) << "a global volume needs no position";
    world.GetComponent<PostProcessVolumeComponent>(global)->isActive = false;
    EXPECT_EQ(WeightAt({0, 0, 0}), 0.0f);
}

TEST_F(PostProcessVolumesTest, AColourVisionChoiceSurvivesAColourVolume)
{
    const Orvek::ECS::Entity entity = AddVolume(1, {5, 5, 5}, 2.0f);
    world.GetComponent<PostProcessVolumeComponent>(entity)->overrideMask = 0x10; // colour group, mode 0
    Orvek::Accessibility::AccessibilitySettings accessibility;
    accessibility.colorblindMode = 3;
    accessibility.screenBrightness = 0.1f;

    // As the player does each frame: volumes into the scene's block, the choices onto a copy of it.
    PostProcessSettings scene;
    PostProcessSettings effective;
    for (int frame = 0; frame < 3; ++frame) {
        EvaluatePostProcessVolumes(world, {0, 0, 0}, scene);
        // The copy is renewed each frame, so the player's choices never feed back into the block
        // the volumes blend into next.
        effective = scene;
        accessibility.ApplyToPostProcessing(effective);
    }
    // The scene keeps the volume's mode 0 even after three frames, while the copy carries the
    // player's mode 3.
    EXPECT_EQ(scene.colorblindMode, 0u);
    EXPECT_EQ(effective.colorblindMode, 3u);
    EXPECT_FLOAT_EQ(effective.brightness, 0.1f) << "the brightness choice does not compound over frames";
}

TEST(PostProcessFrameInputsTest, TheSunLiesOnScreenOnlyInFrontOfTheCamera)
{
    // Identity view-projection: clip equals the point, so w is 1 and x, y are the point's.
    const Orvek::Math::Matrix4 identity;
    // The sun stands opposite to the direction its light travels. A clip x of 0 maps to 0.5, the
    // middle of the screen, and the returned w of 1 marks the position as usable.
    const Orvek::Math::Vector4 ahead = SunScreenPosition(identity, {0, 0, 0}, {0.0f, 0.0f, 0.001f});
    EXPECT_NEAR(ahead.x, 0.5f, 1e-5f);
    EXPECT_EQ(ahead.w, 1.0f);

    // A projection whose w is the view depth: a sun behind the camera has w below 0.
    Orvek::Math::Matrix4 depthInW;
    // The identity's 1 has to go, or w would come out as 1 - z and a sun slightly behind the
    // camera could still pass as in front.
    depthInW.m[15] = 0.0f;
    depthInW.m[11] = -1.0f; // w = -z
    // Light travelling along +Z comes from a sun at negative z, which makes w = -z positive. The
    // reversed direction below makes it negative and gives the screen centre with w 0.
    const Orvek::Math::Vector4 front = SunScreenPosition(depthInW, {0, 0, 0}, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(front.w, 1.0f);
    const Orvek::Math::Vector4 behind = SunScreenPosition(depthInW, {0, 0, 0}, {0.0f, 0.0f, -1.0f});
    EXPECT_EQ(behind.x, 0.5f);
    EXPECT_EQ(behind.y, 0.5f);
    EXPECT_EQ(behind.z, 0.0f);
    EXPECT_EQ(behind.w, 0.0f);
    Orvek::Math::Matrix4 broken;
    // This makes the clip w NaN, which a bare "w <= 0" test would let through; the result must
    // report no sun instead.
    broken.m[15] = kNaN;
    EXPECT_EQ(SunScreenPosition(broken, {0, 0, 0}, {0, -1, 0}).w, 0.0f);
}

TEST(PostProcessFrameInputsTest, TheSunIsTheFirstDirectionalLight)
{
    Orvek::ECS::World world;
    // With no light in the World the direction falls back to straight down.
    EXPECT_EQ(FindSunDirection(world).y, -1.0f);
    const Orvek::ECS::Entity point = world.CreateEntity();
    // A default light is not directional. It is added first, so the search has to look at the type
    // and not just take the first light it meets.
    world.AddComponent(point, Orvek::ECS::LightComponent{});
    const Orvek::ECS::Entity sun = world.CreateEntity();
    Orvek::ECS::LightComponent directional;
    directional.type = 0;
    world.AddComponent(sun, directional);
    world.AddComponent(sun, Orvek::ECS::TransformComponent{});
    const Vector3 direction = FindSunDirection(world);
    EXPECT_FLOAT_EQ(direction.z, -1.0f) << "an unrotated light looks down -Z";
}

} // namespace
