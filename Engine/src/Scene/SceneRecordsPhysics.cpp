#include "Scene/SceneRecordsPhysics.h"

#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scene/RecordFields.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

/// A small code (body type, collision mode, axis): cut to 8 bits, kept only up to maxValue.
void ReadCode(const Json& record, const char* key, uint8_t& field, uint8_t maxValue)
{
    uint32_t value = field;
    ReadField(record, key, value);
    const auto code = static_cast<uint8_t>(value);
    if (code <= maxValue) {
        field = code;
    }
}

/// "categoryBits", or in its absence the old single-layer key "layer".
void ReadCategoryBits(const Json& record, uint32_t& categoryBits)
{
    if (!record.is_object()) {
        return;
    }
    if (record.contains("categoryBits")) {
        ReadField(record, "categoryBits", categoryBits);
    } else if (const auto layer = record.find("layer"); layer != record.end()) {
        categoryBits = 1u << (JsonToUInt32(*layer) % 32u);
    }
}

/// Bools of the joint and freeze keys are written as the numbers 1.0 and 0.0.
Json Flag(bool value) { return Json(value ? 1.0 : 0.0); }

/// The fields every collider shares, after its shape keys.
template <typename T>
void ReadColliderTail(const Json& record, T& collider)
{
    ReadField(record, "isTrigger", collider.isTrigger);
    ReadField(record, "friction", collider.friction);
    ReadField(record, "bounciness", collider.bounciness);
    ReadField(record, "collisionMask", collider.collisionMask);
}

template <typename T>
void WriteColliderTail(Json& out, const T& collider)
{
    out["isTrigger"] = collider.isTrigger;
    out["friction"] = FieldToJson(collider.friction);
    out["bounciness"] = FieldToJson(collider.bounciness);
    out["categoryBits"] = collider.categoryBits;
    out["collisionMask"] = collider.collisionMask;
}

void ReadAnchors(const Json& record, JointAnchors& joint)
{
    ReadField(record, "entityA", joint.entityA);
    ReadField(record, "entityB", joint.entityB);
    ReadField(record, "anchorA", joint.anchorA);
    ReadField(record, "anchorB", joint.anchorB);
}

Json WriteAnchors(const JointAnchors& joint)
{
    Json out = Json::object();
    out["entityA"] = static_cast<uint64_t>(joint.entityA);
    out["entityB"] = static_cast<uint64_t>(joint.entityB);
    out["anchorA"] = FieldToJson(joint.anchorA);
    out["anchorB"] = FieldToJson(joint.anchorB);
    return out;
}

} // namespace

RigidbodyComponent DeserializeRigidbodyComponent(const Json& record)
{
    RigidbodyComponent rb;
    ReadField(record, "mass", rb.mass);
    ReadField(record, "drag", rb.drag);
    ReadField(record, "angularDrag", rb.angularDrag);
    ReadField(record, "useGravity", rb.useGravity);
    ReadField(record, "gravityScale", rb.gravityScale);
    ReadField(record, "freezePositionX", rb.freezePositionX);
    ReadField(record, "freezePositionY", rb.freezePositionY);
    ReadField(record, "freezePositionZ", rb.freezePositionZ);
    ReadField(record, "freezeRotationX", rb.freezeRotationX);
    ReadField(record, "freezeRotationY", rb.freezeRotationY);
    ReadField(record, "freezeRotationZ", rb.freezeRotationZ);
    ReadCode(record, "bodyType", rb.bodyType, 2);
    ReadCode(record, "collisionMode", rb.collisionMode, 2);
    ReadField(record, "velocity", rb.velocity);
    ReadField(record, "angularVelocity", rb.angularVelocity);
    ReadField(record, "maxVelocity", rb.maxVelocity);
    ReadField(record, "maxAngularVelocity", rb.maxAngularVelocity);
    ReadField(record, "isGrounded", rb.isGrounded);
    ReadField(record, "isSleeping", rb.isSleeping);
    return rb;
}

