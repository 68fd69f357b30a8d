/*
 * Converts the 2D body, polygon collider, per-frame collider and 2D joint to JSON and back, key by
 * key, without field lists. Each key therefore stands once in a reader and once in a writer, and
 * the two have to be changed together. Readers return a default component for a record that is not
 * an object and otherwise overwrite the defaults with what they find. Body and joint vectors are
 * written rounded, polygon and frame vectors exact. The joint's connected entity is loaded as the
 * saved id and translated afterwards by the remap function attached at registration.
 */
#include "Scene/SceneRecordsPhysics2D.h"

#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scene/RecordFields.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using ECS::FrameCollider;
using ECS::PerFrameColliderComponent;
using ECS::PolygonCollider2DComponent;
using Physics::Body2DComponent;
using Physics::Body2DShapeType;
using Physics::Joint2DComponent;

namespace {

/// The first two elements of an array of at least two; anything else leaves v as it is.
void ReadPair(const Json& value, Math::Vector2& v)
{
    // Both components are replaced together, so a short array cannot leave a new x beside an old
    // y: [1.5, 2, 9] gives (1.5, 2), and [1.5] changes nothing.
    if (value.is_array() && value.size() >= 2) {
        v = {JsonToFloat(value[0]), JsonToFloat(value[1])};
    }
}

void ReadPairField(const Json& record, const char* key, Math::Vector2& v)
{
    if (const Json* found = FindField(record, key)) {
        ReadPair(*found, v);
    }
}

/// An integer code through the int conversion, kept only within [low, high].
template <typename T>
void ReadCode(const Json& record, const char* key, T& field, int32_t low, int32_t high)
{
    if (const Json* found = FindField(record, key)) {
        // The range is tested on the full 32-bit number, before the cast. Were it narrowed to an
        // 8-bit type first, 259 would become 3 and pass as a valid shape; here it is refused and
        // the field keeps its value, as it does for a negative code.
        const int32_t code = JsonToInt32(*found);
        if (code >= low && code <= high) {
            field = static_cast<T>(code);
        }
    }
}

// Widening a float to double loses nothing, so the number converts back to the same float. It
// shows more digits for that: 0.1f is written as about 0.10000000149.
Json ExactPair(const Math::Vector2& v) { return Json::array({double(v.x), double(v.y)}); }

// Sends both components through WriteFloat, the same path the single floats of the body and joint
// records take.
Json RoundedPair(const Math::Vector2& v) { return Json::array({WriteFloat(v.x), WriteFloat(v.y)}); }

void RemapConnectedEntity(ECS::World& world, ECS::Entity entity, const SavedIdTable& ids)
{
    // Only an id the file itself holds is translated; any other value is left as the record gave it.
    if (Joint2DComponent* joint = world.GetComponent<Joint2DComponent>(entity)) {
        // With a table that maps 7 to 42, a connected id of 7 becomes 42. The lookup is not
        // repeatable: a second run could find the new id among the saved ones and translate it
        // again.
        if (const auto found = ids.entities.find(joint->connectedEntity); found != ids.entities.end()) {
            joint->connectedEntity = found->second;
        }
    }
}

} // namespace

Body2DComponent DeserializeBody2DComponent(const Json& record)
{
    Body2DComponent b;
    if (!record.is_object()) {
        return b;
    }
    // The bounds stand for the codes of Body2DShapeType. A shape added to that enumeration needs a
    // higher limit here, or it will be saved but load as the default shape.
    ReadCode(record, "shapeType", b.shapeType, 0, 3);
    // The dimensions of circle, box and capsule are all read whatever the shape type is, and all
    // written too, so the values of the shapes not in use survive a save and load.
    ReadField(record, "circleRadius", b.circleRadius);
    ReadPairField(record, "circleOffset", b.circleOffset);
    ReadPairField(record, "boxHalfExtents", b.boxHalfExtents);
    ReadPairField(record, "boxOffset", b.boxOffset);
    ReadField(record, "boxRotation", b.boxRotation);
    ReadField(record, "capsuleRadius", b.capsuleRadius);
    ReadField(record, "capsuleHeight", b.capsuleHeight);
    ReadPairField(record, "capsuleOffset", b.capsuleOffset);
    ReadField(record, "isStatic", b.isStatic);
    ReadField(record, "isKinematic", b.isKinematic);
    ReadField(record, "isSensor", b.isSensor);
    ReadField(record, "fixedRotation", b.fixedRotation);
    ReadField(record, "gravityScale", b.gravityScale);
    ReadField(record, "linearDamping", b.linearDamping);
    ReadField(record, "angularDamping", b.angularDamping);
    ReadField(record, "friction", b.friction);
    ReadField(record, "restitution", b.restitution);
    ReadField(record, "density", b.density);
    ReadField(record, "categoryBits", b.categoryBits);
    ReadField(record, "collisionMask", b.collisionMask);
    return b;
}

