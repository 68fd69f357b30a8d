/*
 * Converts the 3D rigid body, collider and joint components to JSON records and back, and
 * registers those conversions with the scene record table. Field lists pair each key with a member
 * and drive both directions; colliders add a shared tail to their shape keys, and joints put
 * shared anchors before their own keys. The mesh collider is handled by hand because its arrays
 * are written conditionally. Readers start from a default-constructed component. Joint ids come
 * out of a reader as saved and are translated to loaded entities by a separate remap step, which
 * needs the joint to be in the world already.
 */
#include "Scene/SceneRecordsPhysics.h"

#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

/// "categoryBits", or in its absence the old single-layer key "layer".
void ReadCategoryBits(const Json& record, uint32_t& categoryBits)
{
    // A record that is not an object holds neither key, so the bits stay as the caller passed them
    // in, which is the component's default.
    if (!record.is_object()) {
        return;
    }
    // The mere presence of the new key decides: when both are stored, "layer" is not looked at,
    // whatever "categoryBits" holds.
    if (record.contains("categoryBits")) {
        ReadField(record, "categoryBits", categoryBits);
    } else if (const auto layer = record.find("layer"); layer != record.end()) {
        // Turns a layer index into a mask with one bit set: layer 3 gives 1 << 3 = 8, and layer 35
        // gives the same, as 35 % 32 = 3. The remainder keeps the shift below 32, since shifting a
        // 32-bit value by its width or more is undefined in C++.
        categoryBits = 1u << (JsonToUInt32(*layer) % 32u);
    }
}

/// The fields every collider shares, after its shape keys.
template <typename T>
void ReadColliderTail(const Json& record, T& collider)
{
    // The category bits are left to the caller, because the box, sphere and capsule accept the old
    // "layer" key for them while the mesh collider reads only the new one.
    ReadField(record, "isTrigger", collider.isTrigger);
    ReadField(record, "friction", collider.friction);
    ReadField(record, "bounciness", collider.bounciness);
    ReadField(record, "collisionMask", collider.collisionMask);
}

/// The shared fields as written (read by ReadCategoryBits and ReadColliderTail).
template <typename T>
constexpr auto kColliderTailFields = Fields(Field("isTrigger", &T::isTrigger), Field("friction", &T::friction),
                                            Field("bounciness", &T::bounciness),
                                            Field("categoryBits", &T::categoryBits),
                                            Field("collisionMask", &T::collisionMask));

// Writes "categoryBits" and not "layer", so a record loaded through the old key is saved in the
// new form: layer 3 comes back as categoryBits 8.
template <typename T>
void WriteColliderTail(Json& out, const T& collider)
{
    WriteFields(out, collider, kColliderTailFields<T>);
}

// Shape lists hold only what is peculiar to one collider. They are passed by reference as template
// arguments, so they must stay constants with static storage and cannot become locals of a
// function.
constexpr auto kBoxShapeFields =
    Fields(Field("center", &BoxColliderComponent::center), Field("size", &BoxColliderComponent::size));
constexpr auto kSphereShapeFields =
    Fields(Field("center", &SphereColliderComponent::center), Field("radius", &SphereColliderComponent::radius));
/// The height alone is written exact; the axis is cut to 8 bits and kept only up to 2.
constexpr auto kCapsuleShapeFields =
    Fields(Field("center", &CapsuleColliderComponent::center), Field("radius", &CapsuleColliderComponent::radius),
           Field("height", &CapsuleColliderComponent::height, kFieldExact),
           RangedField("direction", &CapsuleColliderComponent::direction, 0, 2));

/// A collider whose shape keys are a plain list: the shape, then the category bits and the shared tail.
template <typename T, const auto& ShapeFields>
T ReadShapeCollider(const Json& record)
{
    // The member defaults set here are what remains for a key the record lacks, so changing a
    // default in the component also changes how older files load.
    T collider;
    ReadFields(record, collider, ShapeFields);
    ReadCategoryBits(record, collider.categoryBits);
    ReadColliderTail(record, collider);
    return collider;
}

// Shape first, then tail, from the same two lists that registration hands to the direct text
// writer. A key written here by hand, outside those lists, would appear in the JSON value but not
// in the directly written text.
template <typename T, const auto& ShapeFields>
Json WriteShapeCollider(const T& collider)
{
    Json out = Json::object();
    WriteFields(out, collider, ShapeFields);
    WriteColliderTail(out, collider);
    return out;
}

