#pragma once

#include "Scene/JsonValues.h"

namespace Orvek::ECS {
struct PolygonCollider2DComponent;
struct PerFrameColliderComponent;
} // namespace Orvek::ECS

namespace Orvek::Physics {
struct Body2DComponent;
struct Joint2DComponent;
} // namespace Orvek::Physics

// Records of the 2D physics components: "body2D", "polygonCollider2D", "perFrameCollider" and "joint2D".
// A 2-float vector is read only from an array of at least two elements, whose first two must be numbers
// (or booleans); any other value keeps the default.
namespace Orvek::Scene {

/// "shapeType" outside 0 to 3 keeps the box; the polygon outline is not part of the record.
Physics::Body2DComponent DeserializeBody2DComponent(const Json& record);
/// Elements of "vertices" that are no array of at least two elements are skipped.
ECS::PolygonCollider2DComponent DeserializePolygonCollider2DComponent(const Json& record);
/// Every element of "frameColliders" gives one entry; one that is no object gives a default entry.
ECS::PerFrameColliderComponent DeserializePerFrameColliderComponent(const Json& record);
/// "type" outside 0 to 4 keeps the revolute joint; "connectedEntity" is the saved id until the load remaps it.
Physics::Joint2DComponent DeserializeJoint2DComponent(const Json& record);

Json SerializeBody2DComponent(const Physics::Body2DComponent& body);
/// Vertices are written exact.
Json SerializePolygonCollider2DComponent(const ECS::PolygonCollider2DComponent& collider);
/// Offsets and sizes are written exact.
Json SerializePerFrameColliderComponent(const ECS::PerFrameColliderComponent& collider);
Json SerializeJoint2DComponent(const Physics::Joint2DComponent& joint);

} // namespace Orvek::Scene
