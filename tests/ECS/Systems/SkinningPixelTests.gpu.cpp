#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "Animation/AnimatorUpdate.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Data/Skeleton.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Math/Quaternion.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Support/PixelColour.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using Testing::Rgb;

bool IsRed(const Rgb& c) { return c.r > 150 && c.g < 80 && c.b < 80; }
bool IsMagenta(const Rgb& c) { return c.r > 150 && c.b > 150 && c.g < 80; }
bool IsGreen(const Rgb& c) { return c.g > 150 && c.r < 80 && c.b < 80; }

/// A bar 0.5 thick standing from y = 0 to y = 2: its lower half follows bone 0, its upper half bone 1.
ECS::MeshComponent TwoBoneBar()
{
    ECS::MeshComponent mesh;
    for (uint32_t bone = 0; bone < 2; ++bone) {
        ECS::MeshComponent half = Testing::Box(0.25f, 0.5f, 0.25f);
        const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
        for (ECS::Vertex vertex : half.vertices) {
            vertex.position.y += 0.5f + static_cast<float>(bone);
            vertex.boneWeights = {1.0f, 0.0f, 0.0f, 0.0f};
            vertex.boneIndices[0] = bone;
            mesh.vertices.push_back(vertex);
        }
        for (const uint32_t index : half.indices) {
            mesh.indices.push_back(base + index);
        }
    }
    return mesh;
}

std::shared_ptr<Animation::Skeleton> TwoBoneSkeleton()
{
    auto skeleton = std::make_shared<Animation::Skeleton>();
    for (int i = 0; i < 2; ++i) {
        Animation::Bone bone;
        bone.name = "bone" + std::to_string(i);
        bone.parentIndex = i - 1;
        bone.bindPosition = {0.0f, static_cast<float>(i), 0.0f};
        bone.inverseBindMatrix = Math::Matrix4::Translation({0.0f, -static_cast<float>(i), 0.0f});
        skeleton->bones.push_back(bone);
    }
    return skeleton;
}

/// Turns bone 1 by angle radians about axis (Z unless given) over one second and holds it there.
ECS::AnimatorComponent BendingAnimator(float angle, const Math::Vector3& axis = {0.0f, 0.0f, 1.0f})
{
    Animation::AnimationClip clip;
    clip.name = "bend";
    clip.duration = 1.0f;
    clip.playMode = Animation::AnimationPlayMode::ClampForever;
    Animation::AnimationTrack track;
    track.boneName = "bone1";
    track.rotationTimes = {0.0f, 1.0f};
    track.rotations = {Math::Quaternion{}, Math::Quaternion::FromAxisAngle(axis, angle)};
    clip.tracks.push_back(track);
    ECS::AnimatorComponent animator;
    animator.SetSkeleton(TwoBoneSkeleton());
    animator.player.AddClip(clip);
    animator.player.Play("bend", 0.0f);
    return animator;
}

constexpr float kQuarterTurn = 1.5707964f;

/// Skinned figures drawn in the main pass and in a render target, with the bindless table and with per-draw
/// descriptor sets.
class SkinningPixelTest : public Testing::SceneRenderTest, public ::testing::WithParamInterface<bool> {
protected:
    bool UseBindless() const override { return GetParam(); }

    static constexpr uint32_t kTargetSize = 96;