// The pointers name members of JointAnchors yet are applied to every joint type, which works only
// while each joint derives from it. The two entity ids are stored as plain values; they mean
// something after a load only once RemapJointEntities has run.
constexpr auto kJointAnchorFields =
    Fields(Field("entityA", &JointAnchors::entityA), Field("entityB", &JointAnchors::entityB),
           Field("anchorA", &JointAnchors::anchorA), Field("anchorB", &JointAnchors::anchorB));

/// A joint record: the shared anchors, then the joint's own list.
template <typename J, const auto& List>
J ReadJoint(const Json& record)
{
    // Both lists fill the same object, so a joint's own list must not name an anchor key again:
    // the second read would overwrite the first.
    J joint;
    ReadFields(record, joint, kJointAnchorFields);
    ReadFields(record, joint, List);
    return joint;
}

// Writes the ids the joint holds at the time of saving, untranslated; matching them to entities is
// left entirely to the load.
template <typename J, const auto& List>
Json WriteJoint(const J& joint)
{
    Json out = Json::object();
    WriteFields(out, joint, kJointAnchorFields);
    WriteFields(out, joint, List);
    return out;
}

/// Saved ids that the file itself holds become the load's entities; any other value is left as the record gave it.
template <typename J>
void RemapJointEntities(World& world, Entity entity, const SavedIdTable& ids)
{
    // The lookup gives null when the entity has no joint of this type, and then nothing is done.
    if (J* joint = world.GetComponent<J>(entity)) {
        // With a table that maps 7 to 42, ends 7 and 3 become 42 and 3, because 3 is not in it.
        // The table must be complete before this runs, as an id missing now is not looked up
        // again. It must also run once per load: if the table maps 7 to 9 and 9 to 4, a first pass
        // turns 7 into 9 and a second would turn that into 4.
        for (Entity* end : {&joint->entityA, &joint->entityB}) {
            if (const auto found = ids.entities.find(*end); found != ids.entities.end()) {
                *end = found->second;
            }
        }
    }
}

// Short name for the option carried by the joints' switches and the six freeze flags. useGravity,
// isGrounded and isSleeping go without it, so booleans are not all treated alike: keep the option
// with its key when moving or copying a field.
constexpr uint16_t kFlag = kFieldAsNumber;

// Motion is part of the record: velocity, angularVelocity, isGrounded and isSleeping are stored,
// so a body saved while moving is loaded with that motion. The two codes at the end accept 0 to 2,
// and their limits must be raised along with the enumerations.
constexpr auto kRigidbodyFields = Fields(
    Field("mass", &RigidbodyComponent::mass), Field("drag", &RigidbodyComponent::drag),
    Field("angularDrag", &RigidbodyComponent::angularDrag), Field("useGravity", &RigidbodyComponent::useGravity),
    Field("gravityScale", &RigidbodyComponent::gravityScale),
    Field("freezePositionX", &RigidbodyComponent::freezePositionX, kFlag),
    Field("freezePositionY", &RigidbodyComponent::freezePositionY, kFlag),
    Field("freezePositionZ", &RigidbodyComponent::freezePositionZ, kFlag),
    Field("freezeRotationX", &RigidbodyComponent::freezeRotationX, kFlag),
    Field("freezeRotationY", &RigidbodyComponent::freezeRotationY, kFlag),
    Field("freezeRotationZ", &RigidbodyComponent::freezeRotationZ, kFlag),
    Field("velocity", &RigidbodyComponent::velocity), Field("angularVelocity", &RigidbodyComponent::angularVelocity),
    Field("maxVelocity", &RigidbodyComponent::maxVelocity),
    Field("maxAngularVelocity", &RigidbodyComponent::maxAngularVelocity),
    Field("isGrounded", &RigidbodyComponent::isGrounded), Field("isSleeping", &RigidbodyComponent::isSleeping),
    RangedField("bodyType", &RigidbodyComponent::bodyType, 0, 2),
    RangedField("collisionMode", &RigidbodyComponent::collisionMode, 0, 2));

