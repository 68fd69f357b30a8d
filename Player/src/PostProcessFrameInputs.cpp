/*
 * Finds the sun's direction and screen position and copies a frame's inputs into a settings block.
 * PostProcessService feeds FindSunDirection's result to SunScreenPosition, then calls WriteTo
 * after each copy of the settings, which would otherwise overwrite these fields.
 */
#include "PostProcessFrameInputs.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Math/Matrix4.h"

Orvek::Math::Vector4 SunScreenPosition(const Orvek::Math::Matrix4& viewProjection,
                                       const Orvek::Math::Vector3& cameraPosition,
                                       const Orvek::Math::Vector3& sunDirection)
{
    // The direction is the way the light travels, so subtracting it leads to the sun: (0, -1, 0)
    // from the origin gives (0, 500, 0).
    const Orvek::Math::Vector4 point{cameraPosition.x - 500.0f * sunDirection.x,
                                     cameraPosition.y - 500.0f * sunDirection.y,
                                     cameraPosition.z - 500.0f * sunDirection.z, 1.0f};
    const Orvek::Math::Vector4 clip = viewProjection * point;
    // Also false for a NaN w: a broken matrix never puts the sun on screen.
    if (!(clip.w > 0.001f)) {
        return {0.5f, 0.5f, 0.0f, 0.0f};
    }
    // Maps -1..1 to 0..1: x = 2 with w = 4 gives 0.75. Beside the view, x = 8 gives 1.5, still
    // with visibility 1.
    return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, 0.0f, 1.0f};
}

Orvek::Math::Vector3 FindSunDirection(Orvek::ECS::World& world)
{
    for (const Orvek::ECS::Entity entity : world.GetEntitiesWith<Orvek::ECS::LightComponent>()) {
        const auto* light = world.GetComponent<Orvek::ECS::LightComponent>(entity);
        if (light == nullptr || TypeOf(*light) != Orvek::ECS::LightType::Directional) {
            continue;
        }
        const auto* transform = world.GetComponent<Orvek::ECS::TransformComponent>(entity);
        // The first directional light ends the search, even without a transform.
        return transform != nullptr ? transform->rotation.Rotate({0.0f, 0.0f, -1.0f})
                                    : Orvek::Math::Vector3{0.0f, -1.0f, 0.0f};
    }
    return {0.0f, -1.0f, 0.0f};
}

void PostProcessFrameInputs::WriteTo(Orvek::ECS::PostProcessSettings& block) const
{
    block.time = time;
    block.cameraNearPlane = nearPlane;
    block.cameraFarPlane = farPlane;
    block.invViewProj0 = invViewProj[0];
    block.invViewProj1 = invViewProj[1];
    block.invViewProj2 = invViewProj[2];
    block.invViewProj3 = invViewProj[3];
    block.lightDirWorld = sunDirection;
    block.lightScreenPos = sunScreen;
}
