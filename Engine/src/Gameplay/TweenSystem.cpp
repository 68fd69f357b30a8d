/*
 * Moves transform and material values between a start and an end over time. StartAutoPlayTweens
 * rewinds tweens and may take their start from the entity's present value; Update then advances
 * the clocks, turns elapsed time into progress and writes the result through ApplyTween. Finished
 * one-shot tweens queue their completion method, and the queue is run only after the walk over the
 * components, since script code may move or remove them.
 */
#include "Gameplay/TweenSystem.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/World.h"
#include "Gameplay/Easing.h"
#include "Gameplay/ScriptMethodCall.h"
#include "Math/Quaternion.h"
#include "Scripting/ScriptMathFunctions.h"

namespace Orvek::Gameplay {

namespace {

using ECS::TweenProperty;

// Also the smallest divisor Update can use, so a duration of 0 finishes on the first update past
// the delay instead of dividing by zero.
constexpr float kShortestDuration = 0.001f;

/// A duration the arithmetic can use: NaN, infinities and anything shorter take the shortest.
float RunLength(float duration)
{
    return std::isfinite(duration) && duration > kShortestDuration ? duration : kShortestDuration;
}

// A negative delay is kept and gives the tween a head start: with delay -0.5 and duration 1, an
// elapsed time of 0.1 is already at progress 0.6.
float Delay(float delay) { return std::isfinite(delay) ? delay : 0.0f; }

} // namespace

void ApplyTween(ECS::World& world, ECS::Entity entity, ECS::TweenEntry& tween, float progress)
{
    // Progress is reversed before easing, so the way back retraces the same curve. Progress 0.25
    // run backwards is eased as 0.75; if the easing left that unchanged, a tween from 0 to 10
    // would give 7.5.
    const float eased = Ease(tween.direction > 0 ? progress : 1.0f - progress, static_cast<uint8_t>(tween.easing));
    const Math::Vector3 value = tween.startValue + (tween.endValue - tween.startValue) * eased;
    // Stored before the target is looked up, so it is up to date even when the component is
    // missing.
    tween.currentValue = value;
    switch (tween.property) {
    case TweenProperty::Position:
    case TweenProperty::Rotation:
    case TweenProperty::Scale:
        if (auto* transform = world.GetComponent<ECS::TransformComponent>(entity)) {
            if (tween.property == TweenProperty::Position) {
                transform->position = value;
            } else if (tween.property == TweenProperty::Rotation) {
                // The blend is done on the Euler angles themselves, and only the result becomes a
                // quaternion.
                transform->rotation = Math::Quaternion::FromEuler(value);
            } else {
                transform->scale = value;
            }
            transform->matrixDirty = true;
        }
        break;
    case TweenProperty::Color:
    case TweenProperty::EmissiveColor:
    case TweenProperty::Opacity:
        if (auto* material = world.GetComponent<ECS::MaterialComponent>(entity)) {
            if (tween.property == TweenProperty::Color) {
                material->baseColor = value;
            } else if (tween.property == TweenProperty::EmissiveColor) {
                material->emissiveColor = value;
            } else {
                // Only x carries the opacity. It is limited here because the start and end values
                // are not.
                material->opacity = std::clamp(value.x, 0.0f, 1.0f);
            }
            material->valuesChanged = true; // the GPU material records are rebuilt from it
        }
        break;
    // A plain number has no component to write to; its result is read from currentValue.
    case TweenProperty::Float: break;
    default: break; // codes past the table write nothing
    }
}

void CaptureTweenStart(ECS::World& world, ECS::Entity entity, ECS::TweenEntry& tween)
{
    const auto* transform = world.GetComponent<ECS::TransformComponent>(entity);
    const auto* material = world.GetComponent<ECS::MaterialComponent>(entity);
    switch (tween.property) {
    case TweenProperty::Position:
        if (transform != nullptr) {
            tween.startValue = transform->position;
        }
        break;
    case TweenProperty::Rotation:
        if (transform != nullptr) {
            // Euler angles are the form ApplyTween blends and hands back to FromEuler.
            tween.startValue = Scripting::ScriptMath::ToEuler(transform->rotation);
        }
        break;
    case TweenProperty::Scale:
        if (transform != nullptr) {
            tween.startValue = transform->scale;
        }
        break;
    case TweenProperty::Color:
        if (material != nullptr) {
            tween.startValue = material->baseColor;
        }
        break;
    case TweenProperty::EmissiveColor:
        if (material != nullptr) {
            tween.startValue = material->emissiveColor;
        }
        break;
    case TweenProperty::Opacity:
        if (material != nullptr) {
            // The y and z of the start value stay as they were, since opacity uses x alone.
            tween.startValue.x = material->opacity;
        }
        break;
    case TweenProperty::Float: break;
    }
}

void TweenSystem::StartAutoPlayTweens(ECS::World& world)
{
    const std::vector<ECS::Entity> entities = world.GetEntitiesWith<ECS::TweenComponent>();
    for (const ECS::Entity entity : entities) {
        auto* component = world.GetComponent<ECS::TweenComponent>(entity);
        if (component == nullptr) {
            continue;
        }
        for (ECS::TweenEntry& tween : component->tweens) {
            // Without auto-play, only tweens already marked playing are started, and those begin
            // again from zero.
            if (!component->autoPlay && !tween.isPlaying) {
                continue;
            }
            // Captured once at the start; taking it later would read back values the tween itself
            // has written.
            if (tween.useCurrentAsStart) {
                CaptureTweenStart(world, entity, tween);
            }
            tween.isPlaying = true;
            // Update skips finished tweens, so the mark has to be cleared for a tween to run
            // again.
            tween.isFinished = false;
            tween.elapsed = 0.0f;
            tween.direction = 1;
        }
    }
}

void TweenSystem::Update(ECS::World& world, float dt)
{
    if (!m_Enabled) {
        return;
    }
    // Emptied here rather than after the calls below, so last frame's completions are not called
    // twice.
    m_PendingCompletions.clear();
    const std::vector<ECS::Entity> entities = world.GetEntitiesWith<ECS::TweenComponent>();
    for (const ECS::Entity entity : entities) {
        auto* component = world.GetComponent<ECS::TweenComponent>(entity);
        if (component == nullptr) {
            continue;
        }
        for (ECS::TweenEntry& tween : component->tweens) {
            if (!tween.isPlaying || tween.isFinished) {
                continue;
            }
            // The clock includes the delay. With delay 0.5 and duration 2, an elapsed time of 1.5
            // gives a run of 1 and progress 0.5.
            tween.elapsed += dt;
            const float delay = Delay(tween.delay);
            // Nothing is written during the delay, so the target keeps its own value until then.
            if (tween.elapsed < delay) {
                continue;
            }
            const float run = tween.elapsed - delay;
            const float length = RunLength(tween.duration);
            ApplyTween(world, entity, tween, std::clamp(run / length, 0.0f, 1.0f));
            if (run < length) {
                continue;
            }
            switch (tween.mode) {
            // Restarting at the delay rather than at 0 means the wait happens only before the
            // first round. Time past the end is dropped: a run of 1.05 on a length of 1 restarts
            // at 0, not 0.05.
            case ECS::TweenMode::Loop: tween.elapsed = delay; break;
            case ECS::TweenMode::PingPong:
                // The next round starts at the value this one ended on, because progress 0 run
                // backwards equals progress 1 run forwards. Neither repeating mode queues a
                // completion method.
                tween.direction = -tween.direction;
                tween.elapsed = delay;
                break;
            case ECS::TweenMode::Once:
                tween.isPlaying = false;
                tween.isFinished = true;
                // Progress 1 is the end value going forwards and the start value going backwards.
                // An elapsed time of NaN also gets here, as it fails both comparisons above, and
                // this write replaces the NaN result.
                ApplyTween(world, entity, tween, 1.0f);
                if (!tween.onCompleteCallback.empty()) {
                    // Keeps a copy of the name, so the entry outlives the tween it came from.
                    m_PendingCompletions.emplace_back(entity, tween.onCompleteCallback);
                }
                break;
            // An unknown mode stops after this write without queuing a completion method.
            default:
                tween.isPlaying = false;
                tween.isFinished = true;
                break;
            }
        }
    }
    // After every tween of the frame: a completion method sees all of this frame's values.
    for (const auto& [entity, name] : m_PendingCompletions) {
        // No component pointer is held here, so a method may destroy entities, including ones
        // still in the queue. The queue itself must not change during this loop.
        CallScriptMethod(m_ScriptEngine, world, entity, name, m_Declaration);
    }
}

} // namespace Orvek::Gameplay