// Holds only the joint's own keys, since ReadJoint and WriteJoint handle the anchors. The
// breakable and breakForce entries recur in every joint list because they point into that joint's
// own type.
constexpr auto kBallSocketFields = Fields(Field("useConeLimit", &BallSocketJointComponent::useConeLimit, kFlag),
                                          Field("coneAngleLimit", &BallSocketJointComponent::coneAngleLimit),
                                          Field("useTwistLimit", &BallSocketJointComponent::useTwistLimit, kFlag),
                                          Field("twistLowerLimit", &BallSocketJointComponent::twistLowerLimit),
                                          Field("twistUpperLimit", &BallSocketJointComponent::twistUpperLimit),
                                          Field("breakable", &BallSocketJointComponent::breakable, kFlag),
                                          Field("breakForce", &BallSocketJointComponent::breakForce));

constexpr auto kDistanceFields = Fields(Field("restDistance", &DistanceJointComponent::restDistance),
                                        Field("tolerance", &DistanceJointComponent::tolerance),
                                        Field("stiffness", &DistanceJointComponent::stiffness),
                                        Field("breakable", &DistanceJointComponent::breakable, kFlag),
                                        Field("breakForce", &DistanceJointComponent::breakForce));

// The initialized flag is stored together with the relative position and rotation. Dropping the
// pose keys while keeping the flag would load a joint marked as initialized but holding a default
// pose.
constexpr auto kFixedFields = Fields(Field("relativePosition", &FixedJointComponent::relativePosition),
                                     Field("relativeRotation", &FixedJointComponent::relativeRotation),
                                     Field("initialized", &FixedJointComponent::initialized, kFlag),
                                     Field("breakable", &FixedJointComponent::breakable, kFlag),
                                     Field("breakForce", &FixedJointComponent::breakForce));

/// Hinge and slider share their limit and motor keys; only the axis key differs.
template <typename J>
constexpr auto LimitMotorFields()
{
    // A template because a member pointer belongs to one struct: each call builds the same eight
    // keys for the given joint type. Any J must therefore have members with exactly these names.
    return Fields(Field("useLimits", &J::useLimits, kFlag), Field("lowerLimit", &J::lowerLimit),
                  Field("upperLimit", &J::upperLimit), Field("useMotor", &J::useMotor, kFlag),
                  Field("motorSpeed", &J::motorSpeed), Field("motorMaxForce", &J::motorMaxForce),
                  Field("breakable", &J::breakable, kFlag), Field("breakForce", &J::breakForce));
}
// tuple_cat joins the axis entry and the eight shared ones into a single flat list of nine, so the
// readers and writers need no case for nested lists.
constexpr auto kHingeFields =
    std::tuple_cat(Fields(Field("axis", &HingeJointComponent::axis)), LimitMotorFields<HingeJointComponent>());
constexpr auto kSliderFields = std::tuple_cat(Fields(Field("slideAxis", &SliderJointComponent::slideAxis)),
                                              LimitMotorFields<SliderJointComponent>());

// The slack range here uses minDistance and maxDistance, keys of its own, so LimitMotorFields does
// not fit this joint.
constexpr auto kSpringFields = Fields(Field("restLength", &SpringJointComponent::restLength),
                                      Field("springConstant", &SpringJointComponent::springConstant),
                                      Field("dampingCoefficient", &SpringJointComponent::dampingCoefficient),
                                      Field("minDistance", &SpringJointComponent::minDistance),
                                      Field("maxDistance", &SpringJointComponent::maxDistance),
                                      Field("breakable", &SpringJointComponent::breakable, kFlag),
                                      Field("breakForce", &SpringJointComponent::breakForce));

} // namespace

// The rigid body has neither shared tail nor anchors, so one list covers the whole record and no
// template of this file is needed.
RigidbodyComponent DeserializeRigidbodyComponent(const Json& record)
{
    return ReadRecordFields<RigidbodyComponent>(record, kRigidbodyFields);
}

Json SerializeRigidbodyComponent(const RigidbodyComponent& rb) { return WriteRecordFields(rb, kRigidbodyFields); }

// Gives the template a plain function name. The registration macros build "Deserialize" plus the
// type name and take that function's address, so the name has to follow this pattern; the same
// holds for the other readers and writers here.
BoxColliderComponent DeserializeBoxColliderComponent(const Json& record)
{
    return ReadShapeCollider<BoxColliderComponent, kBoxShapeFields>(record);
}

Json SerializeBoxColliderComponent(const BoxColliderComponent& box)
{
    return WriteShapeCollider<BoxColliderComponent, kBoxShapeFields>(box);
}

