/*
 * Draws small scenes through the ECS render system on a real Vulkan device and checks the colour
 * of chosen pixels. One group of tests renders to a small square off-screen target with
 * RenderView, the other draws the main pass into the window and reads it back with DrawAndCapture.
 * A test adds entities, aims a camera, renders, and then samples screen positions or projected
 * world points. The samples come from the picture of the latest render, so a value needed later is
 * saved before drawing again. Colour checks mostly compare channels or sums with a margin, and
 * each test that runs to its end also expects no new validation errors.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Build/AssetReader.h"
#include "Build/ContentSource.h"
#include "Build/PackWriter.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "Math/Quaternion.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Scene/RenderSettings.h"
#include "Scene/SceneBlocks.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"
#include "Support/PixelColour.h"
#include "Support/TempFolder.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using Testing::Box;
using Testing::Rgb;

/// A square in the z = 0 plane facing +z, u across x and v down y, in sub-meshes of the given index ranges.
ECS::MeshComponent Quad(float halfSize)
{
    ECS::MeshComponent mesh;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& corner : corners) {
        ECS::Vertex vertex;
        vertex.position = {corner[0] * halfSize, corner[1] * halfSize, 0.0f};
        vertex.normal = {0.0f, 0.0f, 1.0f};
        // v runs against y, so an image's first row ends up at the top of the square: corner (-1,
        // 1) gets uv (0, 0) and corner (1, -1) gets (1, 1).
        vertex.uv = {(corner[0] + 1.0f) * 0.5f, (1.0f - corner[1]) * 0.5f};
        mesh.vertices.push_back(vertex);
    }
    // Both triangles share the diagonal from corner 0 to corner 2 and wind counter-clockwise seen
    // from +z, the side the normals face. The culling test depends on the two having the same
    // winding.
    mesh.indices = {0, 1, 2, 2, 3, 0};
    return mesh;
}

/// Two squares side by side (left x < 0, right x > 0), one sub-mesh each with the given material slots.
ECS::MeshComponent TwoSquares(int32_t leftSlot, int32_t rightSlot)
{
    ECS::MeshComponent mesh;
    for (int side = 0; side < 2; ++side) {
        // A half size of 0.9 moved by 1 leaves a gap: the left square covers x from -1.9 to -0.1,
        // the right one from 0.1 to 1.9. Samples at x = -1 and x = 1 therefore hit the middle of
        // one square each.
        ECS::MeshComponent square = Quad(0.9f);
        // Taken before this side's vertices are appended, so it is 0 for the left square and 4 for
        // the right one. Added to the square's own indices 0 to 3, it makes the right square use
        // vertices 4 to 7.
        const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
        for (ECS::Vertex& vertex : square.vertices) {
            vertex.position.x += side == 0 ? -1.0f : 1.0f;
            mesh.vertices.push_back(vertex);
        }
        ECS::SubMesh subMesh;
        // Read before the indices of this side are pushed, which gives 0 for the left sub-mesh and
        // 6 for the right one.
        subMesh.indexOffset = static_cast<uint32_t>(mesh.indices.size());
        subMesh.indexCount = 6;
        subMesh.materialSlot = side == 0 ? leftSlot : rightSlot;
        mesh.subMeshes.push_back(subMesh);
        for (const uint32_t index : square.indices) {
            mesh.indices.push_back(base + index);
        }
    }
    return mesh;
}

/// A binary PPM image of two colours, left half and right half.
std::vector<uint8_t> TwoColourImage(const std::array<uint8_t, 3>& left, const std::array<uint8_t, 3>& right)
{
    constexpr int kSize = 8;
    // The text header is "P6", "8 8" and "255" on a line each. The pixels follow directly as raw
    // bytes, three per pixel from the top row down, 8 * 8 * 3 = 192 in all.
    const std::string header = "P6\n" + std::to_string(kSize) + " " + std::to_string(kSize) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Columns 0 to 3 take the left colour and columns 4 to 7 the right one.
            const auto& colour = x < kSize / 2 ? left : right;
            bytes.insert(bytes.end(), colour.begin(), colour.end());
        }
    }
    return bytes;
}

/// Off-screen renders, with the bindless table and with per-draw descriptor sets.
class ScenePixelTest : public Testing::OffscreenSceneTest, public ::testing::WithParamInterface<bool> {
protected:
    bool UseBindless() const override { return GetParam(); }

    static constexpr uint32_t kSize = 96;
    uint32_t TargetSize() const override { return kSize; }

    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be looked for
        // here before system is used.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(system->FindPass<ECS::MeshPass>()->GetOffscreenPipeline(), nullptr);
        // The aspect ratio of 1 matches the square target. Tests only move this camera with
        // SetLookAt and keep the projection set here.
        view.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    }

    Rgb At(int x, int y) const { return offscreen.At(static_cast<size_t>(x), static_cast<size_t>(y)); }

    /// The pixel a world point lands on in the target.
    Rgb AtPoint(const Math::Vector3& point) { return offscreen.AtPoint(point); }

    Entity AddTexturedQuad(const std::string& texturePath)
    {
        const Entity entity = AddMesh(Quad(2.0f), {0.0f, 0.0f, 0.0f});
        ECS::MaterialComponent material;
        // White leaves the texture's colours as they are when the two are multiplied, so a sampled
        // pixel can be compared with the image.
        material.baseColor = {1.0f, 1.0f, 1.0f};
        material.baseColorTexturePath = texturePath;
        world->AddComponent(entity, material);
        return entity;
    }
};

TEST_P(ScenePixelTest, LitCubeOnAPlaneIsBrighterOnItsLitSide)
{
    AddMesh(Box(10.0f, 0.05f, 10.0f), {0.0f, -0.05f, 0.0f});
    AddMesh(Box(1.0f, 1.0f, 1.0f), {0.0f, 1.0f, 0.0f});
    // Shining towards -x and down: the +x face is lit, the +z face only gets the ambient light.
    const Entity sun = AddLight(0, {0.0f, 5.0f, 0.0f}, {});
    world->GetComponent<ECS::LightComponent>(sun)->intensity = 1.5f;
    // The right-hand rotation acts first: 90 degrees about y turn the light's -z direction to -x.
    // Then atan(0.5), about 26.6 degrees about z, tips it down to roughly (-0.894, -0.447, 0).
    world->GetComponent<ECS::TransformComponent>(sun)->rotation =
        Math::Quaternion::FromAxisAngle({0.0f, 0.0f, 1.0f}, 0.4636476f) *
        Math::Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707963f);
    view.SetLookAt({4.0f, 3.5f, 5.0f}, {0.0f, 0.8f, 0.0f}, {0.0f, 1.0f, 0.0f});
    RenderView();
    // Guards the set-up: the recorded x should be near -0.894. If the light pointed elsewhere, the
    // brightness comparisons below would mean nothing, so the test stops here. The value exists
    // only once RenderView has recorded the lighting.
    ASSERT_LT(recorder->GetLastLighting().directionalLights[0].direction[0], -0.8f);

    const Rgb litSide = AtPoint({1.0f, 1.0f, 0.0f});
    const Rgb shadedSide = AtPoint({0.0f, 1.0f, 1.0f});
    // This spot is on the +x side of the cube, towards the light. The cube's shadow would fall
    // towards -x, so the ground here is lit either way.
    const Rgb ground = AtPoint({3.0f, 0.0f, -2.0f});
    const Rgb sky = At(0, 0);
    EXPECT_GT(litSide.Sum(), 2 * shadedSide.Sum()) << "lit " << litSide << " shaded " << shadedSide;
    EXPECT_GT(ground.Sum(), shadedSide.Sum()) << "the ground faces the light";
    EXPECT_NEAR(sky.r, 26, 2) << "the target's clear colour around the scene " << sky;
    EXPECT_NEAR(sky.b, 38, 2);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(ScenePixelTest, PointLightBrightensTheGroundNearIt)
{
    AddMesh(Box(10.0f, 0.05f, 10.0f), {0.0f, -0.05f, 0.0f});
    const Entity lamp = AddLight(1, {2.0f, 0.5f, 0.0f});
    world->GetComponent<ECS::LightComponent>(lamp)->range = 3.0f;
    world->GetComponent<ECS::LightComponent>(lamp)->intensity = 3.0f;
    // Looking straight down would make the view direction parallel to the up vector (0, 1, 0) and
    // leave the camera without a defined roll. The 0.01 on z avoids that.
    view.SetLookAt({0.0f, 8.0f, 0.01f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    RenderView();

    const Rgb near = AtPoint({2.0f, 0.0f, 0.0f});
    // The lamp is at (2, 0.5, 0) with a range of 3. The near point is 0.5 units from it, this one
    // about 5.02, well outside the range.
    const Rgb far = AtPoint({-3.0f, 0.0f, 0.0f});
    EXPECT_GT(near.Sum(), far.Sum() + 60) << "under the lamp " << near << ", beyond its range " << far;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(ScenePixelTest, SpotLightLightsOnlyInsideItsCone)
{
    AddMesh(Box(10.0f, 0.05f, 10.0f), {0.0f, -0.05f, 0.0f});
    // Turned -90 degrees about x: it shines straight down from 3 units up, a cone about 1 unit wide.
    AddLight(2, {0.0f, 3.0f, 0.0f}, Math::Quaternion{-0.7071068f, 0.0f, 0.0f, 0.7071068f});
    view.SetLookAt({0.0f, 8.0f, 0.01f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    RenderView();

    const Rgb inside = AtPoint({0.0f, 0.0f, 0.0f});
    // From a lamp 3 units up, a point 2.5 units off the axis lies about 40 degrees away from the
    // cone's centre line.
    const Rgb outside = AtPoint({2.5f, 0.0f, 0.0f});
    EXPECT_GT(inside.Sum(), outside.Sum() + 60) << "in the cone " << inside << ", outside " << outside;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(ScenePixelTest, TexturedMaterialShowsItsImageFromAnImageAnSvgOrThePack)
{
    const std::vector<uint8_t> halves = TwoColourImage({230, 20, 20}, {20, 20, 230});
    gameFiles.WriteFile("textures/halves.ppm", halves);
    // The same picture as the PPM, as hex e6 is 230 and hex 14 is 20. One pair of checks can
    // therefore serve every path in the loop.
    gameFiles.WriteFile("textures/halves.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                               "<rect width=\"4\" height=\"8\" fill=\"#e61414\"/>"
                                               "<rect x=\"4\" width=\"4\" height=\"8\" fill=\"#1414e6\"/></svg>");
    Build::PackWriter pack;
    // No loose file of this name is written, so the third path can only be found through the pack.
    // The first two are loose files and are not in the pack.
    pack.Add("textures/packed.ppm", halves);
    ASSERT_TRUE(pack.WriteTo(gameFiles / "game.orvpak"));
    Build::AssetReader reader;
    ASSERT_TRUE(reader.Open((gameFiles / "game.orvpak").string(), ""));
    const Build::ContentSource packed = Build::ContentSource::FromPack(reader, gameFiles.Path());
    system->SetContentReader(&packed);

    AddLight(0, {0.0f, 0.0f, 5.0f}); // shines along -z, onto the square's face
    view.SetLookAt({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    Testing::LogCapture log;
    for (const char* path : {"textures/halves.ppm", "textures/halves.svg", "textures/packed.ppm"}) {
        SCOPED_TRACE(path);
        const Entity quad = AddTexturedQuad(path);
        RenderView();
        const Rgb left = AtPoint({-1.0f, 0.0f, 0.0f});
        const Rgb right = AtPoint({1.0f, 0.0f, 0.0f});
        // A factor of three leaves room for lighting and tone changes while still telling red
        // (230, 20, 20) from blue (20, 20, 230).
        EXPECT_GT(left.r, 3 * left.b) << "left half of the image is red: " << left;
        EXPECT_GT(right.b, 3 * right.r) << "right half is blue: " << right;
        // The next square is placed at the very same position, so this one is hidden to keep it
        // from covering or depth-fighting with it.
        world->GetComponent<ECS::TransformComponent>(quad)->visible = false;
    }
    // The message is built only when the check fails, and a failure means that at least one line
    // was logged, so front() has something to return.
    EXPECT_FALSE(log.Contains("Failed to")) << log.Lines().front();
    // Points the system back at the fixture's content before packed and reader, which are locals
    // of this test, are destroyed.
    system->SetContentReader(&content);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

// Each draw is recorded with a pipeline narrowed to its material's features; the one that carries every feature
// must draw the very same pixels, whatever the features.
TEST_P(ScenePixelTest, PipelinesNarrowedToTheMaterialFeaturesDrawWhatTheWholeOneDraws)
{
    gameFiles.WriteFile("textures/halves.ppm", TwoColourImage({230, 20, 20}, {20, 20, 230}));
    AddMesh(Box(4.0f, 0.05f, 4.0f), {0.0f, -0.05f, 0.0f});
    // One way of changing a material, with a name for the reader. Each entry is applied to its own
    // box, so one picture holds every variant.
    struct Feature {
        const char* what;
        std::function<void(ECS::MaterialComponent&)> apply;
    };
    const Feature features[] = {
        {"plain", [](ECS::MaterialComponent&) {}},
        {"textures",
         [](ECS::MaterialComponent& m) {
             m.baseColorTexturePath = "textures/halves.ppm";
             m.normalTexturePath = "textures/halves.ppm";
             m.metallicRoughnessTexturePath = "textures/halves.ppm";
             m.emissiveTexturePath = "textures/halves.ppm";
             m.emissiveColor = {0.2f, 0.3f, 0.1f};
             m.emissiveStrength = 1.0f;
         }},
        {"cut out",
         [](ECS::MaterialComponent& m) {
             m.alphaMode = ECS::AlphaMode::Cutout;
             // An opacity of 0.4 is below the cutoff of 0.5, which gives the alpha test something
             // to reject.
             m.opacity = 0.4f;
             m.alphaCutoff = 0.5f;
         }},
        {"blended",
         [](ECS::MaterialComponent& m) {
             m.alphaMode = ECS::AlphaMode::Blended;
             m.opacity = 0.5f;
         }},
        {"flat and double-sided",
         [](ECS::MaterialComponent& m) {
             m.flatShading = true;
             m.doubleSided = true;
             m.metallic = 0.7f;
             m.roughness = 0.2f;
         }},
        {"unshadowed", [](ECS::MaterialComponent& m) { m.receiveShadows = false; }},
    };
    // The six boxes stand at x = -2.5, -1.5 and so on up to 2.5. Each is 0.8 wide, which leaves
    // gaps of 0.2.
    float x = -2.5f;
    for (const Feature& feature : features) {
        const Entity entity = AddMesh(Box(0.4f, 0.4f, 0.4f), {x, 0.4f, 0.5f});
        feature.apply(*world->GetComponent<ECS::MaterialComponent>(entity));
        x += 1.0f;
    }
    // A sun low enough for the boxes to shadow each other and the ground.
    const Entity sun = AddLight(0, {0.0f, 5.0f, 0.0f});
    // The right-hand turn takes -z to about (0.93, 0, -0.36), and the left-hand one tips that down
    // to about (0.82, -0.45, -0.36). The light travels mainly along the row of boxes, some 27
    // degrees above the horizon.
    world->GetComponent<ECS::TransformComponent>(sun)->rotation =
        Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.5f) *
        Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.2f);
    // And a light of each other kind, so that every light loop runs in both.
    AddLight(1, {-1.0f, 1.5f, 1.5f});
    AddLight(2, {1.0f, 3.0f, 1.0f}, Math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, -1.5707963f));
    view.SetLookAt({0.0f, 4.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ECS::MeshPass& mesh = *system->FindPass<ECS::MeshPass>();
    // Both pictures go through this one lambda, shadow pass included, so the pipeline switch is
    // the only thing that differs between them.
    const auto render = [&] { RenderView([&] { system->RenderShadowPassForCamera(&view); }); };
    render();
    // Copied because the next render replaces the contents of pixels.
    const std::vector<uint8_t> narrowed = pixels;
    // The ground and the plain box share one set; shadow receiving, textures and alpha modes make the others.
    EXPECT_GE(mesh.GetFeaturePipelineCount(), std::size(features));
    // Off makes the meshes draw with the pipeline that carries every feature. It is switched on
    // again straight after the render, before anything is compared.
    mesh.SetFeaturePipelines(false);
    render();
    mesh.SetFeaturePipelines(true);
    EXPECT_EQ(pixels, narrowed) << "the narrowed pipelines draw other pixels than the whole one";
    size_t differing = 0;
    // Pixels are four bytes each. A pixel counts when its red or green differs from that of the
    // first pixel, a corner of the picture.
    for (size_t i = 0; i + 2 < narrowed.size(); i += 4) {
        differing += narrowed[i] != narrowed[0] || narrowed[i + 1] != narrowed[1] ? 1u : 0u;
    }
    // Two blank pictures would also be equal, so this demands real content. At 96 by 96 the buffer
    // has 36864 bytes, and a sixteenth of that is 2304, a quarter of the 9216 pixels.
    EXPECT_GT(differing, narrowed.size() / 16) << "the scene is on the target";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(ScenePixelTest, SubMeshesDrawWithTheirSlotMaterialsAndBadSlotsAreSkipped)
{
    struct Case {
        int32_t leftSlot;
        int32_t rightSlot;
        bool leftDrawn;
        bool rightDrawn;
    };
    // Only slots 0 and 1 exist. The first case draws both squares, -1 drops the left one, and 2,
    // one past the end, drops the right one. The other square must still appear in each case.
    const Case cases[] = {{0, 1, true, true}, {-1, 1, false, true}, {0, 2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("slots " + std::to_string(c.leftSlot) + ", " + std::to_string(c.rightSlot));
        const Entity entity = AddMesh(TwoSquares(c.leftSlot, c.rightSlot), {});
        ECS::MaterialSlotsComponent slots;
        slots.slots.resize(2);
        slots.slots[0].baseColor = {1.0f, 0.05f, 0.05f};
        slots.slots[1].baseColor = {0.05f, 1.0f, 0.05f};
        // No light is added in this test, so the slots glow in their own colour to be clearly
        // visible.
        slots.slots[0].emissiveColor = {1.0f, 0.0f, 0.0f};
        slots.slots[1].emissiveColor = {0.0f, 1.0f, 0.0f};
        slots.slots[0].emissiveStrength = slots.slots[1].emissiveStrength = 1.0f;
        world->AddComponent(entity, slots);
        view.SetLookAt({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        RenderView();

        const Rgb left = AtPoint({-1.0f, 0.0f, 0.0f});
        const Rgb right = AtPoint({1.0f, 0.0f, 0.0f});
        if (c.leftDrawn) {
            EXPECT_GT(left.r, 2 * left.g + 40) << left;
        } else {
            // The background is about (26, 26, 38), a sum of 90, so 100 admits it while a glowing
            // square would go far beyond.
            EXPECT_LT(left.Sum(), 100) << "background " << left;
        }
        if (c.rightDrawn) {
            EXPECT_GT(right.g, 2 * right.r + 40) << right;
        } else {
            EXPECT_LT(right.Sum(), 100) << "background " << right;
        }
        // Hides the finished case, as the next pair of squares occupies the same place and a
        // skipped square must reveal the background.
        world->GetComponent<ECS::TransformComponent>(entity)->visible = false;
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(ScenePixelTest, BackfaceCullingSetAfterStartUpRebuildsThePipelinesAtTheNextUpdate)
{
    AddMesh(Quad(2.0f), {0.0f, 0.0f, 0.0f});
    const Rgb sky{26, 26, 38};
    // Views the square from the given z and tells whether the centre pixel differs from the clear
    // colour. More than 6 levels in red and blue together count as drawn, so small rounding
    // differences do not.
    auto drawnFrom = [&](float z) {
        view.SetLookAt({0.0f, 0.0f, z}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        RenderView();
        const Rgb centre = At(kSize / 2, kSize / 2);
        return std::abs(centre.r - sky.r) + std::abs(centre.b - sky.b) > 6;
    };
    EXPECT_TRUE(drawnFrom(3.0f));
    EXPECT_TRUE(drawnFrom(-3.0f)) << "both faces are drawn without culling";

    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.backfaceCulling = true; });
    // The change is only noted at this point. The pipelines stay as they are until the next
    // frame's update, which is why Frame() runs before the square is viewed again.
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::Pipelines);
    Frame(); // its update rebuilds the pipelines before anything of the frame is recorded
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::None);
    const bool front = drawnFrom(3.0f);
    const bool back = drawnFrom(-3.0f);
    // Which side disappears depends on the winding convention, so the test asks only that exactly
    // one of the two views shows the square.
    EXPECT_NE(front, back) << "one side of the square is culled";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

// Runs each test of this fixture twice, with false and with true. GoogleTest joins tests and
// instantiations when it starts, so the TEST_P that follows is covered too.
INSTANTIATE_TEST_SUITE_P(TexturePaths, ScenePixelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Bindless" : "DescriptorSets";
                         });

TEST_P(ScenePixelTest, MaterialRebuildsKeepOneBindlessSlotPerTexture)
{
    if (!GetParam()) {
        GTEST_SKIP() << "only the bindless table has slots";
    }
    const std::string path = "halves.ppm";
    gameFiles.WriteFile(path, TwoColourImage({230, 20, 20}, {20, 20, 230}));
    AddTexturedQuad(path);
    view.SetLookAt({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    RenderView();
    // The baseline is taken after the first render, when the texture already has its slot. If a
    // rebuild registered the texture again, the count after the loop would be higher.
    const uint32_t slots = system->GetBindless()->GetTextureCount();
    // Every added component rebuilds the material records.
    for (int i = 0; i < 5; ++i) {
        AddTexturedQuad(path);
        RenderView();
    }
    EXPECT_EQ(system->GetBindless()->GetTextureCount(), slots) << "six materials share the texture's one slot";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

/// The main pass drawn into the window and read back from the swapchain.
class MainPassPixelTest : public Testing::CapturedSceneTest {
protected:
    Rgb At(uint32_t x, uint32_t y) const
    {
        // Rows are stored one after another with four bytes per pixel: in a window 100 pixels
        // wide, x = 3 and y = 2 give (200 + 3) * 4 = 812. Widening y first keeps the product out
        // of 32-bit arithmetic.
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    /// Where a world point lands for view drawn into the rectangle (fractions of the window).
    Rgb AtPoint(Renderer::RenderCamera& view, const Math::Vector3& point, float left = 0.0f, float top = 0.0f,
                float fractionWide = 1.0f, float fractionHigh = 1.0f)
    {
        const Math::Vector4 clip = view.GetViewProjectionMatrix() * Math::Vector4(point, 1.0f);
        // Dividing by w gives -1 to 1, which becomes 0 to 1 and is then fitted to the rectangle. A
        // point in the centre of a view with left 0.5 and fractionWide 0.5 lands at 0.5 + 0.5 *
        // 0.5 = 0.75 of the width. The point must be in front of the camera, as a negative w would
        // mirror it.
        const float x = (left + (clip.x / clip.w * 0.5f + 0.5f) * fractionWide) * static_cast<float>(width);
        // y is not flipped, because in Vulkan's clip space it already grows downwards, like the
        // rows of the picture.
        const float y = (top + (clip.y / clip.w * 0.5f + 0.5f) * fractionHigh) * static_cast<float>(height);
        EXPECT_TRUE(x >= 0.0f && y >= 0.0f && x < static_cast<float>(width) && y < static_cast<float>(height));
        return At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }

    /// A glowing box of one colour.
    Entity AddGlowingBox(const Math::Vector3& position, const Math::Vector3& colour)
    {
        const Entity entity = AddMesh(Box(1.0f, 1.0f, 1.0f), position);
        auto* material = world->GetComponent<ECS::MaterialComponent>(entity);
        material->baseColor = colour;
        material->emissiveColor = colour;
        // The glow makes the box show its colour without any light in the scene.
        material->emissiveStrength = 1.0f;
        return entity;
    }

    Entity AddCamera(const Math::Vector3& position, float x, float width, bool withTransform = true)
    {
        const Entity entity = world->CreateEntity();
        ECS::CameraComponent component;
        component.viewportX = x;
        component.viewportWidth = width;
        world->AddComponent(entity, component);
        // Leaving the transform out gives a camera without a position, which the split-screen test
        // uses as a view that cannot be drawn.
        if (withTransform) {
            ECS::TransformComponent transform;
            transform.position = position; // looking along -z
            world->AddComponent(entity, transform);
        }
        return entity;
    }
};

TEST_F(MainPassPixelTest, SplitScreenDrawsEachViewFromItsOwnCamera)
{
    AddGlowingBox({-20.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    AddGlowingBox({20.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const Entity left = AddCamera({-20.0f, 0.0f, 5.0f}, 0.0f, 0.5f);
    const Entity right = AddCamera({20.0f, 0.0f, 5.0f}, 0.5f, 0.5f);
    const Entity broken = AddCamera({0.0f, 0.0f, 5.0f}, 0.0f, 1.0f, false);
    // The broken view sits between the two good ones and spans the whole window. Skipping it must
    // neither stop the right view nor cover the left one.
    system->SetSplitScreenViewports(
        {{left, 0.0f, 0.0f, 0.5f, 1.0f}, {broken, 0.0f, 0.0f, 1.0f, 1.0f}, {right, 0.5f, 0.0f, 0.5f, 1.0f}});
    DrawAndCapture();

    // A quarter of the width is the centre of the left view, and three quarters that of the right
    // one. Each camera has its box straight ahead.
    const Rgb leftView = At(width / 4, height / 2);
    const Rgb rightView = At(width * 3 / 4, height / 2);
    EXPECT_GT(leftView.r, leftView.g + 80) << "the left camera sees the red box: " << leftView;
    EXPECT_GT(rightView.g, rightView.r + 80) << "the right camera sees the green box: " << rightView;
    EXPECT_EQ(recorder->frameStats.drawCalls, 4u)
        << "two views of two boxes; the camera without a transform draws nothing";
    EXPECT_EQ(system->GetActiveDescriptorSets(), system->FrameResources().frameSets)
        << "the per-frame sets are active again";

    // Five views: only the first four are drawn.
    system->SetSplitScreenViewports(std::vector<ECS::ViewportRecord>(5, {left, 0.0f, 0.0f, 0.5f, 1.0f}));
    DrawAndCapture();
    // Four views of two boxes make 8. The count covers one frame only, otherwise the 4 draws of
    // the previous frame would be in it.
    EXPECT_EQ(recorder->frameStats.drawCalls, 8u);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(MainPassPixelTest, AViewOverAnotherDrawsAsIfAloneOverItsRectangle)
{
    // The full-window view looks at a near red wall; the inset on the right looks at a far green box elsewhere.
    const Entity wall = AddMesh(Box(20.0f, 20.0f, 1.0f), {-20.0f, 0.0f, 0.0f});
    auto* material = world->GetComponent<ECS::MaterialComponent>(wall);
    material->baseColor = material->emissiveColor = {1.0f, 0.0f, 0.0f};
    material->emissiveStrength = 1.0f;
    AddGlowingBox({100.0f, 0.0f, -20.0f}, {0.0f, 1.0f, 0.0f});
    const Entity behind = AddCamera({-20.0f, 0.0f, 3.0f}, 0.0f, 1.0f);
    // The wall's front is 2 units from its camera, while the box's front is 24 units from this
    // one. With depth values left over from the first view, the wall would win the depth test and
    // hide the box.
    const Entity inset = AddCamera({100.0f, 0.0f, 5.0f}, 0.5f, 0.5f);
    system->SetSplitScreenViewports({{behind, 0.0f, 0.0f, 1.0f, 1.0f}, {inset, 0.5f, 0.0f, 0.5f, 1.0f}});
    Scene::SkyboxSettings sky;
    sky.type = 2;
    // With three equal colours the sky is the same blue in whatever direction a view looks, so the
    // sample does not depend on the camera angle.
    sky.topColor = sky.horizonColor = sky.bottomColor = {0.0f, 0.0f, 1.0f};
    system->SetSkyboxSettings(sky);
    DrawAndCapture();

    const Rgb wallSeen = At(width / 4, height / 2);
    const Rgb farBox = At(width * 3 / 4, height / 2);
    // Near the top of the inset, well away from the small distant box in its centre.
    const Rgb insetSky = At(width * 3 / 4, height / 10);
    EXPECT_GT(wallSeen.r, wallSeen.g + 80) << "the full view shows its wall left of the inset: " << wallSeen;
    EXPECT_GT(farBox.g, farBox.r + 80) << "the inset's far box is not hidden by the nearer wall of the view below: "
                                       << farBox;
    EXPECT_GT(insetSky.b, insetSky.r + 80) << "the inset's sky covers the wall of the view below: " << insetSky;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(MainPassPixelTest, LevelOfDetailSwapsTheDrawnGeometryByDistance)
{
    // Level 1 is a box moved 3 units to the left, so the picture shows which level is drawn. Without a mesh of
    // its own, level 0 is the entity's own box, which comes back each time the entity does.
    ECS::MeshComponent shifted = Box(1.0f, 1.0f, 1.0f);
    for (ECS::Vertex& vertex : shifted.vertices) {
        // The shifted box covers x from -4 to -2 and the unshifted one from -1 to 1. They never
        // overlap, so samples at x = -3 and x = 0 tell which level was drawn.
        vertex.position.x -= 3.0f;
    }
    camera.SetPerspective(40.0f, static_cast<float>(window->GetWidth()) / static_cast<float>(window->GetHeight()), 0.1f,
                          500.0f);
    camera.SetLookAt({0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -40.0f}, {0.0f, 1.0f, 0.0f});
    for (const bool nearMesh : {true, false}) {
        SCOPED_TRACE(nearMesh ? "level 0 has its mesh" : "level 0 is the entity's mesh");
        const Entity entity = AddGlowingBox({0.0f, 0.0f, -40.0f}, {1.0f, 1.0f, 1.0f});
        ECS::LODComponent lod;
        lod.levelCount = 2;
        if (nearMesh) {
            lod.levels[0].mesh = Box(1.0f, 1.0f, 1.0f);
        }
        // The camera is at z = 5. With the entity at z = -40 the distance is 45, past this limit,
        // so level 1 is used; at z = -10 it is 15 and level 0 applies.
        lod.levels[0].maxDistance = 20.0f;
        lod.levels[1].mesh = shifted;
        lod.levels[1].maxDistance = 1000.0f;
        world->AddComponent(entity, lod);
        // The second trip goes far again after having been near, which shows that swapping works
        // in both directions and that the near geometry survives being replaced.
        for (int trip = 0; trip < 2; ++trip) {
            SCOPED_TRACE(trip);
            world->GetComponent<ECS::TransformComponent>(entity)->position = {0.0f, 0.0f, -40.0f};
            DrawAndCapture();
            const int background = At(0, 0).Sum();
            // The samples are taken on the box's front face, one unit nearer to the camera than
            // its centre: z = -39 here and z = -9 below.
            EXPECT_NEAR(AtPoint(camera, {0.0f, 0.0f, -39.0f}).Sum(), background, 8) << "far away the full box is not";
            EXPECT_GT(AtPoint(camera, {-3.0f, 0.0f, -39.0f}).Sum(), background + 300) << "the far level is drawn";

            world->GetComponent<ECS::TransformComponent>(entity)->position = {0.0f, 0.0f, -10.0f};
            DrawAndCapture();
            EXPECT_GT(AtPoint(camera, {0.0f, 0.0f, -9.0f}).Sum(), background + 300) << "near, the full box is drawn";
            EXPECT_NEAR(AtPoint(camera, {-3.0f, 0.0f, -9.0f}).Sum(), background, 8) << "and the far level is not";
        }
        // The next pass puts a new box in the same places, so this one must be gone by then.
        world->DestroyEntity(entity);
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(MainPassPixelTest, OutlinesAndWireframeOverlayDrawInTheirColours)
{
    camera.SetPerspective(60.0f, static_cast<float>(window->GetWidth()) / static_cast<float>(window->GetHeight()), 0.1f,
                          100.0f);
    camera.SetLookAt({0.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const Entity entity = AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    auto* material = world->GetComponent<ECS::MaterialComponent>(entity);
    material->baseColor = {0.2f, 0.2f, 0.2f};
    material->outlineColor = {1.0f, 0.0f, 1.0f};
    material->outlineWidth = 0.4f;
    recorder->settings.geometryOutlinesEnabled = true;
    DrawAndCapture();
    // Just outside the box's silhouette the pushed-out back faces show the outline colour.
    const Rgb rim = AtPoint(camera, {1.2f, 0.0f, 1.0f});
    EXPECT_GT(rim.r, 200) << rim;
    EXPECT_GT(rim.b, 200) << rim;
    EXPECT_LT(rim.g, 40) << rim;

    recorder->settings.geometryOutlinesEnabled = false;
    // Checked only now, so the outline half of the test has already run on devices that cannot
    // draw the overlay.
    if (system->FindPass<ECS::WireframeOverlayPass>()->GetPipeline() == nullptr) {
        GTEST_SKIP() << "the device has no line polygons";
    }
    auto countGreen = [this] {
        size_t green = 0;
        // Counts pixels with strong green and little red or blue. The box itself is grey, so its
        // faces do not qualify.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            green += pixels[i + 1] > 200 && pixels[i] < 60 && pixels[i + 2] < 60 ? 1 : 0;
        }
        return green;
    };
    DrawAndCapture();
    // Establishes that the scene holds no such green by itself, so that the pixels counted after
    // the switch can only come from the overlay.
    EXPECT_EQ(countGreen(), 0u) << "no overlay without the mesh renderer's switch";
    ECS::MeshRendererComponent meshRenderer;
    meshRenderer.wireframe = true;
    world->AddComponent(entity, meshRenderer);
    DrawAndCapture();
    EXPECT_GT(countGreen(), 50u) << "the box's edges in the wireframe colour";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(MainPassPixelTest, AParticleInFrontOfAnOutlinedBoxCoversItsOutline)
{
    camera.SetPerspective(60.0f, static_cast<float>(window->GetWidth()) / static_cast<float>(window->GetHeight()), 0.1f,
                          100.0f);
    camera.SetLookAt({0.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const Entity box = AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    auto* material = world->GetComponent<ECS::MaterialComponent>(box);
    material->baseColor = {0.2f, 0.2f, 0.2f};
    material->outlineColor = {1.0f, 0.0f, 1.0f};
    material->outlineWidth = 0.4f;
    recorder->settings.geometryOutlinesEnabled = true;
    DrawAndCapture();
    const Math::Vector3 rimPoint{1.2f, 0.0f, 1.0f};
    const Rgb rim = AtPoint(camera, rimPoint);
    // The rim has to be magenta beforehand. Otherwise a white pixel later on would not prove that
    // the particle covered an outline.
    ASSERT_GT(rim.r, 200) << rim;
    ASSERT_LT(rim.g, 40) << rim;

    // A white particle halfway between the camera and the rim, drawn after the hull and so over it.
    AddParticle({0.6f, 0.0f, 3.5f}, 0.2f);
    DrawAndCapture();
    const Rgb covered = AtPoint(camera, rimPoint);
    // Green tells the two apart: it was below 40 in the magenta outline and must now be above 230.
    EXPECT_TRUE(covered.r > 230 && covered.g > 230 && covered.b > 230) << covered;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

/// Per-draw base colour textures, with the bindless table and with per-draw descriptor sets.
class TextPixelTest : public MainPassPixelTest, public ::testing::WithParamInterface<bool> {
protected:
    bool UseBindless() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(TexturePaths, TextPixelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Bindless" : "DescriptorSets";
                         });

TEST_P(TextPixelTest, TextComponentDrawsItsRenderedTexture)
{
    camera.SetPerspective(60.0f, static_cast<float>(window->GetWidth()) / static_cast<float>(window->GetHeight()), 0.1f,
                          100.0f);
    camera.SetLookAt({0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const Entity entity = AddMesh(Quad(1.0f), {});
    world->GetComponent<ECS::MaterialComponent>(entity)->baseColor = {1.0f, 1.0f, 1.0f};
    ECS::TextComponent text;
    // A single space leaves no glyph on the texture, so the sampled centre shows the background
    // colour alone.
    text.text = " ";
    text.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    text.bgColor = {0.0f, 0.0f, 1.0f};
    text.textureWidth = text.textureHeight = 64;
    world->AddComponent(entity, text);
    AddLight(0, {0.0f, 0.0f, 5.0f}); // shines along -z, onto the square
    DrawAndCapture();
    const Rgb face = AtPoint(camera, {0.0f, 0.0f, 0.0f});
    EXPECT_GT(face.b, face.r + 100) << "the text's blue background on the square " << face;
    EXPECT_FALSE(world->GetComponent<ECS::TextComponent>(entity)->dirty) << "rendered once";
    EXPECT_TRUE(system->FrameResources().textures->HasTextTexture(entity));

    // New text makes a new texture; the old one waits for the frames that used it.
    auto* component = world->GetComponent<ECS::TextComponent>(entity);
    component->bgColor = {1.0f, 0.0f, 0.0f};
    // The first draw cleared this flag, so it is raised again along with the colour to have the
    // texture rendered anew.
    component->dirty = true;
    DrawAndCapture();
    const Rgb redFace = AtPoint(camera, {0.0f, 0.0f, 0.0f});
    EXPECT_GT(redFace.r, redFace.b + 100) << "the new background " << redFace;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

/// Loads a scene whose render settings hold only aaMode and applies them as the player does.
void LoadSceneWithAntiAliasing(ECS::World& world, ECS::RenderSystem& system, uint32_t aaMode)
{
    Scene::SceneSerializer serializer(&world);
    // For aaMode 5 the text ends in "renderSettings": {"aaMode": 5}}. The entity list is empty, so
    // the scene brings no objects of its own.
    const std::string scene =
        R"({"version": "1.0", "entities": [], "renderSettings": {"aaMode": )" + std::to_string(aaMode) + "}}";
    // ASSERT works only in functions returning void, which is why this helper returns nothing. On
    // failure it leaves the helper, not the calling test.
    ASSERT_TRUE(serializer.LoadFromString(scene, false).success);
    ECS::ApplySceneRenderSettings(serializer.GetRenderSettings(), &system, nullptr);
}

TEST_F(MainPassPixelTest, SceneMsaaSettingReachesTheMainPass)
{
    // A box turned about the view axis: its slanted edges are where coverage samples blend.
    const Entity box = AddGlowingBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    world->GetComponent<ECS::TransformComponent>(box)->rotation =
        Math::Quaternion::FromAxisAngle({0.0f, 0.0f, 1.0f}, 0.5f);
    // Pixels between the background's and the box face's green: only coverage blending makes them.
    auto blendedEdgePixels = [&] {
        const int background = At(0, 0).g;
        // The box turns about the view axis through its centre, so this point stays on the face
        // whatever the angle.
        const int face = AtPoint(camera, {0.0f, 1.0f, 0.5f}).g;
        uint32_t count = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const int g = At(x, y).g;
                count += g > background + 8 && g < face - 8 ? 1u : 0u;
            }
        }
        return count;
    };
    DrawAndCapture();
    // The unsmoothed count serves as the baseline, as a few in-between pixels may exist even
    // without MSAA.
    const uint32_t aliased = blendedEdgePixels();
    EXPECT_EQ(renderer->msaaSamples, 1);

    const int32_t maxSamples = renderer->context->GetMaxUsableSampleCount();
    ASSERT_GE(maxSamples, 4) << "the device offers no 4x MSAA";
    LoadSceneWithAntiAliasing(*world, *system, 5); // 4x MSAA
    // Applying the settings only requests the new sample count. The next drawn frame carries it
    // out, so the flag is checked on both sides of DrawAndCapture.
    EXPECT_TRUE(system->IsMsaaChangePending());
    DrawAndCapture();
    EXPECT_FALSE(system->IsMsaaChangePending());
    EXPECT_EQ(renderer->msaaSamples, 4) << "the main pass takes the scene's sample count";
    const uint32_t smoothed = blendedEdgePixels();
    EXPECT_GT(smoothed, aliased + 20) << "the box's edges are smoothed";
    EXPECT_GT(AtPoint(camera, {0.0f, 1.0f, 0.5f}).g, 200) << "the box is drawn again after its buffers were dropped";

    // A mode without MSAA goes back to one sample; a count the device lacks is refused with a warning.
    LoadSceneWithAntiAliasing(*world, *system, 1);
    DrawAndCapture();
    EXPECT_EQ(renderer->msaaSamples, 1);
    // Back at one sample, the same scene must give exactly the count of the first picture, which
    // shows that nothing of the 4x set-up is left behind.
    EXPECT_EQ(blendedEdgePixels(), aliased);
    // The refusal can be tested only where 8x is out of reach. On devices that offer it, this
    // block is passed over.
    if (maxSamples < 8) {
        Testing::LogCapture log;
        LoadSceneWithAntiAliasing(*world, *system, 6); // 8x MSAA
        DrawAndCapture();
        EXPECT_TRUE(log.Contains("MSAA 8x not supported, reverting to no MSAA"));
        EXPECT_EQ(system->GetSettings().aaMode, ECS::AntiAliasingMode::None);
        EXPECT_EQ(renderer->msaaSamples, 1);
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