Json SerializeRigidbodyComponent(const RigidbodyComponent& rb)
{
    Json out = Json::object();
    out["mass"] = FieldToJson(rb.mass);
    out["drag"] = FieldToJson(rb.drag);
    out["angularDrag"] = FieldToJson(rb.angularDrag);
    out["useGravity"] = rb.useGravity;
    out["gravityScale"] = FieldToJson(rb.gravityScale);
    out["freezePositionX"] = Flag(rb.freezePositionX);
    out["freezePositionY"] = Flag(rb.freezePositionY);
    out["freezePositionZ"] = Flag(rb.freezePositionZ);
    out["freezeRotationX"] = Flag(rb.freezeRotationX);
    out["freezeRotationY"] = Flag(rb.freezeRotationY);
    out["freezeRotationZ"] = Flag(rb.freezeRotationZ);
    out["bodyType"] = static_cast<uint32_t>(rb.bodyType);
    out["collisionMode"] = static_cast<uint32_t>(rb.collisionMode);
    out["velocity"] = FieldToJson(rb.velocity);
    out["angularVelocity"] = FieldToJson(rb.angularVelocity);
    out["maxVelocity"] = FieldToJson(rb.maxVelocity);
    out["maxAngularVelocity"] = FieldToJson(rb.maxAngularVelocity);
    out["isGrounded"] = rb.isGrounded;
    out["isSleeping"] = rb.isSleeping;
    return out;
}

BoxColliderComponent DeserializeBoxColliderComponent(const Json& record)
{
    BoxColliderComponent box;
    ReadField(record, "center", box.center);
    ReadField(record, "size", box.size);
    ReadCategoryBits(record, box.categoryBits);
    ReadColliderTail(record, box);
    return box;
}

Json SerializeBoxColliderComponent(const BoxColliderComponent& box)
{
    Json out = Json::object();
    out["center"] = FieldToJson(box.center);
    out["size"] = FieldToJson(box.size);
    WriteColliderTail(out, box);
    return out;
}

SphereColliderComponent DeserializeSphereColliderComponent(const Json& record)
{
    SphereColliderComponent sphere;
    ReadField(record, "center", sphere.center);
    ReadField(record, "radius", sphere.radius);
    ReadCategoryBits(record, sphere.categoryBits);
    ReadColliderTail(record, sphere);
    return sphere;
}

Json SerializeSphereColliderComponent(const SphereColliderComponent& sphere)
{
    Json out = Json::object();
    out["center"] = FieldToJson(sphere.center);
    out["radius"] = FieldToJson(sphere.radius);
    WriteColliderTail(out, sphere);
    return out;
}

CapsuleColliderComponent DeserializeCapsuleColliderComponent(const Json& record)
{
    CapsuleColliderComponent capsule;
    ReadField(record, "center", capsule.center);
    ReadField(record, "radius", capsule.radius);
    ReadField(record, "height", capsule.height);
    ReadCode(record, "direction", capsule.direction, 2);
    ReadCategoryBits(record, capsule.categoryBits);
    ReadColliderTail(record, capsule);
    return capsule;
}

Json SerializeCapsuleColliderComponent(const CapsuleColliderComponent& capsule)
{
    Json out = Json::object();
    out["center"] = FieldToJson(capsule.center);
    out["radius"] = FieldToJson(capsule.radius);
    out["height"] = WriteRawFloat(capsule.height);
    out["direction"] = static_cast<uint32_t>(capsule.direction);
    WriteColliderTail(out, capsule);
    return out;
}

MeshColliderComponent DeserializeMeshColliderComponent(const Json& record)
{
    MeshColliderComponent mesh;
    ReadField(record, "convex", mesh.convex);
    ReadField(record, "autoGenerate", mesh.autoGenerate);
    ReadField(record, "categoryBits", mesh.categoryBits);
    ReadColliderTail(record, mesh);
    if (!record.is_object()) {
        return mesh;
    }
    if (const auto vertices = record.find("vertices"); vertices != record.end() && vertices->is_array()) {
        for (const Json& vertex : *vertices) {
            mesh.vertices.push_back(DeserializeVec3(vertex));
        }
        mesh.hasMeshData = !mesh.vertices.empty();
    }
    if (const auto indices = record.find("indices"); indices != record.end() && indices->is_array()) {
        for (const Json& index : *indices) {
            mesh.indices.push_back(JsonToUInt32(index));
        }
    }
    return mesh;
}

Json SerializeMeshColliderComponent(const MeshColliderComponent& mesh)
{
    Json out = Json::object();
    out["convex"] = mesh.convex;
    out["autoGenerate"] = mesh.autoGenerate;
    WriteColliderTail(out, mesh);
    if (mesh.hasMeshData && !mesh.vertices.empty()) {
        Json vertices = Json::array();
        for (const Math::Vector3& v : mesh.vertices) {
            vertices.push_back(SerializeVec3(v));
        }
        out["vertices"] = std::move(vertices);
        if (!mesh.convex && !mesh.indices.empty()) {
            out["indices"] = mesh.indices;
        }
    }
    return out;
}

