/*
 * Draws small scenes through Vulkan and checks what the frame renderer recorded: lights, draw and
 * triangle counts, material records, texture sets, detail levels and camera jitter. The scene
 * tests share one shape: fill the world through the fixture, run Frame one or more times, then
 * read the recorder's state, which describes the last frame drawn. They close by checking that no
 * new validation errors came up, so a wrong Vulkan call fails a test even when the counts are
 * right. The Halton test needs no scene, as it calls the static jitter function directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Scene/SceneBlocks.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using Testing::Box;
// Adds to the shared scene fixture the one number a test needs to find a material record inside a
// frame's buffer.
class SceneFrameRendererTest : public Testing::SceneRenderTest {
protected:
    /// The distance between material records on this device.
    uint64_t MaterialStride() const
    {
        // Vulkan wants storage buffer offsets to be multiples of this device limit, so the
        // distance depends on the GPU and sizeof(MaterialSSBO) can't stand in for it.
        return Renderer::MaterialRecordStride(
            renderer->context->deviceProperties.limits.minStorageBufferOffsetAlignment);
    }
};

TEST_F(SceneFrameRendererTest, LitCubeOnAPlaneDrawsBothUnderTheDirectionalLight)
{
    AddMesh(Box(10.0f, 0.05f, 10.0f), {0.0f, -0.05f, 0.0f});
    AddMesh(Box(1.0f, 1.0f, 1.0f), {0.0f, 1.0f, 0.0f});
    // Pointing down and to the side: (0, 0, -1) turned 60 degrees about x.
    AddLight(0, {0.0f, 5.0f, 0.0f}, Math::Quaternion{-0.5f, 0.0f, 0.0f, 0.8660254f});
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    const Renderer::LightingUBO& lighting = recorder->GetLastLighting();
    EXPECT_EQ(lighting.directionalLightCount, 1u);
    // The quaternion's half angle has a sine of -0.5, so it turns by -60 degrees about x. That
    // takes (0, 0, -1) to y = sin(-60 degrees) = -0.866, which is below the bound of -0.5.
    EXPECT_LT(lighting.directionalLights[0].direction[1], -0.5f) << "the light shines downwards";
    EXPECT_EQ(recorder->frameStats.drawCalls, 2u);
    EXPECT_EQ(recorder->frameStats.triangles, 24u);
    EXPECT_EQ(recorder->drawList.size(), 2u);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SceneFrameRendererTest, PointAndSpotLightsAndTheDefaultSun)
{
    AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    Frame();
    EXPECT_EQ(recorder->GetLastLighting().directionalLightCount, 1u) << "meshes without lights get the default sun";
    EXPECT_FLOAT_EQ(recorder->GetLastLighting().directionalLights[0].intensity, 1.2f);

    // Neither of these lights is directional, yet adding them removes the default sun: it fills in
    // for a scene without lights, not for one without a directional light.
    AddLight(1, {2.0f, 2.0f, 0.0f});
    AddLight(2, {0.0f, 3.0f, 0.0f});
    Frame();
    const Renderer::LightingUBO& lighting = recorder->GetLastLighting();
    EXPECT_EQ(lighting.directionalLightCount, 0u);
    EXPECT_EQ(lighting.pointLightCount, 1u);
    EXPECT_EQ(lighting.spotLightCount, 1u);
    EXPECT_FLOAT_EQ(lighting.pointLights[0].position[0], 2.0f);
    // The cutoff is stored as a cosine, here cos(12.5 degrees) = 0.9763, and not as an angle. The
    // spot light was added without a rotation, so its direction is the unturned forward (0, 0,
    // -1).
    EXPECT_NEAR(lighting.spotLights[0].innerCutoff, std::cos(12.5f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_FLOAT_EQ(lighting.spotLights[0].direction[2], -1.0f);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SceneFrameRendererTest, ReflectionsTakeTheColourOfTheSceneSky)
{
    AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    struct Case {
        uint32_t type;
        Math::Vector3 expected;
    };
    // Horizon (0.5, 0.7, 0.9) and top (0.1, 0.2, 0.6) mixed 0.6 : 0.4; solid (0.2, 0.3, 0.4); else a fixed blue.
    const Case cases[] = {
        {2, {0.34f, 0.5f, 0.78f}}, {3, {0.2f, 0.3f, 0.4f}}, {1, {0.4f, 0.5f, 0.7f}}, {0, {0.4f, 0.5f, 0.7f}}};
    for (const Case& c : cases) {
        Scene::SkyboxSettings sky;
        // Nothing but the type is set, so the colours in the table come from the defaults of
        // SkyboxSettings. For type 2, red is 0.5 * 0.6 + 0.1 * 0.4 = 0.34. The cases share one
        // scene, so type 1 must also replace the solid colour that type 3 left.
        sky.type = c.type;
        system->SetSkyboxSettings(sky);
        Frame();
        Frame();
        const Renderer::GpuVec4& colour = recorder->GetLastLighting().skyReflectColor;
        EXPECT_NEAR(colour.x, c.expected.x, 1e-5f) << "sky type " << c.type;
        EXPECT_NEAR(colour.y, c.expected.y, 1e-5f) << "sky type " << c.type;
        EXPECT_NEAR(colour.z, c.expected.z, 1e-5f) << "sky type " << c.type;
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SceneFrameRendererTest, TheMaterialExpressionStyleGivesItsSubsurfaceValues)
{
    ECS::ArtStyleComponent expression;
    expression.style = 7;
    expression.matExpr_sssIntensity = 0.7f;
    expression.matExpr_sssRadius = 2.5f;
    expression.matExpr_sssColor = {0.1f, 0.9f, 0.3f};
    // Cel keeps the expression values and differs in style alone, which shows that the style
    // number decides and not the presence of the values. Faint keeps style 7 with an intensity of
    // 0, and then radius and colour fall back to the material's defaults as well.
    ECS::ArtStyleComponent cel = expression;
    cel.style = 3;
    ECS::ArtStyleComponent faint = expression;
    faint.matExpr_sssIntensity = 0.0f;
    struct Case {
        const char* name;
        const ECS::ArtStyleComponent* style;
        bool overridden;
    };
    const Case cases[] = {{"expression", &expression, true},
                          {"cel", &cel, false},
                          {"no intensity", &faint, false},
                          {"no style", nullptr, false}};
    std::vector<Entity> entities;
    for (const Case& c : cases) {
        entities.push_back(AddMesh(Box(0.5f, 0.5f, 0.5f), {}));
        if (c.style != nullptr) {
            world->AddComponent(entities.back(), *c.style);
        }
    }
    Frame();
    Frame();
    // The CPU reads the buffer next, so the GPU has to be done with the frames first.
    renderer->WaitIdle();
    const ECS::MaterialComponent defaults;
    const uint64_t stride = MaterialStride();
    for (size_t i = 0; i < std::size(cases); ++i) {
        Renderer::MaterialSSBO record;
        // A record lies at index times stride, and the index is asked of the recorder rather than
        // assumed from the order of adding. The ASSERT stops the test before a record that was
        // never filled is compared.
        ASSERT_TRUE((*system->FrameResources().materialBuffers)[0]->ReadData(
            &record, sizeof(record), recorder->GetMaterialIndex(entities[i]) * stride));
        const bool overridden = cases[i].overridden;
        EXPECT_FLOAT_EQ(record.matSSSIntensity, overridden ? 0.7f : defaults.sssIntensity) << cases[i].name;
        EXPECT_FLOAT_EQ(record.matSSSRadius, overridden ? 2.5f : defaults.sssRadius) << cases[i].name;
        EXPECT_FLOAT_EQ(record.matSSSColor[1], overridden ? 0.9f : defaults.sssColor.y) << cases[i].name;
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SceneFrameRendererTest, MaterialBufferOfEachFrameGrowsForEveryMesh)
{
    const ECS::MeshComponent box = Box(0.1f, 0.1f, 0.1f);
    // Lays the meshes out in 20 columns and 15 rows: mesh 299 sits at x = 19 - 10 = 9 and z = -14.
    for (int i = 0; i < 300; ++i) {
        AddMesh(box, {static_cast<float>(i % 20) - 10.0f, 0.0f, -static_cast<float>(i / 20)}, i % 2 == 0);
    }
    // Both frames in flight: the second reuses the records but still needs its own larger buffer.
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    EXPECT_EQ(recorder->GetMaterialCount(), world->GetEntitiesWith<ECS::MeshComponent>().size())
        << "one record per mesh entity, drawn or not";
    EXPECT_GE(recorder->GetMaterialCount(), 300u);
    for (const auto& buffer : (*system->FrameResources().materialBuffers)) {
        ASSERT_NE(buffer, nullptr);
        // 450 records are one and a half times the 300 meshes, so a buffer grown to fit exactly
        // would fail here.
        EXPECT_GE(buffer->GetSize(), 450ull * ECS::RenderSystem::kMaterialRecordSize);
    }
    EXPECT_EQ(recorder->frameStats.drawCalls, 300u);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SceneFrameRendererTest, SeventyThousandMeshesAreAllDrawnInOneFrame)
{
    // A set bound per draw made lavapipe run out of memory mappings in the submit past about 65,000 draws and
    // crash. One triangle each, so every mesh lies in the merged geometry buffer (a buffer of its own costs a
    // mapping too).
    ECS::MeshComponent triangle;
    // Vertex 0 stays at its default. The legs of 0.01 are half the grid's step of 0.02, so
    // neighbouring triangles do not overlap.
    triangle.vertices.resize(3);
    triangle.vertices[1].position = {0.01f, 0.0f, 0.0f};
    triangle.vertices[2].position = {0.0f, 0.01f, 0.0f};
    triangle.indices = {0, 1, 2};
    // 300 to a row gives 234 rows, the last with 100 meshes. x runs from -3 to 2.98 and y from -2
    // to 2.66.
    for (int i = 0; i < 70000; ++i) {
        AddMesh(triangle,
                {static_cast<float>(i % 300) * 0.02f - 3.0f, static_cast<float>(i / 300) * 0.02f - 2.0f, -4.0f}, false);
    }
    Testing::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        Frame();
        // Equal numbers show that no listed draw was dropped while recording; the size check after
        // the loop shows that the list itself holds the whole scene.
        EXPECT_EQ(recorder->frameStats.drawCalls, recorder->drawList.size()) << "frame " << i;
    }
    EXPECT_GE(recorder->drawList.size(), 70000u);
    EXPECT_EQ(log.Count("left out"), 0u);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SceneFrameRendererTest, EqualTextureSetsShareOneDescriptorSet)
{
    AddMesh(Box(1.0f, 1.0f, 1.0f), {-2.0f, 0.0f, 0.0f});
    AddMesh(Box(1.0f, 1.0f, 1.0f), {2.0f, 0.0f, 0.0f});
    Frame();
    Frame();
    if (system->GetBindless() != nullptr) {
        EXPECT_EQ(recorder->frameStats.textureSetWrites, 0u) << "the bindless path writes no texture bindings";
    } else {
        // The counts belong to the last frame alone: one of its two draws writes the set and the
        // other, with the same textures, reuses it. Summed over both frames they would come to 4,
        // not 2.
        EXPECT_EQ(recorder->frameStats.textureSetWrites, 1u);
        EXPECT_EQ(recorder->frameStats.textureSetReuses, 1u);
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SceneFrameRendererTest, LevelOfDetailFollowsTheCameraDistance)
{
    const Entity entity = AddMesh(Box(1.0f, 1.0f, 1.0f), {0.0f, 0.0f, -100.0f});
    ECS::LODComponent lod;
    lod.levelCount = 2;
    lod.levels[0].mesh = Box(1.0f, 1.0f, 1.0f);
    lod.levels[0].maxDistance = 20.0f;
    lod.levels[1].mesh = Box(0.5f, 0.5f, 0.5f);
    lod.levels[1].mesh.indices.resize(6); // one face: fewer triangles at a distance
    lod.levels[1].maxDistance = 1000.0f;
    world->AddComponent(entity, lod);
    Frame();
    Frame();
    // The mesh lies 100 units down the z axis, past level 0's limit of 20 and within level 1's of
    // 1000. Level 1 has 6 indices, hence 2 triangles.
    EXPECT_EQ(world->GetComponent<ECS::LODComponent>(entity)->currentLOD, 1);
    EXPECT_EQ(recorder->frameStats.triangles, 2u);

    // One frame has to both choose level 0 and draw it: the full box of 36 indices gives 12
    // triangles without a second Frame.
    world->GetComponent<ECS::TransformComponent>(entity)->position = {0.0f, 0.0f, 0.0f};
    Frame();
    EXPECT_EQ(world->GetComponent<ECS::LODComponent>(entity)->currentLOD, 0);
    EXPECT_EQ(recorder->frameStats.triangles, 12u);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST(SceneJitterTest, HaltonSequenceOfSixteenFramesInPixelUnits)
{
    struct Case {
        uint32_t frameIndex;
        float haltonX; // base 2 of frameIndex % 16 + 1
        float haltonY; // base 3
    };
    // A Halton value mirrors the digits of the index behind the point. Frame 2 has index 3, which
    // is 11 in base 2 and gives 0.75, and 10 in base 3, which gives 1/9. Frame 15 has index 16, or
    // 121 in base 3: 1/3 + 2/9 + 1/27 = 16/27. Frame 16 wraps round to the values of frame 0.
    const Case cases[] = {{0, 0.5f, 1.0f / 3.0f},
                          {1, 0.25f, 2.0f / 3.0f},
                          {2, 0.75f, 1.0f / 9.0f},
                          {15, 1.0f / 32.0f, 16.0f / 27.0f},
                          {16, 0.5f, 1.0f / 3.0f}};
    for (const Case& c : cases) {
        float jx = 0.0f, jy = 0.0f;
        ECS::SceneFrameRenderer::ComputeJitter(c.frameIndex, 200, 100, jx, jy);
        // Clip space is 2 units wide, so 2 / 200 is one pixel in x. Taking 0.5 off centres the
        // shift and keeps it within half a pixel: frame 1 gives (0.25 - 0.5) * 0.01 = -0.0025.
        EXPECT_NEAR(jx, (c.haltonX - 0.5f) * 2.0f / 200.0f, 1e-7f) << c.frameIndex;
        EXPECT_NEAR(jy, (c.haltonY - 0.5f) * 2.0f / 100.0f, 1e-7f) << c.frameIndex;
    }
}

TEST_F(SceneFrameRendererTest, JitterRunsOnlyWithTemporalAntiAliasing)
{
    AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    Frame();
    EXPECT_EQ(recorder->jitterFrameIndex, 0u);
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.aaMode = ECS::AntiAliasingMode::Temporal; });
    // Two frames are needed for the check on previousJitter: frame index 0 has an x shift of
    // exactly 0, since its Halton value is 0.5, while index 1 gives 0.25 - 0.5 and so a shift that
    // is not zero.
    Frame();
    Frame();
    EXPECT_EQ(recorder->jitterFrameIndex, 2u);
    EXPECT_NE(recorder->previousJitter[0], 0.0f);
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.aaMode = ECS::AntiAliasingMode::Fxaa; });
    Frame();
    EXPECT_EQ(recorder->jitterFrameIndex, 0u) << "turning it off restarts the sequence";
    EXPECT_EQ(recorder->previousJitter[0], 0.0f);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
