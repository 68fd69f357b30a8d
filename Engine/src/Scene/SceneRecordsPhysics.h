#pragma once

#include "Scene/JsonValues.h"

namespace Orvek::ECS {
struct RigidbodyComponent;
struct BoxColliderComponent;
struct SphereColliderComponent;
struct CapsuleColliderComponent;
struct MeshColliderComponent;
struct BallSocketJointComponent;
struct DistanceJointComponent;
struct FixedJointComponent;
struct HingeJointComponent;
struct SliderJointComponent;
struct SpringJointComponent;
} // namespace Orvek::ECS

// Records of the 3D physics components: "rigidbody", the four 3D colliders and the six 3D joints.
namespace Orvek::Scene {

ECS::RigidbodyComponent DeserializeRigidbodyComponent(const Json& record);
/// "layer" stands in for "categoryBits" (1 << layer % 32) when the latter is absent.
ECS::BoxColliderComponent DeserializeBoxColliderComponent(const Json& record);
ECS::SphereColliderComponent DeserializeSphereColliderComponent(const Json& record);
ECS::CapsuleColliderComponent DeserializeCapsuleColliderComponent(const Json& record);
/// hasMeshData follows "vertices" when that key holds an array.
ECS::MeshColliderComponent DeserializeMeshColliderComponent(const Json& record);
ECS::BallSocketJointComponent DeserializeBallSocketJointComponent(const Json& record);
ECS::DistanceJointComponent DeserializeDistanceJointComponent(const Json& record);
ECS::FixedJointComponent DeserializeFixedJointComponent(const Json& record);
ECS::HingeJointComponent DeserializeHingeJointComponent(const Json& record);
ECS::SliderJointComponent DeserializeSliderJointComponent(const Json& record);
ECS::SpringJointComponent DeserializeSpringJointComponent(const Json& record);

Json SerializeRigidbodyComponent(const ECS::RigidbodyComponent& rigidbody);
Json SerializeBoxColliderComponent(const ECS::BoxColliderComponent& collider);
Json SerializeSphereColliderComponent(const ECS::SphereColliderComponent& collider);
/// "height" is written exact, unlike every other float of these records.
Json SerializeCapsuleColliderComponent(const ECS::CapsuleColliderComponent& collider);
/// "vertices" only with mesh data; "indices" only with vertices and for a non-convex collider.
Json SerializeMeshColliderComponent(const ECS::MeshColliderComponent& collider);
Json SerializeBallSocketJointComponent(const ECS::BallSocketJointComponent& joint);
Json SerializeDistanceJointComponent(const ECS::DistanceJointComponent& joint);
Json SerializeFixedJointComponent(const ECS::FixedJointComponent& joint);
Json SerializeHingeJointComponent(const ECS::HingeJointComponent& joint);
Json SerializeSliderJointComponent(const ECS::SliderJointComponent& joint);
Json SerializeSpringJointComponent(const ECS::SpringJointComponent& joint);

} // namespace Orvek::Scene
