/*
 * Renders small scenes of boxes and compares sampled pixels between the GPU-driven path and the
 * per-entity draws. A test adds its entities, draws several frames through the fixture, samples
 * the last capture at world points on the boxes' front faces, and asks the pass which entities it
 * took. Path choice and scene contents live in the shared render system, so pixels from one path
 * have to be copied out before the other path is captured. A second fixture runs with validation
 * switched off and holds device-generated draws to the picture of the indirect-count draw.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/GPUDriven/DeviceGeneratedCommands.h"
#include "Renderer/GPUDriven/GPUCullingSystem.h"
#include "Renderer/GPUDriven/IndirectDrawBatcher.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Support/LogCapture.h"
#include "Support/PixelColour.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using Testing::Box;
using Testing::Near;
using Testing::Rgb;

/// An 8 x 8 binary PPM image of one colour.
std::vector<uint8_t> Solid(const std::array<uint8_t, 3>& colour)
{
    // The text header is 11 bytes and the raw pixels follow straight after its last newline, 64 x
    // 3 = 192 bytes, so the whole image is 203 bytes.
    const std::string header = "P6\n8 8\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    for (int i = 0; i < 64; ++i) {
        bytes.insert(bytes.end(), colour.begin(), colour.end());
    }
    return bytes;
}

/// The main view drawn by the GPU-driven path (flag clear) and by the per-entity draws (flag set), with the
/// bindless table and with per-draw texture sets.
class GPUDrivenPixelTest : public Testing::CapturedSceneTest, public ::testing::WithParamInterface<bool> {
protected:
    // Hands the test parameter to the base fixture, so the suite lists at the end of the file
    // decide which texture binding a body runs with.
    bool UseBindless() const override { return GetParam(); }

    void BeforeInitialize() override
    {
        // From z = 10 a 60 degree view reaches about 5.8 units either side of its axis at z = 0
        // (10 x tan 30). Boxes placed up to 4 units out are therefore in view, while one at z = 40
        // is behind the camera.
        camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
        camera.SetLookAt({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->SetCamera(&camera);
    }

    void SetUp() override
    {
        CapturedSceneTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would go on with a system that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        // The comparisons need a working culling pipeline. A fatal failure here keeps the test
        // body from running at all.
        ASSERT_NE(system->GetGpuCulling(), nullptr);
        ASSERT_TRUE(system->GetGpuCulling()->HasPipeline());
        AddLight(0, {0.0f, 0.0f, 5.0f}); // shines along -z onto the faces the camera sees
    }

    /// Draws frames until the merged geometry and the object records settle, then captures one.
    void DrawAndCapture(bool perEntity)
    {
        // The flag stays set on the system, so a later CaptureFrame keeps to the path chosen by
        // the last call made here. Three frames go by unread and the fourth is captured.
        system->SetSkipBatchingAndClusteredLights(perEntity);
        for (int i = 0; i < 3; ++i) {
            Frame();
        }
        CaptureFrame();
    }

    /// Draws one frame and reads it back.
    void CaptureFrame() { CapturedSceneTest::DrawAndCapture(); }

    // The box reaches 0.8 from its centre, so with the centre at z = 0 its front face lies at z =
    // 0.8, the depth at which the tests sample. The material is edited in place and unchecked,
    // which relies on AddMesh having attached one.
    Entity AddBox(const Math::Vector3& position, const Math::Vector3& colour, float metallic = 0.0f)
    {
        const Entity entity = AddMesh(Box(0.8f, 0.8f, 0.8f), position);
        auto* material = world->GetComponent<ECS::MaterialComponent>(entity);
        material->baseColor = colour;
        material->metallic = metallic;
        material->roughness = 0.9f;
        return entity;
    }

    Entity AddTexturedBox(const Math::Vector3& position, const std::string& texture)
    {
        // The base colour is white so that it does not tint the texture. The path is relative and
        // names an image that the test has written through gameFiles before drawing.
        const Entity entity = AddBox(position, {1.0f, 1.0f, 1.0f});
        // The image's middle everywhere, as a face painted from one palette texel: zero coordinate derivatives.
        for (ECS::Vertex& vertex : world->GetComponent<ECS::MeshComponent>(entity)->vertices) {
            vertex.uv = {0.5f, 0.5f};
        }
        world->GetComponent<ECS::MaterialComponent>(entity)->baseColorTexturePath = texture;
        return entity;
    }

    // Looks the pass up on each call and dereferences the result unchecked, so it may be used only
    // while the system has this pass.
    const ECS::GPUDrivenPass& Pass() const { return *system->FindPass<ECS::GPUDrivenPass>(); }
};

// Draws the same five boxes by both paths and expects the same colours, with uniform and textured
// materials in one scene.
TEST_P(GPUDrivenPixelTest, MatchesThePerEntityDrawsForUntexturedAndTexturedMeshes)
{
    gameFiles.WriteFile("textures/red.ppm", Solid({220, 30, 30}));
    gameFiles.WriteFile("textures/green.ppm", Solid({30, 220, 30}));
    // The points follow the order in which the boxes are added below: 0 to 2 are untextured, 3 is
    // red and 4 is green. The checks rely on these indices, so a box added in between shifts them.
    const std::vector<Math::Vector3> points = {
        {-4.0f, 1.5f, 0.8f}, {0.0f, 1.5f, 0.8f}, {4.0f, 1.5f, 0.8f}, {-4.0f, -1.5f, 0.8f}, {0.0f, -1.5f, 0.8f}};
    // Different metals read their own record, not the first entity's.
    const Entity plain = AddBox({-4.0f, 1.5f, 0.0f}, {0.9f, 0.9f, 0.2f}, 0.0f);
    AddBox({0.0f, 1.5f, 0.0f}, {0.2f, 0.5f, 0.9f}, 1.0f);
    AddBox({4.0f, 1.5f, 0.0f}, {0.9f, 0.3f, 0.6f}, 0.5f);
    const Entity red = AddTexturedBox({-4.0f, -1.5f, 0.0f}, "textures/red.ppm");
    AddTexturedBox({0.0f, -1.5f, 0.0f}, "textures/green.ppm");

    DrawAndCapture(false);
    EXPECT_TRUE(Pass().IsGpuDrawn(plain));
    EXPECT_TRUE(Pass().IsGpuDrawn(red));
    // The frame renderer's drawList holds what is drawn per entity. An entity found both there and
    // in the pass would be drawn twice, which the picture alone would not show.
    for (const Entity entity : system->GetFrameRenderer()->drawList) {
        EXPECT_NE(entity, plain) << "a GPU-drawn entity is drawn per entity too";
    }
    // Copied out now, because the capture of the per-entity path below takes the place of this
    // one.
    std::vector<Rgb> gpu;
    for (const Math::Vector3& point : points) {
        gpu.push_back(PixelAt(point));
    }

    DrawAndCapture(true);
    for (size_t i = 0; i < points.size(); ++i) {
        const Rgb perEntity = PixelAt(points[i]);
        // Two black pictures would also match, so the untextured boxes must be visibly lit as
        // well. The textured ones get their own colour checks after the loop.
        if (i < 3) {
            EXPECT_GT(perEntity.Sum(), 60) << "box " << i << " is lit";
        }
        EXPECT_TRUE(Near(gpu[i], perEntity, 6)) << "box " << i << ": " << gpu[i] << " vs " << perEntity;
    }
    // Each textured box shows its image's one texel (not black, not the untextured white).
    EXPECT_GT(gpu[3].r, 3 * gpu[3].g + 20) << "red texture: " << gpu[3];
    // An equal-channel pixel of value v would need v > 3v + 20, which fails for black, grey and
    // white alike. The raw texel passes with 220 > 3 x 30 + 20 = 110.
    EXPECT_GT(gpu[4].g, 3 * gpu[4].r + 20) << "green texture: " << gpu[4];
}

// A mesh with text keeps out of the GPU-driven draws, yet it must still appear in the same frame
// next to a box.
TEST_P(GPUDrivenPixelTest, ATextMeshAmongThemShowsItsText)
{
    AddBox({-4.0f, 0.0f, 0.0f}, {0.9f, 0.9f, 0.9f});
    const Entity sign = AddBox({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    ECS::TextComponent text;
    // A lone space has no visible glyph, so the sampled face shows the background colour and
    // nothing else.
    text.text = " ";
    text.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    text.bgColor = {0.0f, 0.0f, 1.0f};
    text.textureWidth = text.textureHeight = 64;
    world->AddComponent(sign, text);
    DrawAndCapture(false);
    EXPECT_FALSE(Pass().IsGpuDrawn(sign)) << "its texture is its own record's alone";
    const Rgb face = PixelAt({0.0f, 0.0f, 0.8f});
    // The box's own white would give equal channels and a difference of 0, so a margin of 100 is
    // reached only when the text's texture is the one on the face.
    EXPECT_GT(face.b, face.r + 100) << "the text's blue background " << face;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

// Checks the grouping itself as well as the colours, since a wrong texture bound for a batch shows
// only in the picture.
TEST_P(GPUDrivenPixelTest, EachBatchShowsItsOwnTextures)
{
    gameFiles.WriteFile("textures/red.ppm", Solid({220, 30, 30}));
    gameFiles.WriteFile("textures/blue.ppm", Solid({30, 30, 220}));
    AddTexturedBox({-3.0f, 0.0f, 0.0f}, "textures/red.ppm");
    AddTexturedBox({0.0f, 0.0f, 0.0f}, "textures/blue.ppm");
    AddTexturedBox({3.0f, 0.0f, 0.0f}, "textures/red.ppm");

    DrawAndCapture(false);
    ASSERT_NE(Pass().GetBatcher(), nullptr);
    // Red, blue, red makes two batches and not three: boxes with the same texture share one even
    // when another box was added between them. Each box still has its own command, hence three.
    EXPECT_EQ(Pass().GetBatcher()->GetBatches().size(), 2u);
    EXPECT_EQ(Pass().GetBatcher()->GetCommandCount(), 3u);
    std::vector<Rgb> batched;
    for (const float x : {-3.0f, 0.0f, 3.0f}) {
        batched.push_back(PixelAt({x, 0.0f, 0.8f}));
    }
    // Each batch binds its own textures: every box looks as its own draw makes it.
    DrawAndCapture(true);
    const float xs[] = {-3.0f, 0.0f, 3.0f};
    for (size_t i = 0; i < 3; ++i) {
        const Rgb perEntity = PixelAt({xs[i], 0.0f, 0.8f});
        EXPECT_TRUE(Near(batched[i], perEntity, 6)) << "box " << i << ": " << batched[i] << " vs " << perEntity;
        // Only the middle box is blue. The choice picks the channel that has to dominate, so a
        // swap of the two textures fails on each box.
        const bool blue = i == 1;
        EXPECT_GT(blue ? batched[i].b : batched[i].r, 3 * batched[i].g + 20) << "box " << i << ": " << batched[i];
    }
}

// Lets the records settle, then moves one box, recolours another and leaves a third alone, so that
// both a missed update and an unwanted one show up.
TEST_P(GPUDrivenPixelTest, ObjectsMovedOrRecolouredAfterTheirRecordsSettledAreDrawnAsTheyAreNow)
{
    const Entity moving = AddBox({-3.0f, 0.0f, 0.0f}, {0.9f, 0.9f, 0.2f});
    const Entity recoloured = AddBox({3.0f, 0.0f, 0.0f}, {0.2f, 0.5f, 0.9f});
    AddBox({0.0f, -1.5f, 0.0f}, {0.9f, 0.3f, 0.6f});
    DrawAndCapture(false);
    const Rgb yellow = PixelAt({-3.0f, 0.0f, 0.8f});
    const Rgb pink = PixelAt({0.0f, -1.5f, 0.8f});
    // Fatal because yellow is the reference for the moved box: if it were black, an empty picture
    // would match it later.
    ASSERT_GT(yellow.Sum(), 60);
    ASSERT_TRUE(Pass().IsGpuDrawn(moving));

    world->GetComponent<ECS::TransformComponent>(moving)->position = {0.0f, 1.5f, 0.0f};
    auto* material = world->GetComponent<ECS::MaterialComponent>(recoloured);
    material->baseColor = {0.9f, 0.1f, 0.1f};
    // The material edit is announced by this flag, whereas the move above only writes the
    // position. The transform must therefore be picked up without any notice.
    material->valuesChanged = true;
    // Each frame in flight has its own records: both of the next frames show the changes.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Exactly one frame for each check. DrawAndCapture would run three more frames first and
        // could hide a stale record in one of the frames in flight.
        CaptureFrame();
        const Rgb moved = PixelAt({0.0f, 1.5f, 0.8f});
        // The light is directional, so the face is lit alike at both places and the old pixel can
        // serve as the reference.
        EXPECT_TRUE(Near(moved, yellow, 6)) << "at its new place: " << moved << " vs " << yellow;
        EXPECT_FALSE(Near(PixelAt({-3.0f, 0.0f, 0.8f}), yellow, 20)) << "its old place is empty";
        const Rgb red = PixelAt({3.0f, 0.0f, 0.8f});
        // The old colour has less red (0.2) than blue (0.9), so a stale record cannot pass this
        // test, while the new one has 0.9 against 0.1.
        EXPECT_GT(red.r, 2 * red.b + 40) << "recoloured: " << red;
        EXPECT_TRUE(Near(PixelAt({0.0f, -1.5f, 0.8f}), pink, 2)) << "the untouched box is as it was";
    }
}

// The texture counterpart of the previous test: one box changes its image after settling and its
// neighbour must not.
TEST_P(GPUDrivenPixelTest, ATextureChangedAfterTheRecordsSettledShowsInBothFramesInFlight)
{
    gameFiles.WriteFile("textures/red.ppm", Solid({220, 30, 30}));
    gameFiles.WriteFile("textures/blue.ppm", Solid({30, 30, 220}));
    const Entity changing = AddTexturedBox({-2.0f, 0.0f, 0.0f}, "textures/red.ppm");
    // Both boxes start with the same image and so belong in one batch. The change has to take the
    // first box out of it and leave this one's texture alone.
    AddTexturedBox({2.0f, 0.0f, 0.0f}, "textures/red.ppm");
    DrawAndCapture(false);
    const Rgb before = PixelAt({-2.0f, 0.0f, 0.8f});
    ASSERT_GT(before.r, 3 * before.b + 20) << before;
    ASSERT_TRUE(Pass().IsGpuDrawn(changing));

    // As a reloaded or re-pointed texture leaves the material: its paths are resolved again.
    auto* material = world->GetComponent<ECS::MaterialComponent>(changing);
    material->baseColorTexturePath = "textures/blue.ppm";
    // The new path alone is only a string in the component; this flag is what asks for it to be
    // resolved. No material has named blue.ppm until now, so its first use falls in the middle of
    // the run.
    material->texturesDirty = true;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        CaptureFrame();
        const Rgb now = PixelAt({-2.0f, 0.0f, 0.8f});
        EXPECT_GT(now.b, 3 * now.r + 20) << "the new texture: " << now;
        const Rgb other = PixelAt({2.0f, 0.0f, 0.8f});
        EXPECT_GT(other.r, 3 * other.b + 20) << "the box keeping its texture: " << other;
    }
}

// Reads the culling result back from the GPU, as a box behind the camera is missing from the
// picture whether it was culled or not.
TEST_P(GPUDrivenPixelTest, AnObjectOutsideTheViewGetsNoDraw)
{
    const Entity inside = AddBox({0.0f, 0.0f, 0.0f}, {0.9f, 0.9f, 0.9f});
    const Entity outside = AddBox({0.0f, 0.0f, 40.0f}, {0.9f, 0.9f, 0.9f}); // behind the camera
    DrawAndCapture(false);
    ASSERT_TRUE(Pass().IsGpuDrawn(inside));
    // Being GPU-drawn means that the pass has taken the entity over, not that it is visible. The
    // culled box is still the pass's own and must not fall back to a per-entity draw.
    ASSERT_TRUE(Pass().IsGpuDrawn(outside));
    EXPECT_GT(PixelAt({0.0f, 0.0f, 0.8f}).Sum(), 60);
    // The GPU writes the count, so its work has to be finished before the buffer is read on the
    // CPU.
    renderer->context->WaitIdle();
    const Renderer::GPUCullingSystem& culling = *system->GetGpuCulling();
    uint32_t count = 0;
    ASSERT_TRUE(culling.GetDrawCountBufferObject()->ReadData(&count, 4, 0));
    // Two boxes went in and one lies in the view, so the count is 1. The pass must then name the
    // right one as culled, which the count cannot tell.
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(Pass().IsCulledAway(outside));
    EXPECT_FALSE(Pass().IsCulledAway(inside));
}

TEST_P(GPUDrivenPixelTest, AMeshTheGpuDrivenDrawsLeaveIsDrawnPerEntity)
{
    const Entity plain = AddBox({-2.0f, 0.0f, 0.0f}, {0.9f, 0.9f, 0.2f});
    // A jelly mesh keeps buffers of its own, outside the merged geometry the indirect draws read.
    const Entity jelly = world->CreateEntity();
    world->AddComponent(jelly, ECS::TransformComponent{})->position = {2.0f, 0.0f, 0.0f};
    world->AddComponent(jelly, ECS::JellyMeshComponent{});
    world->AddComponent(jelly, Box(0.8f, 0.8f, 0.8f));
    ECS::MaterialComponent material;
    material.baseColor = {0.2f, 0.5f, 0.9f};
    material.roughness = 0.9f;
    world->AddComponent(jelly, material);

    DrawAndCapture(false);
    ASSERT_TRUE(Pass().IsActive());
    EXPECT_TRUE(Pass().IsGpuDrawn(plain));
    EXPECT_FALSE(Pass().IsGpuDrawn(jelly));
    const std::vector<Entity>& drawList = system->GetFrameRenderer()->drawList;
    // Compares the whole list, so it fails if the jelly box is missing or listed twice, and also
    // if the plain box is drawn here again.
    EXPECT_EQ(drawList, std::vector<Entity>{jelly});
    const Rgb yellow = PixelAt({-2.0f, 0.0f, 0.8f});
    const Rgb blue = PixelAt({2.0f, 0.0f, 0.8f});
    EXPECT_GT(yellow.Sum(), 60) << yellow;
    // The plain box's yellow has less blue than red, so the check fails if the jelly box is drawn
    // with that material.
    EXPECT_GT(blue.b, blue.r + 40) << "the jelly box in its own colour: " << blue;
}

// With the flag set the pass must report itself inactive and claim no entity. A claimed entity
// could otherwise be left out of the per-entity draws.
TEST_P(GPUDrivenPixelTest, PlayerModeDrawsEverythingPerEntity)
{
    const Entity box = AddBox({0.0f, 0.0f, 0.0f}, {0.9f, 0.9f, 0.9f});
    DrawAndCapture(true);
    EXPECT_FALSE(Pass().IsActive());
    EXPECT_FALSE(Pass().IsGpuDrawn(box));
    EXPECT_GT(PixelAt({0.0f, 0.0f, 0.8f}).Sum(), 60);
}

/// Without the validation layer, which predates the published extension and leaves it off.
class DeviceGeneratedCommandsPixelTest : public GPUDrivenPixelTest {
protected:
    // The variable has to read "0" before the base SetUp brings the renderer up. The old value is
    // copied into a string first, because setenv may invalidate the pointer that getenv returned.
    void SetUp() override
    {
        const char* validation = std::getenv("ORVEK_VULKAN_VALIDATION");
        m_Validation = validation != nullptr ? validation : "";
        setenv("ORVEK_VULKAN_VALIDATION", "0", 1);
        GPUDrivenPixelTest::SetUp();
    }

    // Takes the scene down while the variable still has the value it was started with, then
    // restores the saved one. The environment belongs to the whole process, so tests run later
    // would see the change.
    void TearDown() override
    {
        GPUDrivenPixelTest::TearDown();
        setenv("ORVEK_VULKAN_VALIDATION", m_Validation.c_str(), 1);
    }

    std::string m_Validation;
};

// Draws one scene three times: by indirect count, by generated commands, and by generated commands
// after a pipeline rebuild. The first picture is the reference for the other two.
TEST_P(DeviceGeneratedCommandsPixelTest, GeneratedDrawsMatchTheIndirectCountDraw)
{
    Renderer::DeviceGeneratedCommands* dgc = system->FindPass<ECS::GPUDrivenPass>()->GetDeviceGeneratedCommands();
    if (dgc == nullptr) {
        GTEST_SKIP() << "the device offers no device-generated commands";
    }
    EXPECT_FALSE(dgc->IsEnabled()) << "off after start-up";
    const std::vector<Math::Vector3> points = {{-3.0f, 0.0f, 0.8f}, {0.0f, 0.0f, 0.8f}, {3.0f, 0.0f, 0.8f}};
    AddBox({-3.0f, 0.0f, 0.0f}, {0.9f, 0.9f, 0.2f});
    AddBox({0.0f, 0.0f, 0.0f}, {0.2f, 0.5f, 0.9f}, 1.0f);
    AddBox({3.0f, 0.0f, 0.0f}, {0.9f, 0.3f, 0.6f}, 0.5f);
    AddBox({0.0f, 0.0f, 40.0f}, {0.9f, 0.9f, 0.9f}); // behind the camera: no sequence

    DrawAndCapture(false);
    std::vector<Rgb> indirectCount;
    for (const Math::Vector3& point : points) {
        indirectCount.push_back(PixelAt(point));
    }
    // Nothing else in the scene changes, so a difference from the saved pixels can come only from
    // the way the draws are issued.
    dgc->SetEnabled(true);
    DrawAndCapture(false);
    renderer->context->WaitIdle();
    EXPECT_EQ(dgc->GetLastGroupCount(), 1u);
    uint32_t sequences = 0;
    ASSERT_TRUE(dgc->GetCountBuffer(renderer->GetCurrentFrame())->ReadData(&sequences, 4, 0));
    // Four boxes were added and the one behind the camera is culled, which leaves three sequences
    // for the GPU to run.
    EXPECT_EQ(sequences, 3u);
    EXPECT_TRUE(dgc->WasPreprocessed(renderer->GetCurrentFrame())) << "lavapipe asks for a preprocess buffer";
    // Checks the latest capture against the saved pixels. The brightness check is needed beside
    // the comparison, since two empty pictures would agree. It runs again after the rebuild, and
    // the text passed in tells the two runs apart.
    auto expectTheIndirectCountPicture = [&](const char* when) {
        for (size_t i = 0; i < points.size(); ++i) {
            const Rgb generated = PixelAt(points[i]);
            EXPECT_GT(generated.Sum(), 60) << when << ", box " << i;
            EXPECT_TRUE(Near(generated, indirectCount[i], 2))
                << when << ", box " << i << ": " << generated << " vs " << indirectCount[i];
        }
    };
    expectTheIndirectCountPicture("generated");

    // A culling change rebuilds every scene pipeline: the generated draws go on with the new main pipeline.
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.backfaceCulling = !settings.backfaceCulling; });
    // The boxes are closed, so culling back faces or not leaves the visible front faces as they
    // were and the saved pixels remain a valid reference.
    DrawAndCapture(false);
    renderer->context->WaitIdle();
    // The generated commands hold a raw pipeline handle. After a rebuild it has to be the mesh
    // pass's current one, not the handle from before.
    EXPECT_EQ(dgc->GetMainPipeline(), system->FindPass<ECS::MeshPass>()->GetPipeline()->GetPipeline());
    EXPECT_TRUE(dgc->WasPreprocessed(renderer->GetCurrentFrame()));
    expectTheIndirectCountPicture("after the rebuild");
}

/// Where the first line with text stands in the log, or the log's length when it is not there.
size_t LineOf(const std::vector<std::string>& lines, const std::string& text)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) {
            return i;
        }
    }
    // A missing line thus sorts after each line that was found, and "found < missing" holds.
    // Callers that check the order must also check the last index against the log's length.
    return lines.size();
}

// Starts a pass by hand on the fixture's live context, once with the main pipeline and once
// without, and reads from the log and the getters how far the start-up went.
TEST_P(DeviceGeneratedCommandsPixelTest, TheCommandsLayoutIsMadeAtStartUpOrNever)
{
    if (system->FindPass<ECS::GPUDrivenPass>()->GetDeviceGeneratedCommands() == nullptr) {
        GTEST_SKIP() << "the device offers no device-generated commands";
    }
    Renderer::VulkanContext* context = renderer->context.get();
    const bool ext = context->supportsDeviceGeneratedCommandsEXT;
    const Renderer::VulkanPipeline* main = system->FindPass<ECS::MeshPass>()->GetPipeline();
    ASSERT_NE(main, nullptr);
    // The 64 is the capacity given to the culling system below; the two have to be changed
    // together. The suffix depends on which extension the device offers.
    const std::string initialized = std::string("DGC: Initialized (max sequences: 64, ") + (ext ? "EXT" : "NV");
    const std::string layout = std::string("DGC: Commands layout created (") + (ext ? "EXT" : "NV");
    const char* const ready = "Device Generated Commands initialized (disabled by default, toggle in editor)";
    const char* const deferred = "DGC commands layout creation deferred (pipeline not ready)";
    struct Case {
        const char* name;
        const Renderer::VulkanPipeline* pipeline;
        bool made;
    };
    for (const Case& c : {Case{"with the main pipeline", main, true}, Case{"without a pipeline", nullptr, false}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own culling system and pass, so a layout made in the first case
        // cannot leak into the second.
        Renderer::GPUCullingSystem culling(context, 64);
        ASSERT_TRUE(culling.Initialize());
        ECS::GPUDrivenPass pass;
        // Capturing starts after the culling system is up, so the lines come from the pass's
        // Initialize alone.
        Testing::LogCapture log;
        pass.Initialize(context, &culling, c.pipeline);
        const std::vector<std::string> lines = log.Lines();
        Renderer::DeviceGeneratedCommands* dgc = pass.GetDeviceGeneratedCommands();
        ASSERT_NE(dgc, nullptr);
        EXPECT_FALSE(dgc->IsEnabled());
        EXPECT_EQ(dgc->HasCommandsLayout(), c.made);
        // An execution set needs both the EXT extension and a made layout. With NV the handle
        // stays null even when a pipeline was given.
        EXPECT_EQ(dgc->GetExecutionSet() != VK_NULL_HANDLE, c.made && ext) << "the set names the main pipeline";
        // Stops here if the line is missing, because the order checks below compare against this
        // index.
        const size_t set_up = LineOf(lines, initialized);
        ASSERT_LT(set_up, lines.size());
        if (c.made) {
            EXPECT_LT(set_up, LineOf(lines, layout));
            EXPECT_LT(LineOf(lines, layout), LineOf(lines, ready)) << "the last line of a successful start";
            EXPECT_LT(LineOf(lines, ready), lines.size());
            EXPECT_FALSE(log.Contains(deferred));
        } else {
            EXPECT_LT(set_up, LineOf(lines, deferred));
            EXPECT_LT(LineOf(lines, deferred), lines.size());
            EXPECT_FALSE(log.Contains(ready));
            EXPECT_FALSE(log.Contains("DGC: Commands layout created"));
        }
        // Shut down while the culling system it was given is still alive. Afterwards the getter
        // must return null, not a stale pointer.
        pass.Shutdown();
        EXPECT_EQ(pass.GetDeviceGeneratedCommands(), nullptr);
    }
}

// Tests belong to the fixture they name, so the base fixture's bodies do not run again here. This
// suite runs with the bindless table only.
INSTANTIATE_TEST_SUITE_P(TextureBinding, DeviceGeneratedCommandsPixelTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Bindless"; });

// Bool() yields false and true, so each body runs with both bindings, and the generator turns the
// value into a readable test name.
INSTANTIATE_TEST_SUITE_P(TextureBinding, GPUDrivenPixelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Bindless" : "PerDrawSets";
                         });

} // namespace
