/*
 * Checks the record that MakeObjectData fills for one drawn object from an optional material, the
 * current and previous model matrices, the teleport mark and the global flat shading switch.
 */
#include <gtest/gtest.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneDraw/ObjectDataRecord.h"

namespace {

using namespace Orvek;
using Renderer::MaterialFlag::kFlatShading;

// Without a previous matrix, or with the mark set, the current matrix is used for both, so the
// object shows no movement: x stays 1 and does not go from 0 to 1.
TEST(ObjectDataRecordTest, FirstSightAndTeleportTakeTheModelAsPreviousAndFlagIt)
{
    const Math::Matrix4 now = Math::Matrix4::Translation({1.0f, 2.0f, 3.0f});
    const Math::Matrix4 before = Math::Matrix4::Translation({0.0f, 2.0f, 3.0f});
    struct Case {
        const char* name;
        const Math::Matrix4* previous;
        bool teleportMark;
        // A reference to one of the two matrices above, which outlive the cases.
        const Math::Matrix4& expectedPrevious;
        uint32_t teleported;
    };
    const Case cases[] = {
        {"first sight", nullptr, false, now, 1},
        {"teleport mark", &before, true, now, 1},
        {"moving on", &before, false, before, 0},
    };
    for (const Case& c : cases) {
        const Renderer::ObjectData record = Renderer::MakeObjectData(nullptr, now, c.previous, c.teleportMark, false);
        EXPECT_EQ(record.teleported, c.teleported) << c.name;
        EXPECT_EQ(record.prevModel, c.expectedPrevious) << c.name;
        EXPECT_EQ(record.model, now) << c.name;
    }
}

// A null material is allowed and gives fixed defaults with no flags set.
TEST(ObjectDataRecordTest, NoMaterialGivesWhiteDefaultsAndGlobalFlatShadingSetsTheFlatBit)
{
    const Renderer::ObjectData plain =
        Renderer::MakeObjectData(nullptr, Math::Matrix4::Identity(), nullptr, false, false);
    EXPECT_EQ(plain.flags, 0);
    EXPECT_FLOAT_EQ(plain.baseColor[0], 1.0f);
    EXPECT_FLOAT_EQ(plain.roughness, 0.5f);
    EXPECT_FLOAT_EQ(plain.opacity, 1.0f);
    EXPECT_FLOAT_EQ(plain.alphaCutoff, 0.5f);
    EXPECT_FLOAT_EQ(plain.parallaxScale, 0.0f);
    // The whole value is compared: the switch adds the flat bit and no other.
    EXPECT_EQ(Renderer::MakeObjectData(nullptr, Math::Matrix4::Identity(), nullptr, false, true).flags, kFlatShading);

    ECS::MaterialComponent material;
    material.metallic = 0.75f;
    material.emissiveStrength = 2.0f;
    material.excludeFromCelShading = true; // bit 4 is no material bit to the vertex shader
    material.ditherGradient = true;        // nor is a dither gradient flat shading here
    const Renderer::ObjectData record =
        Renderer::MakeObjectData(&material, Math::Matrix4::Identity(), nullptr, false, false);
    EXPECT_FLOAT_EQ(record.metallic, 0.75f);
    EXPECT_FLOAT_EQ(record.emissiveStrength, 2.0f);
    EXPECT_EQ(record.flags & (1 << 4), 0);
    EXPECT_EQ(record.flags & kFlatShading, 0);
    // All remaining bits must agree with the shared material flags. Bit 4 is masked on both sides;
    // the flat bit only on the right, because the line above has already shown it clear in the
    // record.
    EXPECT_EQ(record.flags & ~(1 << 4), Renderer::MakeMaterialFlags(material) & ~(1 << 4) & ~kFlatShading);
    EXPECT_NE(Renderer::MakeObjectData(&material, Math::Matrix4::Identity(), nullptr, false, true).flags & kFlatShading,
              0);
}

} // namespace
