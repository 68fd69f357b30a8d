/*
 * Advances sprite animations by elapsed time. StepSpriteAnimations walks the pool of animated
 * sprites and hands each one that also has a sprite to StepSpriteAnimation, which moves the timer
 * and perhaps the frame. Only a reported change goes on to copy that frame's collider into the
 * entity's box. The walk uses the pool's live list and takes no lock around it, so no other thread
 * may add or remove these components meanwhile.
 */
#include "ECS/Systems/SpriteAnimationStep.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"

namespace Orvek::ECS {

namespace {

// currentFrame must already be a valid index; StepSpriteAnimation ensures this before both calls.
void ShowFrame(const AnimatedSprite2DComponent& animation, Sprite2DComponent& sprite)
{
    const SpriteFrame& frame = animation.frames[animation.currentFrame];
    sprite.srcX = frame.srcX;
    sprite.srcY = frame.srcY;
    sprite.sourceDirty = true;
}

// A disabled collider entry, or a frame without an entry, leaves the box as it was, so the shape
// applied earlier stays in force.
void ApplyFrameCollider(World& world, Entity entity, uint32_t frame)
{
    const PerFrameColliderComponent* perFrame = world.GetComponent<PerFrameColliderComponent>(entity);
    if (perFrame == nullptr || !perFrame->autoApply || frame >= perFrame->frameColliders.size()) {
        return;
    }
    BoxColliderComponent* box = world.GetComponent<BoxColliderComponent>(entity);
    const FrameCollider& collider = perFrame->frameColliders[frame];
    if (box == nullptr || !collider.enabled) {
        return;
    }
    box->center = {collider.offset.x, collider.offset.y, 0.0f};
    box->size = {collider.size.x, collider.size.y, 0.1f};
}

} // namespace

bool StepSpriteAnimation(AnimatedSprite2DComponent& animation, Sprite2DComponent& sprite, float dt)
{
    if (!animation.playing || animation.frames.empty()) {
        return false;
    }
    if (animation.currentFrame >= animation.frames.size()) {
        animation.currentFrame = 0;
        animation.frameTimer = 0.0f;
        animation.frameChanged = true;
        ShowFrame(animation, sprite);
        return true;
    }
    const float step = dt * animation.playbackSpeed;
    // A NaN would stay in the timer for good, and a negative step would never reach the next frame.
    if (!(animation.playbackSpeed >= 0.0f) || !std::isfinite(step) || !std::isfinite(animation.frameTimer)) {
        animation.frameChanged = false;
        return false;
    }
    // Time beyond the frame's end carries over: a timer of 0.08 plus a step of 0.05 against a
    // duration of 0.1 leaves 0.03 for the next frame.
    animation.frameTimer += step;
    const float duration = animation.frames[animation.currentFrame].duration;
    // Written as a negation so that a NaN duration holds the frame instead of leaving it.
    if (!(animation.frameTimer >= duration)) {
        animation.frameChanged = false;
        return false;
    }
    // A frame of no (or negative) length is left at once without pushing the timer past the next one.
    animation.frameTimer -= std::max(duration, 0.0f);
    animation.frameChanged = true;
    uint32_t next = animation.currentFrame + 1;
    if (next >= animation.frames.size()) {
        if (animation.loop) {
            next = 0;
        } else {
            // A finished animation stays on its last frame. This call still returns true; later
            // ones return false at the top because playing is now false.
            next = animation.currentFrame;
            animation.playing = false;
            animation.finished = true;
        }
    }
    animation.currentFrame = next;
    ShowFrame(animation, sprite);
    return true;
}

void StepSpriteAnimations(World& world, float dt)
{
    ComponentPool<AnimatedSprite2DComponent>* animations = world.FindPool<AnimatedSprite2DComponent>();
    if (animations == nullptr) {
        return;
    }
    for (const Entity entity : animations->GetEntities()) {
        AnimatedSprite2DComponent* animation = animations->Get(entity);
        Sprite2DComponent* sprite = world.GetComponent<Sprite2DComponent>(entity);
        if (animation != nullptr && sprite != nullptr && StepSpriteAnimation(*animation, *sprite, dt)) {
            // The step has already updated currentFrame, so the collider matches the frame now
            // shown.
            ApplyFrameCollider(world, entity, animation->currentFrame);
        }
    }
}

} // namespace Orvek::ECS