BallSocketJointComponent DeserializeBallSocketJointComponent(const Json& record)
{
    BallSocketJointComponent joint;
    ReadAnchors(record, joint);
    ReadField(record, "useConeLimit", joint.useConeLimit);
    ReadField(record, "coneAngleLimit", joint.coneAngleLimit);
    ReadField(record, "useTwistLimit", joint.useTwistLimit);
    ReadField(record, "twistLowerLimit", joint.twistLowerLimit);
    ReadField(record, "twistUpperLimit", joint.twistUpperLimit);
    ReadField(record, "breakable", joint.breakable);
    ReadField(record, "breakForce", joint.breakForce);
    return joint;
}

Json SerializeBallSocketJointComponent(const BallSocketJointComponent& joint)
{
    Json out = WriteAnchors(joint);
    out["useConeLimit"] = Flag(joint.useConeLimit);
    out["coneAngleLimit"] = FieldToJson(joint.coneAngleLimit);
    out["useTwistLimit"] = Flag(joint.useTwistLimit);
    out["twistLowerLimit"] = FieldToJson(joint.twistLowerLimit);
    out["twistUpperLimit"] = FieldToJson(joint.twistUpperLimit);
    out["breakable"] = Flag(joint.breakable);
    out["breakForce"] = FieldToJson(joint.breakForce);
    return out;
}

DistanceJointComponent DeserializeDistanceJointComponent(const Json& record)
{
    DistanceJointComponent joint;
    ReadAnchors(record, joint);
    ReadField(record, "restDistance", joint.restDistance);
    ReadField(record, "tolerance", joint.tolerance);
    ReadField(record, "stiffness", joint.stiffness);
    ReadField(record, "breakable", joint.breakable);
    ReadField(record, "breakForce", joint.breakForce);
    return joint;
}

Json SerializeDistanceJointComponent(const DistanceJointComponent& joint)
{
    Json out = WriteAnchors(joint);
    out["restDistance"] = FieldToJson(joint.restDistance);
    out["tolerance"] = FieldToJson(joint.tolerance);
    out["stiffness"] = FieldToJson(joint.stiffness);
    out["breakable"] = Flag(joint.breakable);
    out["breakForce"] = FieldToJson(joint.breakForce);
    return out;
}

FixedJointComponent DeserializeFixedJointComponent(const Json& record)
{
    FixedJointComponent joint;
    ReadAnchors(record, joint);
    ReadField(record, "relativePosition", joint.relativePosition);
    ReadField(record, "relativeRotation", joint.relativeRotation);
    ReadField(record, "initialized", joint.initialized);
    ReadField(record, "breakable", joint.breakable);
    ReadField(record, "breakForce", joint.breakForce);
    return joint;
}

Json SerializeFixedJointComponent(const FixedJointComponent& joint)
{
    Json out = WriteAnchors(joint);
    out["relativePosition"] = FieldToJson(joint.relativePosition);
    out["relativeRotation"] = FieldToJson(joint.relativeRotation);
    out["initialized"] = Flag(joint.initialized);
    out["breakable"] = Flag(joint.breakable);
    out["breakForce"] = FieldToJson(joint.breakForce);
    return out;
}

HingeJointComponent DeserializeHingeJointComponent(const Json& record)
{
    HingeJointComponent joint;
    ReadAnchors(record, joint);
    ReadField(record, "axis", joint.axis);
    ReadField(record, "useLimits", joint.useLimits);
    ReadField(record, "lowerLimit", joint.lowerLimit);
    ReadField(record, "upperLimit", joint.upperLimit);
    ReadField(record, "useMotor", joint.useMotor);
    ReadField(record, "motorSpeed", joint.motorSpeed);
    ReadField(record, "motorMaxForce", joint.motorMaxForce);
    ReadField(record, "breakable", joint.breakable);
    ReadField(record, "breakForce", joint.breakForce);
    return joint;
}

