#pragma once

// The built-in character and vehicle controllers. Each begins with ControllerSettings, so the console and
// the controller system can reach the shared fields (moveSpeed first) of any of them alike.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// Input choice, speeds and grid movement shared by all seven controllers, with the same defaults.
struct ControllerSettings {
    float moveSpeed = 5.0f;
    float sprintMultiplier = 2.0f;
    bool isEnabled = true;
    bool isGrounded = true; ///< state
    Vector3 velocity;       ///< state
    bool useWASD = true;
    bool useArrowKeys = false;
    bool useGamepad = false;
    int32_t gamepadIndex = 0;
    float gamepadLookSensitivity = 2.0f; ///< right-stick look speed
    bool disableMouseLook = false;
    bool gridMovement = false; ///< move cell by cell
    float gridCellSize = 1.0f;
    float gridMoveSpeed = 8.0f;    ///< cell moves per second
    float gridMoveProgress = 0.0f; ///< 0 to 1 through the current cell move (state)
    Vector3 gridOrigin;
    Vector3 gridMoveStart;
    Vector3 gridMoveTarget;
    bool gridMoving = false;
};

struct FirstPersonController : ControllerSettings {
    float acceleration = 50.0f;
    float deceleration = 40.0f;
    float jumpForce = 7.0f; ///< upward speed of a jump
    float gravity = 20.0f;
    float mouseSensitivity = 2.0f;
    float pitch = 0.0f; ///< degrees, within minPitch..maxPitch (state)
    float yaw = 0.0f;   ///< degrees (state)
    float minPitch = -89.0f;
    float maxPitch = 89.0f;
    bool invertY = false;
    bool enableHeadBob = false;
    float headBobFrequency = 8.0f;
    float headBobAmplitude = 0.05f;
    float headBobTimer = 0.0f;
    bool enableCrouch = true;
    float standingHeight = 1.8f; ///< eye height
    float crouchingHeight = 1.0f;
    float crouchSpeed = 0.5f; ///< speed factor while crouching
    bool isCrouching = false;
    float currentHeight = 1.8f; ///< eye height now (state)
    float sprintFOVIncrease = 10.0f;
    float sprintFOVOffset = 0.0f;    ///< increase applied now (state)
    bool dungeonCrawlerMode = false; ///< with grid movement: turn in steps
    float snapTurnAngle = 90.0f;
    bool snapTurnLatched = false;
    bool isJumping = false;
    bool isFalling = false;
    bool isSprinting = false;
};

struct Platformer2DController : ControllerSettings {
    float jumpForce = 8.0f;
    float gravity = 20.0f;
    int32_t maxJumps = 2;
    int32_t jumpCount = 0;        ///< since the last landing
    float collisionRadius = 0.3f; ///< half width for the ground and wall tests
    float collisionHeight = 1.0f;
    float acceleration = 50.0f;
    float deceleration = 40.0f;
    float airControl = 0.5f;      ///< factor on acceleration and deceleration in the air
    float facingDirection = 1.0f; ///< 1 or -1 (state)
    float coyoteTime = 0.1f;      ///< seconds after leaving ground in which a first jump is allowed
    float coyoteTimer = 0.0f;
    float jumpBufferTime = 0.1f; ///< seconds a jump press is remembered
    float jumpBufferTimer = 0.0f;
    bool enableWallJump = false;
    bool enableWallSlide = false;
    float wallSlideSpeed = 2.0f;
    float wallJumpForce = 6.0f;
    bool isJumping = false;
    bool isFalling = false;
    bool isTouchingWall = false;
    Entity groundEntity{};            ///< entity stood on (state)
    Vector3 groundEntityLastPosition; ///< its movement carries the character
};

/// A character that walks on arbitrary surfaces and in gravity zones.
struct SurfaceAlignedController : ControllerSettings {
    float acceleration = 30.0f;
    float deceleration = 25.0f;
    float jumpForce = 10.0f;
    float cameraDistance = 8.0f;
    float cameraHeight = 3.0f;
    float cameraPitch = 20.0f;
    float cameraYaw = 0.0f;
    float cameraMinPitch = -30.0f;
    float cameraMaxPitch = 60.0f;
    float cameraSensitivity = 0.15f;
    float cameraLerpSpeed = 15.0f;
    float alignSpeed = 8.0f; ///< rate of turning toward the surface
    float groundCheckDistance = 1.5f;
    Vector3 surfaceUp{0.0f, 1.0f, 0.0f}; ///< current up direction (state)
    Quaternion alignment;                ///< current surface alignment (state)
    bool isJumping = false;
    bool isFalling = false;
};

