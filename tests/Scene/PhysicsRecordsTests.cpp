/*
 * Checks the JSON forms of 3D rigidbodies, colliders and joints, mostly by calling the Deserialize
 * and Serialize functions directly on small literals. That shows the component fields themselves,
 * including defaults, refusals by exception and the kind of number written. Two tests go further:
 * one looks up the record keys in the shared SceneRecordTable, and one loads a whole scene to see
 * joint entity ids translated. The direct calls do no such translation, so ids there come back as
 * given.
 */
#include <gtest/gtest.h>

#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneRecordsPhysics.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Scene {
namespace {

using Math::Vector3;

Json Parse(const char* text) { return Json::parse(text); }

TEST(PhysicsRecordsTest, EmptyRigidbodyIsADefaultDynamicBody)
{
    const ECS::RigidbodyComponent rb = DeserializeRigidbodyComponent(Parse("{}"));
    EXPECT_FLOAT_EQ(rb.mass, 1.0f);
    EXPECT_TRUE(rb.useGravity);
    EXPECT_FLOAT_EQ(rb.angularDrag, 0.05f);
    EXPECT_FLOAT_EQ(rb.maxVelocity, 100.0f);
    EXPECT_FLOAT_EQ(rb.maxAngularVelocity, 50.0f);
    EXPECT_EQ(rb.bodyType, ECS::BodyType::Dynamic);
    EXPECT_FALSE(rb.freezeRotationY);
}

TEST(PhysicsRecordsTest, CodesAreCutToEightBitsAndRangeChecked)
{
    struct Case {
        const char* json;
        ECS::BodyType bodyType;
    };
    using B = ECS::BodyType;
    // The low eight bits are taken first and then checked: 258 is 256 + 2 and reads as 2, Static,
    // while 3 survives the cut but is out of range and falls back to Dynamic. Fractions are
    // truncated, 1.9 to 1, and true counts as 1.
    for (const Case& c : {Case{R"({"bodyType": 3})", B::Dynamic}, Case{R"({"bodyType": 258})", B::Static},
                          Case{R"({"bodyType": 1.9})", B::Kinematic}, Case{R"({"bodyType": true})", B::Kinematic}}) {
        EXPECT_EQ(DeserializeRigidbodyComponent(Parse(c.json)).bodyType, c.bodyType) << c.json;
    }
    EXPECT_EQ(DeserializeCapsuleColliderComponent(Parse(R"({"direction": 5})")).direction, 1);
    EXPECT_THROW(DeserializeRigidbodyComponent(Parse(R"({"mass": "heavy"})")), Json::type_error);
}

TEST(PhysicsRecordsTest, RigidbodyFlagsWriteAsNumbersAndReadBothForms)
{
    ECS::RigidbodyComponent rb;
    rb.freezeRotationY = true;
    const Json out = SerializeRigidbodyComponent(rb);
    EXPECT_EQ(out.at("freezeRotationY"), Json(1.0));
    // Json treats 1 and 1.0 as equal, so the check above would also pass for an integer; this one
    // pins the float form.
    EXPECT_TRUE(out.at("freezeRotationY").is_number_float());
    EXPECT_EQ(out.at("useGravity"), Json(true));
    EXPECT_EQ(out.size(), 19u);
    EXPECT_TRUE(DeserializeRigidbodyComponent(out).freezeRotationY);
    EXPECT_TRUE(DeserializeRigidbodyComponent(Parse(R"({"freezeRotationY": true})")).freezeRotationY);
    EXPECT_FALSE(DeserializeRigidbodyComponent(Parse(R"({"useGravity": 0.0})")).useGravity);
}

TEST(PhysicsRecordsTest, LayerStandsInForCategoryBits)
{
    // A layer number becomes one bit: 1 << 3 is 8. An explicit categoryBits wins over it, so the
    // next record gives 5.
    EXPECT_EQ(DeserializeBoxColliderComponent(Parse(R"({"layer": 3})")).categoryBits, 8u);
    EXPECT_EQ(DeserializeBoxColliderComponent(Parse(R"({"layer": 3, "categoryBits": 5})")).categoryBits, 5u);
    EXPECT_EQ(DeserializeSphereColliderComponent(Parse(R"({"layer": 0})")).categoryBits, 1u);
    // Layer numbers wrap at 32: 33 mod 32 is 1, and 1 << 1 is 2.
    EXPECT_EQ(DeserializeCapsuleColliderComponent(Parse(R"({"layer": 33})")).categoryBits, 2u);
    EXPECT_FALSE(SerializeBoxColliderComponent({}).contains("layer"));
    EXPECT_EQ(SerializeBoxColliderComponent({}).size(), 7u);
}

TEST(PhysicsRecordsTest, CapsuleHeightIsWrittenExact)
{
    ECS::CapsuleColliderComponent capsule;
    // The same value goes into both fields so that the difference in output comes from the writer
    // alone: radius is rounded to six decimals, 1.234568, and height is not.
    capsule.height = 1.2345678f;
    capsule.radius = 1.2345678f;
    const Json out = SerializeCapsuleColliderComponent(capsule);
    EXPECT_EQ(out.at("height").get<double>(), static_cast<double>(1.2345678f));
    EXPECT_EQ(out.at("radius").get<double>(), static_cast<double>(1.234568f));
    // At six decimals 1e-7 would become 0, and the saved capsule would have lost its height.
    capsule.height = 1e-7f;
    EXPECT_NE(SerializeCapsuleColliderComponent(capsule).at("height").get<double>(), 0.0);
}

TEST(PhysicsRecordsTest, MeshDataRules)
{
    // An empty vertex list counts as no mesh data, and the writer then leaves out both lists
    // instead of writing empty ones.
    ECS::MeshColliderComponent empty = DeserializeMeshColliderComponent(Parse(R"({"vertices": []})"));
    EXPECT_FALSE(empty.hasMeshData);
    const Json emptyOut = SerializeMeshColliderComponent(empty);
    EXPECT_FALSE(emptyOut.contains("vertices"));
    EXPECT_FALSE(emptyOut.contains("indices"));

    ECS::MeshColliderComponent mixed =
        DeserializeMeshColliderComponent(Parse(R"({"vertices": [[1, 2, 3], 5, [1, 2]], "indices": [0, 1, 2]})"));
    // Entries that are not full triples still take a place in the list, so index 2 keeps meaning
    // the third vertex. Dropping them, as the 2D polygon reader does, would shift what the indices
    // point at.
    ASSERT_EQ(mixed.vertices.size(), 3u);
    EXPECT_EQ(mixed.vertices[0], (Vector3{1, 2, 3}));
    EXPECT_EQ(mixed.vertices[1], Vector3{});
    EXPECT_TRUE(mixed.hasMeshData);

    EXPECT_TRUE(SerializeMeshColliderComponent(mixed).contains("vertices"));
    // The record had no convex key, so convex is on by default and the indices stay in memory
    // without being written; turning it off below brings them back.
    EXPECT_FALSE(SerializeMeshColliderComponent(mixed).contains("indices")); // convex
    mixed.convex = false;
    EXPECT_EQ(SerializeMeshColliderComponent(mixed).at("indices"), Parse("[0, 1, 2]"));

    EXPECT_THROW(DeserializeMeshColliderComponent(Parse(R"({"indices": [0, 1, null]})")), Json::type_error);
}

TEST(PhysicsRecordsTest, NonObjectRecordsGiveDefaults)
{
    // Null and a bare number stand for records that are no objects; both read like an empty one.
    EXPECT_FLOAT_EQ(DeserializeSphereColliderComponent(Json()).radius, 0.5f);
    EXPECT_FLOAT_EQ(DeserializeFixedJointComponent(Json(4)).breakForce, 500.0f);
}

TEST(PhysicsRecordsTest, JointDefaultsAndForms)
{
    const ECS::HingeJointComponent hinge = DeserializeHingeJointComponent(Parse("{}"));
    EXPECT_EQ(hinge.entityA, 0u);
    EXPECT_EQ(hinge.axis, (Vector3{0, 1, 0}));
    EXPECT_FLOAT_EQ(hinge.lowerLimit, -180.0f);
    EXPECT_FLOAT_EQ(hinge.motorMaxForce, 100.0f);
    EXPECT_FLOAT_EQ(hinge.breakForce, 1000.0f);
    EXPECT_FLOAT_EQ(DeserializeDistanceJointComponent(Parse("{}")).breakForce, 1000.0f);
    // A short axis gives the zero vector, not the default (0, 1, 0) that a missing key gives.
    EXPECT_EQ(DeserializeHingeJointComponent(Parse(R"({"axis": [0, 1]})")).axis, Vector3{});

    for (const char* text : {R"({"useLimits": true})", R"({"useLimits": 1})", R"({"useLimits": 1.0})"}) {
        EXPECT_TRUE(DeserializeHingeJointComponent(Parse(text)).useLimits) << text;
    }
    EXPECT_FALSE(DeserializeHingeJointComponent(Parse(R"({"useLimits": null})")).useLimits);

    // Entity ids are stricter than flags and codes: a boolean is refused, though a whole number in
    // float form is taken.
    EXPECT_THROW(DeserializeBallSocketJointComponent(Parse(R"({"entityA": true})")), Json::type_error);
    EXPECT_EQ(DeserializeBallSocketJointComponent(Parse(R"({"entityA": 12.0})")).entityA, 12u);

    ECS::SliderJointComponent slider;
    slider.lowerLimit = -0.0000004f;
    slider.useLimits = true;
    const Json out = SerializeSliderJointComponent(slider);
    EXPECT_EQ(out.at("lowerLimit").get<double>(), 0.0);
    EXPECT_EQ(out.at("useLimits"), Json(1.0));
    EXPECT_EQ(out.size(), 13u);
}

TEST(PhysicsRecordsTest, JointsRoundTrip)
{
    ECS::SpringJointComponent spring;
    spring.entityA = 7;
    spring.entityB = 9;
    // These components are exact in binary and unchanged by rounding to six decimals, so the
    // vector can be compared with == after the round trip.
    spring.anchorB = {0.5f, 0.0f, -1.0f};
    spring.maxDistance = 3.0f;
    spring.breakable = true;
    const ECS::SpringJointComponent back = DeserializeSpringJointComponent(SerializeSpringJointComponent(spring));
    EXPECT_EQ(back.entityA, 7u);
    EXPECT_EQ(back.entityB, 9u);
    EXPECT_EQ(back.anchorB, spring.anchorB);
    EXPECT_FLOAT_EQ(back.maxDistance, 3.0f);
    EXPECT_TRUE(back.breakable);
    EXPECT_EQ(SerializeSpringJointComponent(spring).size(), 11u);
    EXPECT_EQ(SerializeBallSocketJointComponent({}).size(), 11u);
    EXPECT_EQ(SerializeDistanceJointComponent({}).size(), 9u);
    EXPECT_EQ(SerializeFixedJointComponent({}).size(), 9u);
    EXPECT_EQ(SerializeHingeJointComponent({}).size(), 13u);
}

TEST(PhysicsRecordsTest, EveryKeyIsInTheTable)
{
    for (const char* key :
         {"rigidbody", "boxCollider", "sphereCollider", "capsuleCollider", "meshCollider", "ballSocketJoint",
          "distanceJoint", "fixedJoint", "hingeJoint", "sliderJoint", "springJoint"}) {
        const SceneRecord* record = SceneRecordTable::Get().Find(key);
        ASSERT_NE(record, nullptr) << key;
        EXPECT_NE(record->read, nullptr) << key;
        EXPECT_NE(record->write, nullptr) << key;
    }
}

// A loaded scene or save joins the bodies its file named, not whatever entities now carry those ids.
TEST(PhysicsRecordsTest, JointEntitiesAreTranslatedWhenTheFileHoldsThem)
{
    ECS::World world;
    SceneSerializer loader(&world);
    const SceneLoadResult result = loader.LoadFromString(R"({"formatVersion": 1, "entities": [
        {"id": 20, "transform": {}},
        {"id": 30, "transform": {}},
        {"id": 40, "hingeJoint": {"entityA": 30, "entityB": 20}},
        {"id": 50, "springJoint": {"entityA": 30, "entityB": 99}}]})",
                                                         true);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.createdEntities.size(), 4u);
    const auto* hinge = world.GetComponent<ECS::HingeJointComponent>(result.createdEntities[2]);
    // The hinge names its bodies against file order, 30 then 20, so a mapping by position instead
    // of by saved id would swap them and fail here.
    EXPECT_EQ(hinge->entityA, result.createdEntities[1]);
    EXPECT_EQ(hinge->entityB, result.createdEntities[0]);
    const auto* spring = world.GetComponent<ECS::SpringJointComponent>(result.createdEntities[3]);
    EXPECT_EQ(spring->entityA, result.createdEntities[1]);
    EXPECT_EQ(spring->entityB, 99u); // not in the file: left as it was
}

} // namespace
} // namespace Orvek::Scene