Json SerializeBody2DComponent(const Body2DComponent& b)
{
    Json out = Json::object();
    // The enumeration is stored as its number, the form ReadCode takes back, so reordering its
    // values would change the meaning of saved files.
    out["shapeType"] = static_cast<uint32_t>(b.shapeType);
    out["circleRadius"] = WriteFloat(b.circleRadius);
    out["circleOffset"] = RoundedPair(b.circleOffset);
    out["boxHalfExtents"] = RoundedPair(b.boxHalfExtents);
    out["boxOffset"] = RoundedPair(b.boxOffset);
    out["boxRotation"] = WriteFloat(b.boxRotation);
    out["capsuleRadius"] = WriteFloat(b.capsuleRadius);
    out["capsuleHeight"] = WriteFloat(b.capsuleHeight);
    out["capsuleOffset"] = RoundedPair(b.capsuleOffset);
    out["isStatic"] = b.isStatic;
    out["isKinematic"] = b.isKinematic;
    out["isSensor"] = b.isSensor;
    out["fixedRotation"] = b.fixedRotation;
    out["gravityScale"] = WriteFloat(b.gravityScale);
    out["linearDamping"] = WriteFloat(b.linearDamping);
    out["angularDamping"] = WriteFloat(b.angularDamping);
    out["friction"] = WriteFloat(b.friction);
    out["restitution"] = WriteFloat(b.restitution);
    out["density"] = WriteFloat(b.density);
    out["categoryBits"] = b.categoryBits;
    out["collisionMask"] = b.collisionMask;
    return out;
}

PolygonCollider2DComponent DeserializePolygonCollider2DComponent(const Json& record)
{
    PolygonCollider2DComponent c;
    if (!record.is_object()) {
        return c;
    }
    if (const Json* vertices = FindField(record, "vertices"); vertices != nullptr && vertices->is_array()) {
        for (const Json& vertex : *vertices) {
            // A malformed vertex is dropped and later ones move up: [[0,0],[1],[1,1]] gives two
            // vertices. The 3D mesh collider keeps a place for every element instead, since its
            // indices count on positions; this record has no index list.
            if (vertex.is_array() && vertex.size() >= 2) {
                c.vertices.push_back({JsonToFloat(vertex[0]), JsonToFloat(vertex[1])});
            }
        }
    }
    ReadField(record, "isTrigger", c.isTrigger);
    ReadField(record, "friction", c.friction);
    ReadField(record, "bounciness", c.bounciness);
    ReadField(record, "categoryBits", c.categoryBits);
    ReadField(record, "collisionMask", c.collisionMask);
    return c;
}

Json SerializePolygonCollider2DComponent(const PolygonCollider2DComponent& c)
{
    Json out = Json::object();
    Json vertices = Json::array();
    for (const Math::Vector2& v : c.vertices) {
        // Polygon points are written exact, so repeated saving and loading does not move them,
        // while friction and bounciness next to them go through WriteFloat.
        vertices.push_back(ExactPair(v));
    }
    out["vertices"] = std::move(vertices);
    out["isTrigger"] = c.isTrigger;
    out["friction"] = WriteFloat(c.friction);
    out["bounciness"] = WriteFloat(c.bounciness);
    out["categoryBits"] = c.categoryBits;
    out["collisionMask"] = c.collisionMask;
    return out;
}

PerFrameColliderComponent DeserializePerFrameColliderComponent(const Json& record)
{
    PerFrameColliderComponent c;
    if (!record.is_object()) {
        return c;
    }
    ReadField(record, "autoApply", c.autoApply);
    if (const Json* frames = FindField(record, "frameColliders"); frames != nullptr && frames->is_array()) {
        for (const Json& element : *frames) {
            // Declared inside the loop so that each entry starts from defaults; outside it, a
            // missing key would take over the value of the frame before.
            FrameCollider frame;
            if (element.is_object()) {
                ReadPairField(element, "offset", frame.offset);
                ReadPairField(element, "size", frame.size);
                ReadField(element, "enabled", frame.enabled);
            }
            // Added even when the element is not an object. An entry has no frame number, so its
            // position is all that identifies it: [a, null, b] must give three entries with
            // defaults in the middle, or b would move to the second place.
            c.frameColliders.push_back(frame);
        }
    }
    return c;
}