    void SetUp() override
    {
        SceneRenderTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        camera.SetPerspective(60.0f, static_cast<float>(window->GetWidth()) / static_cast<float>(window->GetHeight()),
                              0.1f, 100.0f);
        camera.SetLookAt({0.0f, 1.0f, 7.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    }

    /// A red glowing bar whose upper half turns by angle about axis.
    Entity AddFigure(const Math::Vector3& position, float angle, const Math::Vector3& axis = {0.0f, 0.0f, 1.0f})
    {
        const Entity entity = AddMesh(TwoBoneBar(), position);
        auto* material = world->GetComponent<ECS::MaterialComponent>(entity);
        material->baseColor = {1.0f, 0.0f, 0.0f};
        material->emissiveColor = {1.0f, 0.0f, 0.0f};
        material->emissiveStrength = 1.0f;
        world->AddComponent(entity, BendingAnimator(angle, axis));
        return entity;
    }

    /// One frame two seconds on (the clips hold their end pose), read back from the swapchain. The animators
    /// step first, as in the player's update.
    void DrawAndCapture(float dt = 2.0f)
    {
        Animation::UpdateAnimators(*world, dt);
        ASSERT_TRUE(renderer->BeginFrameVulkan());
        world->Update(0.0f);
        renderer->RequestFrameCapture();
        renderer->EndFrame();
        pixels = renderer->TakeCapturedFrame(width, height);
        ASSERT_FALSE(pixels.empty()) << "the swapchain cannot be read back";
    }

    /// Pixels of the last capture that pass the test, inside the screen rectangle spanned by two points.
    template <typename Test>
    size_t CountBetween(const Math::Vector3& a, const Math::Vector3& b, Test test)
    {
        const auto pixel = [this](const Math::Vector3& point) {
            const Math::Vector4 clip = camera.GetViewProjectionMatrix() * Math::Vector4(point, 1.0f);
            return std::pair<long, long>{
                static_cast<long>((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width)),
                static_cast<long>((clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(height))};
        };
        const auto [ax, ay] = pixel(a);
        const auto [bx, by] = pixel(b);
        size_t count = 0;
        for (long y = std::max(0L, std::min(ay, by)); y <= std::min<long>(height - 1, std::max(ay, by)); ++y) {
            for (long x = std::max(0L, std::min(ax, bx)); x <= std::min<long>(width - 1, std::max(ax, bx)); ++x) {
                const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
                count += test(Rgb{pixels[i], pixels[i + 1], pixels[i + 2]}) ? 1 : 0;
            }
        }
        return count;
    }

    Rgb AtPoint(const Math::Vector3& point)
    {
        const Math::Vector4 clip = camera.GetViewProjectionMatrix() * Math::Vector4(point, 1.0f);
        const float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width);
        const float y = (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(height);
        EXPECT_TRUE(x >= 0.0f && y >= 0.0f && x < static_cast<float>(width) && y < static_cast<float>(height));
        const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

INSTANTIATE_TEST_SUITE_P(TexturePaths, SkinningPixelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Bindless" : "DescriptorSets";
                         });

TEST_P(SkinningPixelTest, BentBarCoversTheBentRegionNotTheStraightOne)
{
    AddFigure({0.0f, 0.0f, 0.0f}, kQuarterTurn);
    DrawAndCapture();
    // The upper half turns about the joint at (0, 1, 0) towards -x.
    EXPECT_TRUE(IsRed(AtPoint({-0.6f, 1.0f, 0.0f}))) << AtPoint({-0.6f, 1.0f, 0.0f});
    EXPECT_TRUE(IsRed(AtPoint({0.0f, 0.5f, 0.0f}))) << "the lower half stays" << AtPoint({0.0f, 0.5f, 0.0f});
    EXPECT_FALSE(IsRed(AtPoint({0.0f, 1.7f, 0.0f}))) << "the bind pose is gone" << AtPoint({0.0f, 1.7f, 0.0f});
}

TEST_P(SkinningPixelTest, TwoFiguresInOneFrameKeepTheirOwnPoses)
{
    AddFigure({-2.0f, 0.0f, 0.0f}, kQuarterTurn);
    AddFigure({2.0f, 0.0f, 0.0f}, -kQuarterTurn);
    AddFigure({0.0f, 0.0f, 0.0f}, 0.0f);
    DrawAndCapture();
    EXPECT_TRUE(IsRed(AtPoint({-2.6f, 1.0f, 0.0f}))) << AtPoint({-2.6f, 1.0f, 0.0f});
    EXPECT_FALSE(IsRed(AtPoint({-1.4f, 1.0f, 0.0f}))) << AtPoint({-1.4f, 1.0f, 0.0f});
    EXPECT_FALSE(IsRed(AtPoint({-2.0f, 1.7f, 0.0f}))) << AtPoint({-2.0f, 1.7f, 0.0f});
    EXPECT_TRUE(IsRed(AtPoint({2.6f, 1.0f, 0.0f}))) << AtPoint({2.6f, 1.0f, 0.0f});
    EXPECT_FALSE(IsRed(AtPoint({1.4f, 1.0f, 0.0f}))) << AtPoint({1.4f, 1.0f, 0.0f});
    EXPECT_FALSE(IsRed(AtPoint({2.0f, 1.7f, 0.0f}))) << AtPoint({2.0f, 1.7f, 0.0f});
    // A clip that keeps the bar straight: its upper half stands.
    EXPECT_TRUE(IsRed(AtPoint({0.0f, 1.7f, 0.0f}))) << AtPoint({0.0f, 1.7f, 0.0f});
}

TEST_P(SkinningPixelTest, MovedFigureLinesUpInViewOutlineAndRenderTarget)
{
    const Math::Vector3 at{-1.5f, -0.5f, 0.0f};
    const Entity figure = AddFigure(at, kQuarterTurn);
    auto* material = world->GetComponent<ECS::MaterialComponent>(figure);
    material->outlineColor = {1.0f, 0.0f, 1.0f};
    material->outlineWidth = 0.3f;
    recorder->settings.geometryOutlinesEnabled = true;
    DrawAndCapture();
    const Math::Vector3 bent = at + Math::Vector3{-0.6f, 1.0f, 0.0f};
    EXPECT_TRUE(IsRed(AtPoint(bent))) << AtPoint(bent);
    // Beyond the bent tip (x = -1) the outline's pushed-out faces show; above the bind-pose top (y = 2)
    // nothing does.
    const Math::Vector3 pastTip = at + Math::Vector3{-1.25f, 1.0f, 0.0f};
    EXPECT_TRUE(IsMagenta(AtPoint(pastTip))) << AtPoint(pastTip);
    const Math::Vector3 overBindTop = at + Math::Vector3{0.0f, 2.15f, 0.0f};
    EXPECT_FALSE(IsMagenta(AtPoint(overBindTop))) << AtPoint(overBindTop);
    recorder->settings.geometryOutlinesEnabled = false;

    Testing::OffscreenView offscreen;
    ASSERT_TRUE(offscreen.Create(renderer.get(), system, kTargetSize));
    offscreen.camera.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    offscreen.camera.SetLookAt({0.0f, 1.0f, 7.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(DrawInto({&offscreen}));
    ASSERT_TRUE(offscreen.Read());
    const auto targetAt = [&](const Math::Vector3& point) { return offscreen.AtPoint(point); };
    EXPECT_TRUE(IsRed(targetAt(bent))) << targetAt(bent);
    const Math::Vector3 bindTop = at + Math::Vector3{0.0f, 1.7f, 0.0f};
    EXPECT_FALSE(IsRed(targetAt(bindTop))) << targetAt(bindTop);
    offscreen.Destroy();
}

TEST_P(SkinningPixelTest, WireframeOverlayTracesThePoseNotTheBindPose)
{
    if (system->FindPass<ECS::WireframeOverlayPass>()->GetPipeline() == nullptr) {
        GTEST_SKIP() << "the device has no line polygons";
    }
    const Entity figure = AddFigure({0.0f, 0.0f, 0.0f}, kQuarterTurn);
    ECS::MeshRendererComponent meshRenderer;
    meshRenderer.wireframe = true;
    world->AddComponent(figure, meshRenderer);
    DrawAndCapture();
    // The bent half spans x -1 .. 0 at heights 0.75 .. 1.25; the bind pose stood at x -0.25 .. 0.25 up to 2.
    const size_t bent = CountBetween({-1.1f, 0.65f, 0.0f}, {-0.45f, 1.35f, 0.0f}, IsGreen);
    const size_t bindTop = CountBetween({-0.35f, 1.4f, 0.0f}, {0.35f, 2.1f, 0.0f}, IsGreen);
    EXPECT_GT(bent, 20u) << "the overlay's edges around the bent half";
    EXPECT_EQ(bindTop, 0u) << "no edges where the bind pose stood";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_P(SkinningPixelTest, ShadowOfASkinnedMeshFollowsItsPose)
{
    // Seen from straight above into a target: a sun whose light travels along (1, -1, 0) throws a point
    // (x, y, z) onto the ground at (x + y, 0, z). The bar's upper half turns a quarter about +x, so it lies
    // at z 0 .. 1 from height 0.75 to 1.25: its shadow falls around (1.2, 0, 0.7); the bind pose's upper half
    // (up to y = 2 at z = 0) would shade (1.9, 0, 0) instead.
    AddMesh(Testing::Box(6.0f, 0.05f, 6.0f), {0.0f, -0.05f, 0.0f});
    AddFigure({0.0f, 0.0f, 0.0f}, kQuarterTurn, {1.0f, 0.0f, 0.0f});
    AddLight(0, {0.0f, 5.0f, 0.0f},
             Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.7853982f) *
                 Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707963f));
    Testing::OffscreenView offscreen;
    ASSERT_TRUE(offscreen.Create(renderer.get(), system, kTargetSize));
    offscreen.camera.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    offscreen.camera.SetLookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    // The first frame advances the clip to its end; the second draws the held pose into its shadow.
    for (int frame = 0; frame < 2; ++frame) {
        Animation::UpdateAnimators(*world, frame == 0 ? 2.0f : 0.0f);
        ASSERT_TRUE(DrawInto({&offscreen}, [&] { system->RenderShadowPassForCamera(&offscreen.camera); }));
    }
    ASSERT_TRUE(offscreen.Read());
    const auto brightness = [&](const Math::Vector3& point) { return offscreen.AtPoint(point).Sum(); };
    const int open = brightness({-2.0f, 0.0f, -2.0f});
    const int underBentHalf = brightness({1.2f, 0.0f, 0.7f});
    const int underBindPose = brightness({1.9f, 0.0f, 0.0f});
    EXPECT_LT(underBentHalf * 3, open * 2) << "bent " << underBentHalf << ", open " << open;
    EXPECT_NEAR(underBindPose, open, 12) << "the bind pose casts no shadow";
    offscreen.Destroy();
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