struct ThirdPersonController : ControllerSettings {
    float acceleration = 30.0f;
    float deceleration = 25.0f;
    float jumpForce = 8.0f;
    float gravity = 20.0f;
    bool rotateToFaceMovement = true;
    bool rotateToFaceCamera = false;
    float rotationSpeed = 720.0f; ///< degrees per second
    float cameraDistance = 5.0f;
    float cameraHeight = 2.0f;
    float cameraMinDistance = 2.0f;
    float cameraMaxDistance = 15.0f;
    float cameraPitch = 20.0f;
    float cameraYaw = 0.0f;
    float cameraMinPitch = -30.0f;
    float cameraMaxPitch = 60.0f;
    float cameraSensitivity = 0.15f;
    float cameraLerpSpeed = 20.0f;
    bool enableCameraCollision = true;
    // Shoulder camera, camera-collision and lock-on tuning without a scene key.
    int32_t shoulderSide = 2;    ///< 2 right, 0 left, any other value centred
    float shoulderOffset = 1.5f; ///< sideways distance of the camera from the orbit
    float cameraCollisionRadius = 0.3f;
    float lockOnRange = 20.0f;
    bool enableLockOn = false;
    bool isJumping = false;
    bool isFalling = false;
    bool isSprinting = false;
};

struct TopDown2DController : ControllerSettings {
    float acceleration = 30.0f;
    float deceleration = 25.0f;
    bool rotateToFaceMovement = true;
    float rotationSpeed = 720.0f;
    bool enableDash = false;
    float dashSpeed = 15.0f;
    float dashDuration = 0.2f;      ///< seconds
    float dashCooldown = 1.0f;      ///< seconds
    float dashTimer = 0.0f;         ///< time left of the current dash (state)
    float dashCooldownTimer = 0.0f; ///< time until the next dash (state)
    bool isDashing = false;
    float facingAngle = 0.0f; ///< degrees (state)
};

struct TopDown3DController : ControllerSettings {
    float acceleration = 30.0f;
    float deceleration = 25.0f;
    bool rotateToFaceMovement = true;
    float rotationSpeed = 720.0f;
    float cameraAngle = 45.0f; ///< degrees
    float cameraDistance = 15.0f;
    float cameraHeight = 10.0f;
    bool lockCameraToPlayer = true;
    bool enableClickToMove = false;
    // Click-to-move state and tuning without a scene key.
    Vector3 clickTarget;
    bool hasClickTarget = false;
    float clickArrivalRadius = 0.5f;
    bool enableDash = false;
    float dashSpeed = 15.0f;
    float dashDuration = 0.2f;
    float dashCooldown = 1.0f;
    float dashTimer = 0.0f;
    float dashCooldownTimer = 0.0f;
    bool isDashing = false;
};

struct VehicleController : ControllerSettings {
    float maxSpeed = 30.0f;
    float reverseMaxSpeed = 10.0f;
    float acceleration = 15.0f;
    float brakeForce = 25.0f;    ///< the handbrake brakes at 1.5 times this
    float engineBrake = 5.0f;    ///< deceleration without throttle
    float currentSpeed = 0.0f;   ///< signed forward speed (state)
    float maxSteerAngle = 35.0f; ///< degrees
    float steerSpeed = 120.0f;   ///< degrees per second
    float steerReturnSpeed = 200.0f;
    float currentSteerAngle = 0.0f;
    float wheelBase = 2.5f;
    float grip = 1.0f;
    float driftFactor = 0.9f;
    float downforceMultiplier = 0.5f;
    float mass = 1000.0f;
    float cameraDistance = 8.0f;
    float cameraHeight = 3.5f;
    float cameraLerpSpeed = 5.0f;
    float cameraLookAhead = 2.0f;
    // Chase-camera state and tuning without a scene key.
    float cameraCurrentYaw = 0.0f;
    float cameraYawLerpSpeed = 15.0f;
    float bodyRollAmount = 5.0f;
    float bodyPitchAmount = 3.0f;
    float engineRpm = 0.0f;             ///< state
    float heading = 0.0f;               ///< yaw in degrees, 0 to 360 (state)
    Vector3 forward{0.0f, 0.0f, -1.0f}; ///< (-sin heading, 0, -cos heading) (state)
    Vector3 lateral;                    ///< sideways velocity (state)
    bool isBraking = false;
    bool isReversing = false;
    bool isDrifting = false;
    bool handbrake = false;
};

} // namespace Orvek::ECS
