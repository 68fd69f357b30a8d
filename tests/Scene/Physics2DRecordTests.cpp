/*
 * Checks how 2D body, polygon, per-frame collider and joint records turn into components and back
 * into JSON. Table rows go through a full scene load and are compared with what the record's
 * writer then gives back, so a row that reads covers reader and writer together. Other checks call
 * the Deserialize and Serialize functions directly and compare component fields or dumped text.
 * The last test loads a scene of several entities to see a joint's saved entity id mapped to the
 * id the world handed out.
 */
#include <gtest/gtest.h>

#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scene/RecordCases.h"
#include "Scene/SceneRecordsPhysics2D.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Reads;

TEST(Physics2DRecordsTest, ValuesAndTheirErrorsThroughTheLoader)
{
    // Code 258 gives 1 here, so the number is range-checked whole: cut to eight bits it would be
    // 2, a valid shape. A short or wrongly typed pair gives the field's default as a whole, extra
    // elements are dropped, and a boolean inside a pair counts as a number. Polygon points with
    // fewer than two numbers vanish, so five entries leave three; a bad frame collider becomes a
    // default entry, so later frames keep their index. In the expected values, a braced list whose
    // elements are all pairs starting with a string becomes a JSON object.
    Testing::RunRecordCases({
        Reads("body2D", R"({"shapeType": 3})", "/shapeType", 3),
        Reads("body2D", R"({"shapeType": 4})", "/shapeType", 1),
        Reads("body2D", R"({"shapeType": -1})", "/shapeType", 1),
        Reads("body2D", R"({"shapeType": 258})", "/shapeType", 1),
        Reads("body2D", R"({"shapeType": 2.7})", "/shapeType", 2),
        Reads("body2D", R"({"circleOffset": [1]})", "/circleOffset", {0.0, 0.0}),
        Reads("body2D", R"({"circleOffset": 5})", "/circleOffset", {0.0, 0.0}),
        Reads("body2D", R"({"boxHalfExtents": [1]})", "/boxHalfExtents", {0.5, 0.5}),
        Reads("body2D", R"({"boxHalfExtents": [2, 3, 4]})", "/boxHalfExtents", {2.0, 3.0}),
        Reads("body2D", R"({"boxHalfExtents": [true, 3]})", "/boxHalfExtents", {1.0, 3.0}),
        Reads("body2D", R"({"collisionMask": 65536, "isSensor": 1})", "/collisionMask", 65536),
        Reads("body2D", R"(7)", "/density", 1.0),
        Fails("body2D", R"({"boxHalfExtents": [2, null]})", "type must be number"),
        Fails("body2D", R"({"friction": "ice"})", "type must be number"),
        Reads("polygonCollider2D", R"({"vertices": [[0, 0], [1], [1, 0], 7, [0, 1, 5]]})", "/vertices",
              {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}}),
        Reads("polygonCollider2D", R"({"vertices": {"a": [1, 2]}})", "/vertices", Json::array()),
        Fails("polygonCollider2D", R"({"vertices": [["x", 0]]})", "type must be number"),
        Reads("perFrameCollider", R"({"frameColliders": [5, {"size": [1, 2]}]})", "/frameColliders",
              {{{"offset", {0.0, 0.0}}, {"size", {0.0, 0.0}}, {"enabled", true}},
               {{"offset", {0.0, 0.0}}, {"size", {1.0, 2.0}}, {"enabled", true}}}),
        Reads("perFrameCollider", R"({})", "/frameColliders", Json::array()),
        Reads("joint2D", R"({"type": 5})", "/type", 0),
        Reads("joint2D", R"({"type": 4, "axis": [0]})", "/axis", {1.0, 0.0}),
        Fails("joint2D", R"({"connectedEntity": true})", "type must be number"),
        Fails("joint2D", R"({"anchorA": [0, "left"]})", "type must be number"),
    });
}

