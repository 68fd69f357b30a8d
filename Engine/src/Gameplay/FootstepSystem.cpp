/*
 * Times the footsteps of moving characters and starts a matching sound. Update takes speed and
 * sprinting from the character controllers, runs a timer in each FootstepComponent and, when an
 * interval has passed, picks a clip by surface, draws a pitch and fills in the entity's audio
 * source. The step callback, if set, then receives the same values and returns the handle kept in
 * the source. Entities share one random state, so the order in which they step decides their
 * pitches.
 */
#include "Gameplay/FootstepSystem.h"

#include <cmath>
#include <vector>

#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"

namespace Orvek::Gameplay {

using namespace ECS;

namespace {

float Speed(const Math::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

const std::string& StepSound(const FootstepComponent& footsteps, bool running)
{
    for (const FootstepSurfaceSound& surface : footsteps.surfaceSounds) {
        if (surface.surfaceTag == footsteps.currentSurface) {
            const std::string& sound = running ? surface.runSound : surface.walkSound;
            // A surface entry without a clip for this gait falls through to the default sound.
            if (!sound.empty()) {
                return sound;
            }
            break;
        }
    }
    return running ? footsteps.defaultRunSound : footsteps.defaultWalkSound;
}

} // namespace

// Xorshift needs a non-zero state: zero would stay zero for good, while a non-zero state never
// becomes zero.
float FootstepSystem::NextRandom()
{
    uint32_t x = m_RandomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_RandomState = x;
    return static_cast<float>(x & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
}

void FootstepSystem::Update(World* world, float dt)
{
    if (!m_Enabled || world == nullptr) {
        return;
    }
    const std::vector<Entity> entities = world->GetEntitiesWith<FootstepComponent>();
    for (const Entity e : entities) {
        auto* footsteps = world->GetComponent<FootstepComponent>(e);
        if (footsteps == nullptr) {
            continue;
        }
        bool moving = false;
        bool running = false;
        if (const auto* fps = world->GetComponent<FirstPersonController>(e)) {
            moving = Speed(fps->velocity) > 0.5f;
            running = fps->isSprinting;
        }
        // The third-person controller is consulted only if the first-person one is absent or
        // standing still.
        if (!moving) {
            if (const auto* tps = world->GetComponent<ThirdPersonController>(e)) {
                moving = Speed(tps->velocity) > 0.5f;
                running = tps->isSprinting;
            }
        }
        footsteps->isMoving = moving;
        footsteps->isRunning = running;
        if (!moving) {
            // Restarting the timer means the first step sounds a full interval after movement
            // begins.
            footsteps->stepTimer = 0.0f;
            continue;
        }
        const float interval = running ? footsteps->runStepInterval : footsteps->walkStepInterval;
        footsteps->stepTimer += dt;
        if (footsteps->stepTimer < interval) {
            continue;
        }
        // Subtracting keeps the remainder, so the rhythm does not drift: 0.52 with an interval of
        // 0.5 leaves 0.02.
        footsteps->stepTimer -= interval;
        const std::string& sound = StepSound(*footsteps, running);
        auto* source = world->GetComponent<AudioSourceComponent>(e);
        if (sound.empty() || source == nullptr) {
            continue;
        }
        // Maps the draw to a spread around 1: a draw of 0.75 with a variance of 0.1 gives 1.05.
        const float pitch = 1.0f + (2.0f * NextRandom() - 1.0f) * footsteps->pitchVariance;
        source->clipPath = sound;
        source->volume = footsteps->volume;
        source->pitch = pitch;
        source->isPlaying = true;
        if (m_OnStep) {
            const auto* transform = world->GetComponent<TransformComponent>(e);
            source->soundHandle =
                m_OnStep(sound, transform != nullptr ? transform->position : Math::Vector3(), footsteps->volume, pitch);
        }
    }
}

} // namespace Orvek::Gameplay