SphereColliderComponent DeserializeSphereColliderComponent(const Json& record)
{
    return ReadShapeCollider<SphereColliderComponent, kSphereShapeFields>(record);
}

Json SerializeSphereColliderComponent(const SphereColliderComponent& sphere)
{
    return WriteShapeCollider<SphereColliderComponent, kSphereShapeFields>(sphere);
}

CapsuleColliderComponent DeserializeCapsuleColliderComponent(const Json& record)
{
    return ReadShapeCollider<CapsuleColliderComponent, kCapsuleShapeFields>(record);
}

// The exact output of the height comes from its option in kCapsuleShapeFields, not from this
// function, so it is changed there.
Json SerializeCapsuleColliderComponent(const CapsuleColliderComponent& capsule)
{
    return WriteShapeCollider<CapsuleColliderComponent, kCapsuleShapeFields>(capsule);
}

// Reads "categoryBits" directly, so unlike in the other three colliders an old "layer" key has no
// effect here.
MeshColliderComponent DeserializeMeshColliderComponent(const Json& record)
{
    MeshColliderComponent mesh;
    ReadField(record, "convex", mesh.convex);
    ReadField(record, "autoGenerate", mesh.autoGenerate);
    ReadField(record, "categoryBits", mesh.categoryBits);
    ReadColliderTail(record, mesh);
    // The array lookups below use the record as an object; for anything else the component is
    // returned without geometry from the record.
    if (!record.is_object()) {
        return mesh;
    }
    if (const auto vertices = record.find("vertices"); vertices != record.end() && vertices->is_array()) {
        for (const Json& vertex : *vertices) {
            // Every element adds a vertex, whatever its form, so positions in the list equal
            // positions in the file. Skipping one would shift all later vertices and make the
            // indices point at the wrong ones.
            mesh.vertices.push_back(DeserializeVec3(vertex));
        }
        // Set only when the key holds an array: an empty array gives false, while a missing key
        // leaves the component's default.
        mesh.hasMeshData = !mesh.vertices.empty();
    }
    if (const auto indices = record.find("indices"); indices != record.end() && indices->is_array()) {
        // Indices are taken even for a convex collider, although the writer leaves them out for
        // one, so they disappear when such a record is loaded and saved again.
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
    // Both conditions must hold: a collider with eight vertices but hasMeshData false saves no
    // geometry at all, and the flag without vertices saves none either.
    if (mesh.hasMeshData && !mesh.vertices.empty()) {
        Json vertices = Json::array();
        for (const Math::Vector3& v : mesh.vertices) {
            vertices.push_back(SerializeVec3(v));
        }
        out["vertices"] = std::move(vertices);
        // Nested in the vertex branch because indices mean nothing without vertices. Four vertices
        // and twelve indices are both written for a non-convex collider; with convex set, only the
        // four vertices are.
        if (!mesh.convex && !mesh.indices.empty()) {
            out["indices"] = mesh.indices;
        }
    }
    return out;
}

// The returned joint still carries the ids of the saved file; the remap step set at registration
// translates them later.
BallSocketJointComponent DeserializeBallSocketJointComponent(const Json& record)
{
    return ReadJoint<BallSocketJointComponent, kBallSocketFields>(record);
}

Json SerializeBallSocketJointComponent(const BallSocketJointComponent& joint)
{
    return WriteJoint<BallSocketJointComponent, kBallSocketFields>(joint);
}

DistanceJointComponent DeserializeDistanceJointComponent(const Json& record)
{
    return ReadJoint<DistanceJointComponent, kDistanceFields>(record);
}

Json SerializeDistanceJointComponent(const DistanceJointComponent& joint)
{
    return WriteJoint<DistanceJointComponent, kDistanceFields>(joint);
}

FixedJointComponent DeserializeFixedJointComponent(const Json& record)
{
    return ReadJoint<FixedJointComponent, kFixedFields>(record);
}

Json SerializeFixedJointComponent(const FixedJointComponent& joint)
{
    return WriteJoint<FixedJointComponent, kFixedFields>(joint);
}

// The list already contains the shared limit and motor keys through tuple_cat, so the hinge passes
// a single list like every other joint.
HingeJointComponent DeserializeHingeJointComponent(const Json& record)
{
    return ReadJoint<HingeJointComponent, kHingeFields>(record);
}

Json SerializeHingeJointComponent(const HingeJointComponent& joint)
{
    return WriteJoint<HingeJointComponent, kHingeFields>(joint);
}

SliderJointComponent DeserializeSliderJointComponent(const Json& record)
{
    return ReadJoint<SliderJointComponent, kSliderFields>(record);
}

Json SerializeSliderJointComponent(const SliderJointComponent& joint)
{
    return WriteJoint<SliderJointComponent, kSliderFields>(joint);
}

SpringJointComponent DeserializeSpringJointComponent(const Json& record)
{
    return ReadJoint<SpringJointComponent, kSpringFields>(record);
}

Json SerializeSpringJointComponent(const SpringJointComponent& joint)
{
    return WriteJoint<SpringJointComponent, kSpringFields>(joint);
}

// Registers a reader and writer only, with no direct text writer and no field description. The
// mesh collider uses it because a fixed list cannot express arrays that are written only under
// conditions.
#define ORVEK_PHYSICS_RECORD(Type) table.Add(MakeSceneRecord<Type, &Deserialize##Type, &Serialize##Type>())
/// A record whose writer is the listed fields of Lists, with their direct writer beside it.
#define ORVEK_PHYSICS_LISTED_RECORD(Type, ...)                                                \
    table.Add(DescribedBy<Type, __VA_ARGS__>(                                                 \
        WithTextWriter<Type, &WriteListedRecordText<Type, FloatStyle::Rounded, __VA_ARGS__>>( \
            MakeSceneRecord<Type, &Deserialize##Type, &Serialize##Type>())))
// The record is built in a local so that remap can be set, and it must be complete before Add
// because the local ends with the block. The anchors precede List in the text writer and the
// description, as in WriteJoint. The do/while(false) makes the expansion one statement and gives
// each use its own scope, so six uses in one function do not clash over the name joint.
#define ORVEK_PHYSICS_JOINT_RECORD(Type, List)                                                                 \
    do {                                                                                                       \
        SceneRecord joint =                                                                                    \
            WithTextWriter<Type, &WriteListedRecordText<Type, FloatStyle::Rounded, kJointAnchorFields, List>>( \
                MakeSceneRecord<Type, &Deserialize##Type, &Serialize##Type>());                                \
        joint.remap = &RemapJointEntities<Type>;                                                               \
        joint = DescribedBy<Type, kJointAnchorFields, List>(joint);                                            \
        table.Add(joint);                                                                                      \
    } while (false)

void RegisterPhysicsRecords(SceneRecordTable& table)
{
    ORVEK_PHYSICS_LISTED_RECORD(RigidbodyComponent, kRigidbodyFields);
    // The lists after the type must be the ones the collider's Serialize function uses, in the
    // same order, so that both ways of writing give the same fields.
    ORVEK_PHYSICS_LISTED_RECORD(BoxColliderComponent, kBoxShapeFields, kColliderTailFields<BoxColliderComponent>);
    ORVEK_PHYSICS_LISTED_RECORD(SphereColliderComponent, kSphereShapeFields,
                                kColliderTailFields<SphereColliderComponent>);
    ORVEK_PHYSICS_LISTED_RECORD(CapsuleColliderComponent, kCapsuleShapeFields,
                                kColliderTailFields<CapsuleColliderComponent>);
    ORVEK_PHYSICS_RECORD(MeshColliderComponent);
    // Joints need their own macro for the remap step: registered through the plain one, they would
    // keep the ids of the saved file after a load.
    ORVEK_PHYSICS_JOINT_RECORD(BallSocketJointComponent, kBallSocketFields);
    ORVEK_PHYSICS_JOINT_RECORD(DistanceJointComponent, kDistanceFields);
    ORVEK_PHYSICS_JOINT_RECORD(FixedJointComponent, kFixedFields);
    ORVEK_PHYSICS_JOINT_RECORD(HingeJointComponent, kHingeFields);
    ORVEK_PHYSICS_JOINT_RECORD(SliderJointComponent, kSliderFields);
    ORVEK_PHYSICS_JOINT_RECORD(SpringJointComponent, kSpringFields);
}

#undef ORVEK_PHYSICS_JOINT_RECORD
#undef ORVEK_PHYSICS_LISTED_RECORD
#undef ORVEK_PHYSICS_RECORD

} // namespace Orvek::Scene
