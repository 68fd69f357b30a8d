/*
 * Turns the mouse into a grab on a part, moves the stems with the wind and writes the score texts,
 * and sets the order of the whole flower step. The cursor becomes a world ray, the ray picks the
 * nearest part within reach, and the picked part's depth defines the plane on which later cursor
 * positions become its grab target. That target is the only thing the drag hands on: the tether
 * steps read it and do the moving. The grabbed entity and its depth therefore outlive a single
 * update and must be dropped when the World changes. The score comes last because it reads the
 * counts that the breaks of the same update have raised.
 */
#include "Simulation/FlowerSystem.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Math/Finite.h"
#include "Math/MathConstants.h"
#include "Math/Matrix4.h"
#include "Physics/Box2DBackend.h"
#include "Platform/Input.h"
#include "Renderer/RenderCamera.h"
#include "Simulation/WindSystem.h"

namespace Orvek::ECS {

using Math::Vector3;

namespace {

constexpr int kLeftButton = 0;

/// The picking camera of one update: the ray under a cursor point and the camera's frame.
struct PickingView {
    Renderer::RenderCamera camera;
    Vector3 position;
    Vector3 forward;
};

/// The camera entity's view with the render size's aspect; false without its camera or transform.
bool BuildPickingView(World& world, Entity cameraEntity, uint32_t width, uint32_t height, PickingView& view)
{
    const auto* camera = world.GetComponent<CameraComponent>(cameraEntity);
    const auto* transform = world.GetComponent<TransformComponent>(cameraEntity);
    if (camera == nullptr || transform == nullptr) {
        return false;
    }
    // The aspect is that of the camera's share of the picture: 640 by 360 with a full 1 by 1
    // viewport gives 1.78, and half the viewport width gives 0.89. A zero height falls back to 1
    // instead of dividing by zero.
    const float denominator = static_cast<float>(height) * camera->viewportHeight;
    const float aspect = denominator > 0.0f ? static_cast<float>(width) * camera->viewportWidth / denominator : 1.0f;
    if (camera->projectionType == 0) {
        view.camera.SetPerspective(camera->fieldOfView, aspect, camera->nearPlane, camera->farPlane);
    } else {
        // orthoSize is half the visible height, so a size of 5 at aspect 1.6 spans -8 to 8 across
        // and -5 to 5 up.
        view.camera.SetOrthographic(-camera->orthoSize * aspect, camera->orthoSize * aspect, -camera->orthoSize,
                                    camera->orthoSize, camera->nearPlane, camera->farPlane);
    }
    view.position = transform->position;
    view.forward = transform->rotation.Rotate({0.0f, 0.0f, -1.0f});
    const Vector3 up = transform->rotation.Rotate({0.0f, 1.0f, 0.0f});
    view.camera.SetPosition(view.position);
    view.camera.SetLookAt(view.position, view.position + view.forward, up);
    return true;
}

/// Distance along the ray to the sphere's near side (its far side when the ray starts inside), or a negative
/// value for a miss. A ray without direction (a singular projection) hits nothing.
float RaySphere(const Physics::Ray& ray, const Vector3& centre, float radius)
{
    // Solves |origin + t * direction - centre| = radius as a quadratic in t. The direction need
    // not have unit length; t then counts in multiples of it. From the origin along (0, 0, -1) to
    // a sphere of radius 1 at (0, 0, -5): b = -10, k = 24, the discriminant is 4 and the near hit
    // is (10 - 2) / 2 = 4.
    const float a = ray.direction.Dot(ray.direction);
    // The negated comparisons also turn NaN away, here and at the discriminant.
    if (!(a > 0.0f) || !(radius > 0.0f)) {
        return -1.0f;
    }
    const Vector3 toOrigin = ray.origin - centre;
    const float b = 2.0f * toOrigin.Dot(ray.direction);
    const float k = toOrigin.Dot(toOrigin) - radius * radius;
    const float discriminant = b * b - 4.0f * a * k;
    if (!(discriminant >= 0.0f)) {
        return -1.0f;
    }
    const float root = std::sqrt(discriminant);
    const float nearT = (-b - root) / (2.0f * a);
    // For a sphere wholly behind the ray both roots are negative, so the far root still reads as a
    // miss to the caller.
    return nearT >= 0.0f ? nearT : (root - b) / (2.0f * a);
}

} // namespace

void FlowerSystem::SetViewport(float left, float top, float right, float bottom)
{
    m_Viewport[0] = left;
    m_Viewport[1] = top;
    m_Viewport[2] = right;
    m_Viewport[3] = bottom;
}

void FlowerSystem::SetScreenSize(uint32_t width, uint32_t height)
{
    m_RenderWidth = width;
    m_RenderHeight = height;
}

// With no camera entity ProcessGrabInput returns at once, so picking rests until a camera is set.
// The World pointer, wind source, viewport and enabled flag stay as they are.
void FlowerSystem::OnWorldReplaced()
{
    m_GrabbedEntity = kNullEntity;
    m_CameraEntity = kNullEntity;
    m_GrabDepth = 0.0f;
    m_Particles.clear();
    m_BreakEvents.clear();
    m_ImpactEvents.clear();
    m_TethersSetUp = false;
}

void FlowerSystem::Update(float dt)
{
    // Returning here leaves the events and break flags of the last completed update in place,
    // because the steps that clear them do not run.
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    // One hold for the whole step: every lookup inside it only counts a level.
    std::lock_guard lock(m_World->GetMutex());
    // A break is reported for one whole frame: from its update until the next one starts.
    if (auto* tethers = m_World->FindPool<TetherComponent>()) {
        for (TetherComponent& tether : tethers->GetComponents()) {
            tether.breakReported = false;
        }
    }
    // Input goes first so that the tether and freed-part steps below move towards this update's
    // grab target, not the previous one.
    ProcessGrabInput();
    // Stems move before the set-up, so rest lengths are measured against the anchors' positions
    // after this sway.
    SwayStems(dt);
    SetupTethers();
    IntegrateTethers(dt);
    UpdateJellyMeshes(dt);
    // Breaks are decided before the freed parts move, so a part that breaks now already falls in
    // this update and can land in it too.
    UpdateJointTracking();
    UpdateDetachedParts(dt);
    UpdateParticles(dt);
    // Landings need the positions after the fall. Their particles are added after UpdateParticles
    // and first pass through it in the next update, unlike those of a break.
    HandleGroundImpacts();
    UpdateScoreDisplay();
}

void FlowerSystem::ProcessGrabInput()
{
    const float left = m_Viewport[0];
    const float top = m_Viewport[1];
    const float right = m_Viewport[2];
    const float bottom = m_Viewport[3];
    // The negated tests skip an empty, reversed or NaN rectangle, which would otherwise be divided
    // by below.
    if (!(right - left > 0.0f) || !(bottom - top > 0.0f) || m_CameraEntity == kNullEntity) {
        return;
    }
    PickingView view;
    if (!BuildPickingView(*m_World, m_CameraEntity, m_RenderWidth, m_RenderHeight, view)) {
        return;
    }
    const Math::Vector2 cursor = Input::GetMousePosition();
    const float width = static_cast<float>(m_RenderWidth);
    const float height = static_cast<float>(m_RenderHeight);
    // The cursor is rescaled from window coordinates to render pixels: with left 100, right 900
    // and a render width of 640, a cursor at x = 500 becomes 320.
    const Physics::Ray ray =
        Physics::Box2DBackend::ScreenToWorldRay(&view.camera, (cursor.x - left) / (right - left) * width,
                                                (cursor.y - top) / (bottom - top) * height, width, height);
    // The inverse of a singular projection is the identity, whose ray points anywhere: such a camera picks and
    // drags nothing.
    const float determinant = view.camera.GetViewProjectionMatrix().Determinant();
    const bool usableRay = std::fabs(determinant) >= Math::kDeterminantEpsilon && Math::IsFinite(ray.origin) &&
                           Math::IsFinite(ray.direction);

    // Only the pick asks for the cursor to be inside; a drag already under way goes on beyond the
    // picture's edge.
    const bool inside = cursor.x >= left && cursor.x <= right && cursor.y >= top && cursor.y <= bottom;
    if (usableRay && inside && Input::IsMouseButtonPressed(kLeftButton)) {
        float best = std::numeric_limits<float>::max();
        Entity winner = kNullEntity;
        for (const Entity entity : m_World->GetEntitiesWith<GrabbableComponent>()) {
            const auto* grabbable = m_World->GetComponent<GrabbableComponent>(entity);
            const auto* transform = m_World->GetComponent<TransformComponent>(entity);
            if (transform == nullptr) {
                continue;
            }
            const float t = RaySphere(ray, transform->position, grabbable->grabRadius);
            // Strictly smaller: on equal distances the earlier entity stays.
            if (t >= 0.0f && t < best) {
                best = t;
                winner = entity;
            }
        }
        if (winner != kNullEntity) {
            auto* grabbable = m_World->GetComponent<GrabbableComponent>(winner);
            const Vector3 position = m_World->GetComponent<TransformComponent>(winner)->position;
            grabbable->isGrabbed = true;
            grabbable->grabStartPosition = position;
            // Starting the target at the part's own position means that a drag step without a
            // usable plane hit does not pull it anywhere.
            grabbable->grabTarget = position;
            m_GrabbedEntity = winner;
            // Depth is measured along the view direction, not along the ray: a part at (3, 0, -4)
            // seen from the origin along -Z has depth 4, not 5. The floor of 0.1 keeps the drag
            // plane in front of the camera.
            const float depth = (position - view.position).Dot(view.forward);
            m_GrabDepth = depth < 0.1f ? 0.1f : depth;
        }
    }

    // Not only on the release edge: a release while no update ran (a menu was open) must still drop the part.
    const bool held = Input::IsMouseButtonDown(kLeftButton);
    if (m_GrabbedEntity != kNullEntity && !held) {
        if (auto* grabbable = m_World->GetComponent<GrabbableComponent>(m_GrabbedEntity)) {
            if (grabbable->detached) {
                if (auto* tether = m_World->GetComponent<TetherComponent>(m_GrabbedEntity)) {
                    // While held, a freed part is placed directly and still stores its break kick.
                    // Clearing it lets the part fall from rest when let go.
                    tether->endVelocity = {};
                }
            }
            grabbable->isGrabbed = false;
        }
        m_GrabbedEntity = kNullEntity;
    }

    if (m_GrabbedEntity != kNullEntity && held && usableRay) {
        if (auto* grabbable = m_World->GetComponent<GrabbableComponent>(m_GrabbedEntity)) {
            // Intersects the ray with the plane through the grab depth that faces the camera. At
            // depth 4, a ray from the origin along (0.6, 0, -0.8) has w = 0.8, so t = 5 and the
            // target is (3, 0, -4). A ray nearly parallel to the plane, or a hit behind its
            // origin, keeps the last target.
            const float w = ray.direction.Dot(view.forward);
            if (std::fabs(w) > 1e-6f) {
                const Vector3 planePoint = view.position + view.forward * m_GrabDepth;
                const float t = (planePoint - ray.origin).Dot(view.forward) / w;
                if (t > 0.0f) {
                    grabbable->grabTarget = ray.origin + ray.direction * t;
                }
            }
        }
    }
}

void FlowerSystem::SwayStems(float dt)
{
    if (m_Wind == nullptr) {
        return;
    }
    const Math::Vector4 wind = m_Wind->GetWind();
    const float speed = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    // Below this speed the wind has no horizontal direction to divide out; wind that blows only
    // vertically ends here too.
    if (speed <= 1e-6f) {
        return;
    }
    for (const Entity entity : m_World->GetEntitiesWith<FlowerStemComponent>()) {
        auto* transform = m_World->GetComponent<TransformComponent>(entity);
        if (transform == nullptr) {
            continue;
        }
        const auto* stem = m_World->GetComponent<FlowerStemComponent>(entity);
        Vector3& position = transform->position;
        // The phase depends on the stem's place and on wind.w, so stems standing apart do not move
        // in step. The result is a speed along the wind: for wind x = 3, z = 4, amplitude 0.1 and
        // a sine of 1 it is 0.5, which over 0.02 seconds moves the stem by 0.006 in x and 0.008 in
        // z.
        const float push =
            std::sin(0.7f * position.x + 0.4f * position.z + 1.5f * wind.w) * stem->stemSwayAmplitude * speed;
        const float x = position.x;
        const float z = position.z;
        position.x = x + push * (wind.x / speed) * dt;
        position.z = z + push * (wind.z / speed) * dt;
    }
}

void FlowerSystem::UpdateScoreDisplay()
{
    int32_t plucked = 0;
    int32_t healthy = 0;
    int32_t withered = 0;
    float score = 0.0f;
    bool evaluated = false;
    for (const Entity entity : m_World->GetEntitiesWith<FlowerStemComponent>()) {
        const auto* stem = m_World->GetComponent<FlowerStemComponent>(entity);
        plucked += stem->pluckedCount;
        healthy += stem->healthyCount;
        withered += stem->witheredCount;
        // One stem with a score is enough to switch the text to the scored form; stems without one
        // still add to the counts.
        if (stem->hasScore) {
            score += stem->score;
            evaluated = true;
        }
    }
    const int32_t tethers = static_cast<int32_t>(m_World->GetEntitiesWith<TetherComponent>().size());
    char text[256];
    // The tether count already holds the broken ones.
    if (evaluated) {
        std::snprintf(text, sizeof(text), "Score: %.0f | Healthy: %d | Withered: %d | Plucked: %d",
                      static_cast<double>(score), healthy, withered, plucked);
    } else {
        // Until then a provisional score is shown: 4 healthy and 2 withered parts give 40 - 10 =
        // 30. Parts tagged neither way count as plucked but do not change it.
        std::snprintf(text, sizeof(text), "Plucked: %d/%d | Score: %d", plucked, tethers, 10 * healthy - 5 * withered);
    }
    for (const Entity entity : m_World->GetEntitiesWith<TagComponent>()) {
        if (!m_World->GetComponent<TagComponent>(entity)->HasTag("score_display")) {
            continue;
        }
        if (auto* display = m_World->GetComponent<TextComponent>(entity)) {
            display->text = text;
            display->dirty = true;
        }
    }
}

} // namespace Orvek::ECS
