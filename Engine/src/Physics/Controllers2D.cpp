// The two controllers of 2D games: the side-view platformer and the free eight-way top-down mover. Both move
// the transform directly in the x/y plane; neither creates or moves a 2D body.
#include <cmath>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Physics/ControllerMotion.h"
#include "Physics/ControllerSystem.h"

namespace Orvek::Physics {

using namespace ECS;
using Math::Vector2;
using Motion::Approach;

// Works on a local copy p, the capsule's centre, and commits it near the end. Ground and wall
// flags read in the first half are last frame's results; the probes after the moves refresh them,
// so jump timing and wall sliding must stay ahead of the probes.
void ControllerSystem::UpdatePlatformer2D(Platformer2DController& c, TransformComponent& t, float dt)
{
    const float r = c.collisionRadius;
    const float h = c.collisionHeight / 2.0f;
    Vector3 p = t.position;
    float vx = c.velocity.x;
    float vy = c.velocity.y;

    Vector2 in = GetMoveInput(c);

    // Grid stepping moves one cell along x; jumping and falling still run below.
    const float cell = c.gridCellSize;
    if (c.gridMovement && !c.gridMoving && std::fabs(in.x) > 0.3f && cell > 0.0f && std::isfinite(cell)) {
        // Snapping to the nearest grid position first keeps drift from adding up over many steps.
        // With origin 0, cell 2 and p.x 4.9, the start becomes 4 and a push to the right targets
        // 6.
        p.x = Motion::RoundHalfAway((p.x - c.gridOrigin.x) / cell) * cell + c.gridOrigin.x;
        c.gridMoveStart = p;
        c.gridMoveTarget = p;
        c.gridMoveTarget.x += in.x > 0.0f ? cell : -cell;
        c.gridMoveProgress = 0.0f;
        c.gridMoving = true;
    }
    if (c.gridMovement && c.gridMoving) {
        if (c.gridMoveSpeed >= 0.0f && std::isfinite(c.gridMoveSpeed)) {
            c.gridMoveProgress += dt * c.gridMoveSpeed;
        }
        if (c.gridMoveProgress >= 1.0f) {
            p.x = c.gridMoveTarget.x;
            c.gridMoving = false;
        } else {
            const float u = c.gridMoveProgress;
            // Smoothstep easing, slow at both ends: at u = 0.25 the entity has covered 0.15625 of
            // the cell, at u = 0.5 exactly half.
            p.x = c.gridMoveStart.x + (c.gridMoveTarget.x - c.gridMoveStart.x) * (3.0f - 2.0f * u) * u * u;
        }
        // With the input cancelled, the run code below brakes vx instead of adding to the grid
        // motion.
        in.x = 0.0f;
    }

    float targetSpeed = in.x * c.moveSpeed;
    if (IsSprintHeld()) {
        targetSpeed *= c.sprintMultiplier;
    }
    const bool wasGrounded = c.isGrounded;
    float accel = c.acceleration;
    float decel = c.deceleration;
    if (!wasGrounded) {
        accel *= c.airControl;
        decel *= c.airControl;
    }
    vx = std::fabs(targetSpeed) > 0.01f ? Approach(vx, targetSpeed, accel * dt) : Approach(vx, 0.0f, decel * dt);
    if (std::fabs(vx) > 0.1f) {
        c.facingDirection = vx > 0.0f ? 1.0f : -1.0f;
    }

    // The timer outlives the ground contact. With coyoteTime 0.1 and dt 0.04 it reads 0.06 and
    // 0.02 on the first two airborne frames, which still allow a jump, and is below zero on the
    // third.
    if (wasGrounded) {
        c.coyoteTimer = c.coyoteTime;
        c.jumpCount = 0;
    } else {
        c.coyoteTimer -= dt;
    }
    // A press made just before landing stays pending, so the jump fires on the first frame that
    // allows it.
    if (IsJumpPressed()) {
        c.jumpBufferTimer = c.jumpBufferTime;
    } else {
        c.jumpBufferTimer -= dt;
    }
    // The first jump needs coyote time left; later ones need an earlier jump and a count below
    // maxJumps. With maxJumps 2, a second press in the air is taken and a third is refused.
    const bool mayJump = (c.coyoteTimer > 0.0f && c.jumpCount == 0) || (c.jumpCount > 0 && c.jumpCount < c.maxJumps);
    if (c.jumpBufferTimer > 0.0f && mayJump) {
        vy = c.jumpForce;
        ++c.jumpCount;
        c.isJumping = true;
        c.isGrounded = false;
        c.jumpBufferTimer = 0.0f;
        c.coyoteTimer = 0.0f;
    }
    if (!c.isGrounded) {
        vy -= c.gravity * dt;
        c.isFalling = vy < 0.0f;
    }
    if (c.enableWallSlide && c.isTouchingWall && !c.isGrounded) {
        vy = std::max(vy, -c.wallSlideSpeed);
    }

    // Both probes cast from where the capsule was before its move, lengthened by the move: a ray that starts
    // inside a floor or wall reports nothing, so a fast fall or run would pass straight through.
    const float dx = vx * dt;
    if (dx != 0.0f) {
        p.x += dx;
        float wallX = 0.0f;
        if (ProbeWall2D({p.x, p.y}, dx, wallX, r, h, std::fabs(dx))) {
            // The centre is put one radius from the wall: running right to p.x 9.8 with r 0.5 and
            // a wall at 10 gives 9.5.
            p.x = dx > 0.0f ? wallX - r : wallX + r;
            vx = 0.0f;
            c.isTouchingWall = c.enableWallSlide && !c.isGrounded;
        } else {
            c.isTouchingWall = false;
        }
    }

    const float dy = vy * dt;
    p.y += dy;
    float groundY = 0.0f;
    Entity ground = kNullEntity;
    const bool hit = ProbeGround2D({p.x, p.y}, groundY, ground, r, h, dy < 0.0f ? -dy : 0.0f);
    if (hit) {
        // Holds the height of the capsule's centre when standing, not of its feet: a floor at 3
        // and a half height of 1 give 4.
        const float feet = groundY + h;
        // Without the vy test, the floor still under a jumping capsule would cancel the jump on
        // its first frame.
        if (p.y <= feet && vy <= 0.0f) {
            p.y = feet;
            vy = 0.0f;
            c.isGrounded = true;
            c.isJumping = false;
            c.isFalling = false;
        } else if (p.y > feet + 0.1f) {
            // Up to 0.1 above the standing height the flag keeps its value, so tiny gaps don't
            // make it flicker.
            c.isGrounded = false;
        }
    } else {
        c.isGrounded = false;
    }

    // A platform carries its rider from the second frame on; the first frame only records it.
    bool onPlatform = false;
    if (c.isGrounded && hit && ground != kNullEntity && m_World != nullptr) {
        onPlatform = true;
        if (const auto* platform = m_World->GetComponent<TransformComponent>(ground)) {
            const Vector3 q = platform->position;
            // Only a platform already recorded last frame gives a valid difference: if it went
            // from x 5 to 5.2, the rider shifts by 0.2.
            if (ground == c.groundEntity) {
                p.x += q.x - c.groundEntityLastPosition.x;
                p.y += q.y - c.groundEntityLastPosition.y;
            }
            c.groundEntity = ground;
            c.groundEntityLastPosition = q;
        }
    }
    if (!onPlatform) {
        // Forgetting the platform stops a later landing on it from applying all the distance it
        // travelled meanwhile.
        c.groundEntity = kNullEntity;
    }

    if (Motion::IsFinite(p) && std::isfinite(vx) && std::isfinite(vy)) {
        t.position = p;
        c.velocity.x = vx;
        c.velocity.y = vy;
    }
    // Taking the absolute value first makes the mirroring repeatable; a plain negation would flip
    // the sprite every frame.
    t.scale.x = c.facingDirection < 0.0f ? -std::fabs(t.scale.x) : std::fabs(t.scale.x);
}

void ControllerSystem::UpdateTopDown2D(TopDown2DController& c, TransformComponent& t, float dt)
{
    if (c.gridMovement) {
        const Vector2 in = GetMoveInput(c);
        StepGridMovement(c, t, in, dt, true);
        const float dx = c.gridMoveTarget.x - c.gridMoveStart.x;
        const float dy = c.gridMoveTarget.y - c.gridMoveStart.y;
        if (c.rotateToFaceMovement && c.gridMoving && (dx != 0.0f || dy != 0.0f)) {
            c.facingAngle = std::atan2(dx, dy) * Motion::kRadToDeg;
            t.rotation = Math::Quaternion::FromEuler({0.0f, 0.0f, -c.facingAngle * Motion::kDegToRad});
        }
        return;
    }

    Motion::StepDash(c, IsDashPressed(), dt);

    const Vector2 in = GetMoveInput(c);
    float speed = c.moveSpeed;
    if (IsSprintHeld()) {
        speed *= c.sprintMultiplier;
    }
    const Vector2 target =
        c.isDashing ? Vector2{in.x * c.dashSpeed, in.y * c.dashSpeed} : Vector2{in.x * speed, in.y * speed};
    // The high rate brings velocity to dash speed almost at once: with dt 0.016 it can change by
    // 16 per axis in one frame. A dash without input skips both branches below and keeps its
    // velocity.
    const float rate = c.isDashing ? 1000.0f : c.acceleration;
    float vx = c.velocity.x;
    float vy = c.velocity.y;
    if (std::sqrt(in.x * in.x + in.y * in.y) > 0.01f) {
        vx = Approach(vx, target.x, rate * dt);
        vy = Approach(vy, target.y, rate * dt);
    } else if (!c.isDashing) {
        vx = Approach(vx, 0.0f, c.deceleration * dt);
        vy = Approach(vy, 0.0f, c.deceleration * dt);
    }
    Vector3 p = t.position;
    p.x += vx * dt;
    p.y += vy * dt;
    // Returning before anything is stored keeps a bad value out of both velocity and position,
    // where it would persist into later frames.
    if (!Motion::IsFinite(p)) {
        return;
    }
    c.velocity.x = vx;
    c.velocity.y = vy;
    t.position = p;

    if (c.rotateToFaceMovement && std::sqrt(in.x * in.x + in.y * in.y) > 0.1f) {
        const float wanted = std::atan2(in.x, in.y) * Motion::kRadToDeg;
        // Wrapping picks the shorter way round: from 170 to -170 the raw difference of -340
        // becomes 20. With a step of 10 the angle goes to 180, then lands exactly on -170.
        const float delta = Motion::WrapDegrees180(wanted - c.facingAngle);
        const float step = c.rotationSpeed * dt;
        const float angle = std::fabs(delta) > step ? c.facingAngle + Motion::Sign(delta) * step : wanted;
        if (std::isfinite(angle)) {
            c.facingAngle = angle;
            t.rotation = Math::Quaternion::FromEuler({0.0f, 0.0f, -angle * Motion::kDegToRad});
        }
    }
}

} // namespace Orvek::Physics
