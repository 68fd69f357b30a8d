#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Build/ContentSource.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/Systems/ShaderFolder.h"
#include "ECS/World.h"
#include "Math/Quaternion.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/RenderTarget.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Support/PixelColour.h"
#include "Support/TempFolder.h"

namespace Orvek::Testing {

using ECS::Entity;

// An axis-aligned box of the given half size, with outward normals.
inline ECS::MeshComponent Box(float hx, float hy, float hz)
{
    ECS::MeshComponent mesh;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        const Math::Vector3 normal{n[face][0], n[face][1], n[face][2]};
        const Math::Vector3 u = std::fabs(normal.y) > 0.5f ? Math::Vector3{1, 0, 0} : Math::Vector3{0, 1, 0};
        const Math::Vector3 v{normal.y * u.z - normal.z * u.y, normal.z * u.x - normal.x * u.z,
                              normal.x * u.y - normal.y * u.x};
        const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
        for (int corner = 0; corner < 4; ++corner) {
            const float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
            const float sv = corner >= 2 ? 1.0f : -1.0f;
            ECS::Vertex vertex;
            vertex.position = {(normal.x + su * u.x + sv * v.x) * hx, (normal.y + su * u.y + sv * v.y) * hy,
                               (normal.z + su * u.z + sv * v.z) * hz};
            vertex.normal = normal;
            mesh.vertices.push_back(vertex);
        }
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
    }
    return mesh;
}

/// A square render target the scene is drawn into from a camera of its own, with its last read-back.
struct OffscreenView {
    /// Makes the target and hands its render pass to system as the off-screen pass (a null system keeps the
    /// pass it has, for a second target of the same format).
    bool Create(Renderer::VulkanRenderer* renderer, ECS::RenderSystem* system, uint32_t targetSize)
    {
        size = targetSize;
        if (!target.Create(renderer, size, size)) {
            return false;
        }
        if (system != nullptr) {
            system->SetOffscreenRenderPass(target.GetRenderPass());
        }
        return true;
    }

    void Destroy() { target.Destroy(); }

    /// Records the scene from camera into the target, as view viewIndex of the frame.
    void Record(ECS::RenderSystem* system, VkCommandBuffer commandBuffer)
    {
        target.Begin(commandBuffer);
        system->RenderToTarget(&target, &camera, viewIndex);
        target.End(commandBuffer);
    }

    /// Reads the target back (after the frame that drew it has finished); false, with a failure, when the
    /// read-back is not the whole target.
    bool Read()
    {
        pixels = target.CaptureToPixels();
        EXPECT_EQ(pixels.size(), static_cast<size_t>(size) * size * 4) << "the target cannot be read back";
        return pixels.size() == static_cast<size_t>(size) * size * 4;
    }

    /// Black outside the read-back.
    Rgb At(size_t x, size_t y) const
    {
        const size_t i = (y * size + x) * 4;
        if (x >= size || i + 2 >= pixels.size()) {
            return {};
        }
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    /// The pixel a world point lands on through camera; a failure when it lands outside the target.
    Rgb AtPoint(const Math::Vector3& point)
    {
        const Math::Vector4 clip = camera.GetViewProjectionMatrix() * Math::Vector4(point, 1.0f);
        const float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(size);
        const float y = (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(size);
        if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(size) && y < static_cast<float>(size))) {
            ADD_FAILURE() << "the point lands outside the target";
            return {};
        }
        return At(static_cast<size_t>(x), static_cast<size_t>(y));
    }

    Renderer::RenderTarget target;
    Renderer::RenderCamera camera;
    uint32_t viewIndex = 1;
    uint32_t size = 0;
    std::vector<uint8_t> pixels;
};

/// A World with an initialised render system on the test window's renderer, reading its texture and font
/// files from a game folder of its own (gameFiles, by content paths).
class RenderSystemTestBase : public RendererTest {
protected:
    void SetUp() override
    {
        folder = std::make_unique<ShaderFolderScope>();
        RendererTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (!UseBindless()) {
            renderer->context->supportsDescriptorIndexing = false; // as on a device without descriptor indexing
        }
        world = std::make_unique<ECS::World>();
        system = world->AddSystem<ECS::RenderSystem>(world.get(), renderer.get());
        system->SetContentReader(&content);
        // As the player runs it: every mesh drawn per entity (the GPU-driven tests clear it).
        system->SetSkipBatchingAndClusteredLights(true);
        BeforeInitialize();
        system->Initialize();
        ASSERT_TRUE(system->IsInitialized());
    }

    void TearDown() override
    {
        if (system != nullptr) {
            system->Shutdown();
        }
        world.reset();
        RendererTest::TearDown();
        folder.reset();
    }

    /// False runs the per-draw descriptor-set path instead of the bindless table.
    virtual bool UseBindless() const { return true; }
    virtual void BeforeInitialize() {}

    std::unique_ptr<ShaderFolderScope> folder;
    TempFolder gameFiles;
    Build::ContentSource content = Build::ContentSource::FromFolder(gameFiles.Path());
    std::unique_ptr<ECS::World> world;
    /// The system's settings with change made to them, applied as a whole.
    template <typename Change>
    void ChangeSettings(Change change)
    {
        ECS::RenderSystemSettings settings = system->GetSettings();
        change(settings);
        system->ApplySettings(settings);
    }

