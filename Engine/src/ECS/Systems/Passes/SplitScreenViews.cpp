/*
 * Turns the stored viewport rectangles into render contexts and hands them one by one to a
 * callback that draws the view. Record pairs views with gathered cameras by position, builds a
 * camera for the rectangle's aspect ratio, and gives a copy of the main frame's context its own
 * camera, off-screen sets, viewport and scissor. The views share one command buffer, so they are
 * recorded in list order and a later one draws over an earlier one where they overlap.
 */
#include "ECS/Systems/Passes/SplitScreenViews.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneGather.h"
#include "Math/Quaternion.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanAttachments.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {

/// The whole pixels a viewport covers, kept inside the swapchain.
VkRect2D ScissorFor(float left, float top, float width, float height, float swapWidth, float swapHeight)
{
    // Rounding goes outwards so partly covered pixels count: left 100.5 and width 200 give x0 100,
    // x1 301 and an extent of 201. With x0 and y0 as the lower bounds of x1 and y1, the unsigned
    // extents cannot wrap; a rectangle wholly right of the swapchain gets extent 0.
    const float x0 = std::clamp(std::floor(left), 0.0f, swapWidth);
    const float y0 = std::clamp(std::floor(top), 0.0f, swapHeight);
    const float x1 = std::clamp(std::ceil(left + width), x0, swapWidth);
    const float y1 = std::clamp(std::ceil(top + height), y0, swapHeight);
    return {{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
            {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)}};
}

} // namespace

void SplitScreenViews::Record(const RenderFrameContext& frame, std::span<const GatheredViewCamera> cameras,
                              const std::function<void(const RenderFrameContext&)>& recordView) const
{
    if (frame.scene == nullptr || frame.scene->renderer == nullptr) {
        return;
    }
    const float swapWidth = static_cast<float>(frame.scene->renderer->GetSwapchainWidth());
    const float swapHeight = static_cast<float>(frame.scene->renderer->GetSwapchainHeight());
    const size_t views = std::min({m_Views.size(), cameras.size(), static_cast<size_t>(kMaxViews)});
    for (size_t v = 0; v < views; ++v) {
        const ViewportRecord& record = m_Views[v];
        // A skipped view still uses up its index, so later views keep their own cameras and set
        // slots.
        if (!cameras[v].found) {
            continue;
        }
        const CameraComponent& cameraComponent = cameras[v].camera;
        const float w = swapWidth * record.width;
        const float h = swapHeight * record.height;
        if (!(w > 0.0f) || !(h > 0.0f)) {
            continue; // Vulkan refuses empty viewports
        }
        const float aspect = h != 0.0f ? w / h : 1.0f;
        Renderer::RenderCamera camera;
        if (cameraComponent.projectionType != 0) {
            // The size is half the visible height: size 5 in a 960 by 1080 rectangle spans 10
            // units vertically and about 8.9 horizontally.
            const float size = cameraComponent.orthoSize;
            camera.SetOrthographic(-size * aspect, size * aspect, -size, size, cameraComponent.nearPlane,
                                   cameraComponent.farPlane);
        } else {
            camera.SetPerspective(cameraComponent.fieldOfView, aspect, cameraComponent.nearPlane,
                                  cameraComponent.farPlane);
        }
        const Math::Quaternion& rotation = cameras[v].rotation;
        const Math::Vector3& position = cameras[v].position;
        const Math::Vector3 forward = rotation.Rotate(Math::Vector3{0.0f, 0.0f, -1.0f});
        const Math::Vector3 up = rotation.Rotate(Math::Vector3{0.0f, 1.0f, 0.0f});
        camera.SetLookAt(position, position + forward, up);

        RenderFrameContext view = frame;
        // This points at a local of the loop body, so recordView must not keep the context after
        // it returns.
        view.camera = &camera;
        view.offscreen = true;
        // Frames in flight must not share sets, so each frame slot owns a block of kMaxViews
        // entries: view 2 in frame slot 1 uses 2 + 1 * 4 = 6.
        view.setIndex = static_cast<uint32_t>(v) + frame.frameIndex * kMaxViews;
        view.descriptorSets = frame.scene->offscreenSets;
        view.uniformBuffers = frame.scene->offscreenUniforms;
        view.lightingBuffers = frame.scene->offscreenLighting;
        view.shadowDataBuffers = frame.scene->offscreenShadowData;
        const float left = swapWidth * record.x;
        const float top = swapHeight * record.y;
        view.viewport = {left, top, w, h, 0.0f, 1.0f};
        view.scissor = ScissorFor(left, top, w, h, swapWidth, swapHeight);
        // Each view starts from a clear depth over its rectangle: where views overlap, the later one neither tests
        // its meshes against the earlier one's nor leaves the earlier one's meshes in front of its own sky.
        if (view.commandBuffer != VK_NULL_HANDLE && view.scissor.extent.width > 0 && view.scissor.extent.height > 0) {
            Renderer::ClearDepthArea(view.commandBuffer, view.scissor);
        }
        recordView(view);
    }
}

} // namespace Orvek::ECS