Json SerializePerFrameColliderComponent(const PerFrameColliderComponent& c)
{
    Json out = Json::object();
    out["autoApply"] = c.autoApply;
    // Built even when there are no frames, so the key is then written as an empty array.
    Json frames = Json::array();
    for (const FrameCollider& frame : c.frameColliders) {
        Json element = Json::object();
        element["offset"] = ExactPair(frame.offset);
        element["size"] = ExactPair(frame.size);
        element["enabled"] = frame.enabled;
        frames.push_back(std::move(element));
    }
    out["frameColliders"] = std::move(frames);
    return out;
}

Joint2DComponent DeserializeJoint2DComponent(const Json& record)
{
    Joint2DComponent j;
    if (!record.is_object()) {
        return j;
    }
    // Accepts the codes 0 to 4; any other number leaves the default joint type, while the
    // remaining keys are still read.
    ReadCode(record, "type", j.type, 0, 4);
    // Still the id from the saved file at this point; RemapConnectedEntity replaces it once the
    // component is in the world.
    ReadField(record, "connectedEntity", j.connectedEntity);
    ReadPairField(record, "anchorA", j.anchorA);
    ReadPairField(record, "anchorB", j.anchorB);
    // Limits, motor, axis and length settings are read for every joint type, not only for the type
    // that was just read, and the writer stores them all in the same way.
    ReadField(record, "enableLimit", j.enableLimit);
    ReadField(record, "lowerAngle", j.lowerAngle);
    ReadField(record, "upperAngle", j.upperAngle);
    ReadField(record, "enableMotor", j.enableMotor);
    ReadField(record, "motorSpeed", j.motorSpeed);
    ReadField(record, "maxMotorTorque", j.maxMotorTorque);
    ReadPairField(record, "axis", j.axis);
    ReadField(record, "lowerTranslation", j.lowerTranslation);
    ReadField(record, "upperTranslation", j.upperTranslation);
    ReadField(record, "length", j.length);
    ReadField(record, "minLength", j.minLength);
    ReadField(record, "maxLength", j.maxLength);
    ReadField(record, "stiffness", j.stiffness);
    ReadField(record, "damping", j.damping);
    ReadField(record, "collideConnected", j.collideConnected);
    return j;
}

Json SerializeJoint2DComponent(const Joint2DComponent& j)
{
    Json out = Json::object();
    out["type"] = j.type;
    // The cast fixes the stored form as an unsigned 64-bit number, independent of how the Entity
    // type is defined.
    out["connectedEntity"] = static_cast<uint64_t>(j.connectedEntity);
    out["anchorA"] = RoundedPair(j.anchorA);
    out["anchorB"] = RoundedPair(j.anchorB);
    out["enableLimit"] = j.enableLimit;
    out["lowerAngle"] = WriteFloat(j.lowerAngle);
    out["upperAngle"] = WriteFloat(j.upperAngle);
    out["enableMotor"] = j.enableMotor;
    out["motorSpeed"] = WriteFloat(j.motorSpeed);
    out["maxMotorTorque"] = WriteFloat(j.maxMotorTorque);
    out["axis"] = RoundedPair(j.axis);
    out["lowerTranslation"] = WriteFloat(j.lowerTranslation);
    out["upperTranslation"] = WriteFloat(j.upperTranslation);
    out["length"] = WriteFloat(j.length);
    out["minLength"] = WriteFloat(j.minLength);
    out["maxLength"] = WriteFloat(j.maxLength);
    out["stiffness"] = WriteFloat(j.stiffness);
    out["damping"] = WriteFloat(j.damping);
    out["collideConnected"] = j.collideConnected;
    return out;
}

void RegisterPhysics2DRecords(SceneRecordTable& table)
{
    table.Add(MakeSceneRecord<Body2DComponent, &DeserializeBody2DComponent, &SerializeBody2DComponent>());
    table.Add(MakeSceneRecord<PolygonCollider2DComponent, &DeserializePolygonCollider2DComponent,
                              &SerializePolygonCollider2DComponent>());
    table.Add(MakeSceneRecord<PerFrameColliderComponent, &DeserializePerFrameColliderComponent,
                              &SerializePerFrameColliderComponent>());
    // The joint record is held in a local because it needs one more member than MakeSceneRecord
    // fills. remap has to be set before Add; the three records above hold no entity ids and are
    // added directly.
    SceneRecord joint = MakeSceneRecord<Joint2DComponent, &DeserializeJoint2DComponent, &SerializeJoint2DComponent>();
    joint.remap = &RemapConnectedEntity;
    table.Add(joint);
}

} // namespace Orvek::Scene
