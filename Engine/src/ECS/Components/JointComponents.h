#pragma once

// Joints between two entities: the 3D joints share their first block, the 2D joint picks its kind by type.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// The first fields of every 3D joint: the two bodies and where the joint sits on each.
struct JointAnchors {
    Entity entityA{};
    Entity entityB{};
    Vector3 anchorA; ///< in entity A's space
    Vector3 anchorB; ///< in entity B's space
};

struct BallSocketJointComponent : JointAnchors {
    bool useConeLimit = false;
    float coneAngleLimit = 45.0f; ///< degrees
    bool useTwistLimit = false;
    float twistLowerLimit = -180.0f;
    float twistUpperLimit = 180.0f;
    bool breakable = false;
    float breakForce = 1000.0f;
    float currentForce = 0.0f; ///< runtime: load measured by the physics back-end
};

struct DistanceJointComponent : JointAnchors {
    float restDistance = 1.0f;
    float tolerance = 0.0f;
    float stiffness = 1.0f;
    bool breakable = false;
    float breakForce = 1000.0f;
    float currentStress = 0.0f; ///< runtime: load measured by the physics back-end
};

struct FixedJointComponent : JointAnchors {
    Vector3 relativePosition;
    Vector3 relativeRotation;
    bool initialized = false; ///< the relative pose has been captured
    bool breakable = false;
    float breakForce = 500.0f;
    float currentForce = 0.0f; ///< runtime: load measured by the physics back-end
};

struct HingeJointComponent : JointAnchors {
    Vector3 axis{0.0f, 1.0f, 0.0f};
    bool useLimits = false;
    float lowerLimit = -180.0f; ///< degrees
    float upperLimit = 180.0f;  ///< degrees
    float currentAngle = 0.0f;  ///< kept by the physics back-end
    bool useMotor = false;
    float motorSpeed = 0.0f;
    float motorMaxForce = 100.0f;
    bool breakable = false;
    float breakForce = 1000.0f;
    float currentForce = 0.0f; ///< runtime: load measured by the physics back-end
};

struct SliderJointComponent : JointAnchors {
    Vector3 slideAxis{1.0f, 0.0f, 0.0f};
    bool useLimits = false;
    float lowerLimit = -1.0f;
    float upperLimit = 1.0f;
    float currentPosition = 0.0f; ///< kept by the physics back-end
    bool useMotor = false;
    float motorSpeed = 0.0f;
    float motorMaxForce = 100.0f;
    bool breakable = false;
    float breakForce = 1000.0f;
    float currentForce = 0.0f; ///< runtime: load measured by the physics back-end
};

struct SpringJointComponent : JointAnchors {
    float restLength = 1.0f;
    float springConstant = 50.0f;
    float dampingCoefficient = 5.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    bool breakable = false;
    float breakForce = 1000.0f;
    float currentForce = 0.0f; ///< runtime: tension measured by the physics back-end
};

} // namespace Orvek::ECS

namespace Orvek::Physics {

/// The 2D joint; type selects its kind (0 to 4) and with it the fields that matter.
struct Joint2DComponent {
    uint32_t type = 0;
    ECS::Entity connectedEntity{};
    Math::Vector2 anchorA;
    Math::Vector2 anchorB;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
    Math::Vector2 axis{1.0f, 0.0f};
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    float length = 1.0f;
    float minLength = 0.0f;
    float maxLength = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    bool collideConnected = false;
};

} // namespace Orvek::Physics