TEST(Physics2DRecordsTest, DefaultsAndWrittenForms)
{
    const Physics::Body2DComponent body = DeserializeBody2DComponent(Json::object());
    EXPECT_EQ(body.shapeType, Physics::Body2DShapeType::Box);
    EXPECT_EQ(body.boxHalfExtents, (Math::Vector2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(body.density, 1.0f);
    EXPECT_FLOAT_EQ(body.friction, 0.3f);
    EXPECT_FLOAT_EQ(body.restitution, 0.2f);
    EXPECT_FLOAT_EQ(body.linearDamping, 0.1f);
    EXPECT_FLOAT_EQ(body.angularDamping, 0.1f);
    EXPECT_EQ(body.categoryBits, 1u);
    EXPECT_EQ(body.collisionMask, 0xFFFFFFFFu);
    EXPECT_FALSE(body.isStatic || body.isKinematic || body.isSensor);
    // The key counts catch a key added to or dropped from the written form even where no other
    // check names it.
    EXPECT_EQ(SerializeBody2DComponent(body).size(), 21u);
    EXPECT_EQ(SerializeJoint2DComponent({}).size(), 19u);
    // Comparing text also pins the kind of number: type must print as 0 and length as 1.0, while
    // Json values 0 and 0.0 compare equal.
    EXPECT_EQ(SerializeJoint2DComponent({}).dump(),
              R"({"anchorA":[0.0,0.0],"anchorB":[0.0,0.0],"axis":[1.0,0.0],"collideConnected":false,)"
              R"("connectedEntity":0,"damping":0.0,"enableLimit":false,"enableMotor":false,"length":1.0,)"
              R"("lowerAngle":0.0,"lowerTranslation":0.0,"maxLength":0.0,"maxMotorTorque":0.0,"minLength":0.0,)"
              R"("motorSpeed":0.0,"stiffness":0.0,"type":0,"upperAngle":0.0,"upperTranslation":0.0})");

    // Polygon vertices are exact, a body's offsets rounded.
    ECS::PolygonCollider2DComponent polygon;
    polygon.vertices = {{0.1234567f, 0.0f}};
    // Unrounded, the float nearest 0.1234567 widens to 0.12345670163631439; rounding to six
    // decimals would give the text expected for circleOffset below.
    EXPECT_EQ(SerializePolygonCollider2DComponent(polygon).at("vertices").dump(), "[[0.12345670163631439,0.0]]");
    Physics::Body2DComponent offset;
    offset.circleOffset = {0.1234567f, 0.0f};
    EXPECT_EQ(SerializeBody2DComponent(offset).at("circleOffset").dump(), "[0.12345699965953827,0.0]");
    EXPECT_EQ(SerializePerFrameColliderComponent({}).dump(), R"({"autoApply":true,"frameColliders":[]})");
}

/// A scene of three entities: a pin (saved id 7), a ball joined to it and a ball joined to an id not in the file.
const char* kJointScene = R"({"formatVersion": 1, "entities": [
    {"id": 3, "transform": {"position": [0, 0, 0]}},
    {"id": 7, "transform": {"position": [1, 0, 0]}, "body2D": {"isStatic": true}},
    {"id": 9, "transform": {"position": [2, 0, 0]}, "body2D": {}, "joint2D": {"connectedEntity": 7}},
    {"id": 11, "body2D": {}, "joint2D": {"connectedEntity": 40}}]})";

TEST(Physics2DRecordsTest, ConnectedEntityIsTranslatedWhenTheFileHoldsIt)
{
    ECS::World world;
    SceneSerializer loader(&world);
    const SceneLoadResult result = loader.LoadFromString(kJointScene, true);
    ASSERT_TRUE(result.success) << result.error;
    // The checks below index up to element 3, so a wrong count has to end the test here.
    ASSERT_EQ(result.createdEntities.size(), 4u);
    // Ids restart at 1, so saved id 7 is now the second entity.
    EXPECT_EQ(world.GetComponent<Physics::Joint2DComponent>(result.createdEntities[2])->connectedEntity,
              result.createdEntities[1]);
    // Id 40 names no entity in the file, so there is nothing to map it to and the saved number
    // stays.
    EXPECT_EQ(world.GetComponent<Physics::Joint2DComponent>(result.createdEntities[3])->connectedEntity, 40u);
}

} // namespace
} // namespace Orvek::Scene