    ECS::RenderSystem* system = nullptr;
};

/// The render system with a camera and scene helpers; the start-up's default mesh is hidden.
class SceneRenderTest : public RenderSystemTestBase {
protected:
    void SetUp() override
    {
        RenderSystemTestBase::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        recorder = system->GetFrameRenderer();
        ASSERT_NE(recorder, nullptr);
        // The start-up's default mesh stays out of the counts below.
        if (auto* transform = world->GetComponent<ECS::TransformComponent>(system->GetDefaultMeshEntity())) {
            transform->visible = false;
        }
    }

    void BeforeInitialize() override
    {
        camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 500.0f);
        camera.SetLookAt({0.0f, 4.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->SetCamera(&camera);
    }

    void Frame()
    {
        ASSERT_TRUE(renderer->BeginFrameVulkan());
        world->Update(0.0f); // the render system records the main pass
        renderer->EndFrame();
    }

    Entity AddMesh(const ECS::MeshComponent& mesh, const Math::Vector3& position, bool material = true)
    {
        const Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world->AddComponent(entity, transform);
        world->AddComponent(entity, mesh);
        if (material) {
            world->AddComponent(entity, ECS::MaterialComponent{});
        }
        return entity;
    }

    /// An emitter holding one live, opaque particle at position (world space), as a started emitter would.
    Entity AddParticle(const Math::Vector3& position, float size)
    {
        const Entity entity = world->CreateEntity();
        world->AddComponent(entity, ECS::TransformComponent{});
        ECS::ParticleEmitterComponent emitter;
        emitter.initialized = true;
        emitter.particles.resize(1);
        emitter.particles[0].position = position;
        emitter.particles[0].size = size;
        emitter.particles[0].alpha = 1.0f;
        emitter.aliveCount = 1;
        world->AddComponent(entity, emitter);
        return entity;
    }

    Entity AddLight(int32_t type, const Math::Vector3& position, const Math::Quaternion& rotation = {})
    {
        const Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        transform.rotation = rotation;
        world->AddComponent(entity, transform);
        ECS::LightComponent light;
        light.type = type;
        world->AddComponent(entity, light);
        return entity;
    }

    /// One frame that draws the scene into each view's target before the main pass opens (so the frame
    /// state, pools, materials and draw list, is this frame's), then waits for it. beforeTargets runs first
    /// in the frame. False, with a failure, when no frame starts.
    bool DrawInto(std::initializer_list<OffscreenView*> views, const std::function<void()>& beforeTargets = {})
    {
        if (!renderer->BeginFrameVulkan()) {
            ADD_FAILURE() << "no frame";
            return false;
        }
        if (beforeTargets) {
            beforeTargets();
        }
        const VkCommandBuffer commandBuffer = renderer->GetCurrentCommandBuffer();
        for (OffscreenView* view : views) {
            view->Record(system, commandBuffer);
        }
        world->Update(0.0f);
        renderer->EndFrame();
        renderer->WaitIdle();
        return true;
    }

    Renderer::RenderCamera camera;
    ECS::SceneFrameRenderer* recorder = nullptr;
};

/// The scene drawn off screen into one square target of TargetSize() pixels, seen through view.
class OffscreenSceneTest : public SceneRenderTest {
protected:
    void SetUp() override
    {
        SceneRenderTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(offscreen.Create(renderer.get(), system, TargetSize()));
    }

    void TearDown() override
    {
        offscreen.Destroy();
        SceneRenderTest::TearDown();
    }

    virtual uint32_t TargetSize() const = 0;

    /// One frame that draws the scene into the target, then the read-back.
    bool RenderView(const std::function<void()>& beforeTarget = {})
    {
        return DrawInto({&offscreen}, beforeTarget) && offscreen.Read();
    }

    OffscreenView offscreen;
    Renderer::RenderCamera& view = offscreen.camera;
    const std::vector<uint8_t>& pixels = offscreen.pixels;
};

/// A scene drawn to the swapchain and read back, with the pixel a world point lands on.
class CapturedSceneTest : public SceneRenderTest {
protected:
    void DrawAndCapture()
    {
        ASSERT_TRUE(renderer->BeginFrameVulkan());
        world->Update(0.0f);
        renderer->RequestFrameCapture();
        renderer->EndFrame();
        pixels = renderer->TakeCapturedFrame(width, height);
        ASSERT_FALSE(pixels.empty()) << "the swapchain cannot be read back";
    }

    Rgb PixelAt(const Math::Vector3& point)
    {
        const Math::Vector4 clip = camera.GetViewProjectionMatrix() * Math::Vector4(point, 1.0f);
        const float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width);
        const float y = (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(height);
        if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(width) && y < static_cast<float>(height))) {
            ADD_FAILURE() << "the point lands outside the captured frame";
            return {};
        }
        const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

/// The z = 0 plane seen straight down -z through an orthographic camera 16 x 9 units wide.
class TopDownSceneTest : public CapturedSceneTest {
protected:
    void BeforeInitialize() override
    {
        camera.SetOrthographic(-8.0f, 8.0f, -4.5f, 4.5f, 0.1f, 100.0f);
        camera.SetLookAt({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->SetCamera(&camera);
    }

    Rgb At(float worldX, float worldY) { return PixelAt({worldX, worldY, 0.0f}); }
};

} // namespace Orvek::Testing