Json SerializeHingeJointComponent(const HingeJointComponent& joint)
{
    Json out = WriteAnchors(joint);
    out["axis"] = FieldToJson(joint.axis);
    out["useLimits"] = Flag(joint.useLimits);
    out["lowerLimit"] = FieldToJson(joint.lowerLimit);
    out["upperLimit"] = FieldToJson(joint.upperLimit);
    out["useMotor"] = Flag(joint.useMotor);
    out["motorSpeed"] = FieldToJson(joint.motorSpeed);
    out["motorMaxForce"] = FieldToJson(joint.motorMaxForce);
    out["breakable"] = Flag(joint.breakable);
    out["breakForce"] = FieldToJson(joint.breakForce);
    return out;
}

SliderJointComponent DeserializeSliderJointComponent(const Json& record)
{
    SliderJointComponent joint;
    ReadAnchors(record, joint);
    ReadField(record, "slideAxis", joint.slideAxis);
    ReadField(record, "useLimits", joint.useLimits);
    ReadField(record, "lowerLimit", joint.lowerLimit);
    ReadField(record, "upperLimit", joint.upperLimit);
    ReadField(record, "useMotor", joint.useMotor);
    ReadField(record, "motorSpeed", joint.motorSpeed);
    ReadField(record, "motorMaxForce", joint.motorMaxForce);
    ReadField(record, "breakable", joint.breakable);
    ReadField(record, "breakForce", joint.breakForce);
    return joint;
}

Json SerializeSliderJointComponent(const SliderJointComponent& joint)
{
    Json out = WriteAnchors(joint);
    out["slideAxis"] = FieldToJson(joint.slideAxis);
    out["useLimits"] = Flag(joint.useLimits);
    out["lowerLimit"] = FieldToJson(joint.lowerLimit);
    out["upperLimit"] = FieldToJson(joint.upperLimit);
    out["useMotor"] = Flag(joint.useMotor);
    out["motorSpeed"] = FieldToJson(joint.motorSpeed);
    out["motorMaxForce"] = FieldToJson(joint.motorMaxForce);
    out["breakable"] = Flag(joint.breakable);
    out["breakForce"] = FieldToJson(joint.breakForce);
    return out;
}

SpringJointComponent DeserializeSpringJointComponent(const Json& record)
{
    SpringJointComponent joint;
    ReadAnchors(record, joint);
    ReadField(record, "restLength", joint.restLength);
    ReadField(record, "springConstant", joint.springConstant);
    ReadField(record, "dampingCoefficient", joint.dampingCoefficient);
    ReadField(record, "minDistance", joint.minDistance);
    ReadField(record, "maxDistance", joint.maxDistance);
    ReadField(record, "breakable", joint.breakable);
    ReadField(record, "breakForce", joint.breakForce);
    return joint;
}

Json SerializeSpringJointComponent(const SpringJointComponent& joint)
{
    Json out = WriteAnchors(joint);
    out["restLength"] = FieldToJson(joint.restLength);
    out["springConstant"] = FieldToJson(joint.springConstant);
    out["dampingCoefficient"] = FieldToJson(joint.dampingCoefficient);
    out["minDistance"] = FieldToJson(joint.minDistance);
    out["maxDistance"] = FieldToJson(joint.maxDistance);
    out["breakable"] = Flag(joint.breakable);
    out["breakForce"] = FieldToJson(joint.breakForce);
    return out;
}

#define ORVEK_PHYSICS_RECORD(Key, Type) \
    table.Add(MakeSceneRecord<Type, &Deserialize##Type, &Serialize##Type>(Key))

void RegisterPhysicsRecords(SceneRecordTable& table)
{
    ORVEK_PHYSICS_RECORD("rigidbody", RigidbodyComponent);
    ORVEK_PHYSICS_RECORD("boxCollider", BoxColliderComponent);
    ORVEK_PHYSICS_RECORD("sphereCollider", SphereColliderComponent);
    ORVEK_PHYSICS_RECORD("capsuleCollider", CapsuleColliderComponent);
    ORVEK_PHYSICS_RECORD("meshCollider", MeshColliderComponent);
    ORVEK_PHYSICS_RECORD("ballSocketJoint", BallSocketJointComponent);
    ORVEK_PHYSICS_RECORD("distanceJoint", DistanceJointComponent);
    ORVEK_PHYSICS_RECORD("fixedJoint", FixedJointComponent);
    ORVEK_PHYSICS_RECORD("hingeJoint", HingeJointComponent);
    ORVEK_PHYSICS_RECORD("sliderJoint", SliderJointComponent);
    ORVEK_PHYSICS_RECORD("springJoint", SpringJointComponent);
}

#undef ORVEK_PHYSICS_RECORD

} // namespace Orvek::Scene
