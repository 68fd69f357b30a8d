/*
 * Holds the registered shape of the scene-facing visual script nodes against a table of expected
 * rows, so that a changed pin type, default, pin order, output name, flag or header look shows up
 * as a failure. The first test goes from the table to the node registry and compares every row,
 * then goes back from the registry to the table to catch a node of a covered family that has no
 * row. The table only counts execution outputs; the second test checks the names of those that ray
 * casts and the animation wait use.
 */
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "NodeValues.h"
#include "VisualScript/NodeRegistry.h"

namespace {

using namespace Orvek;
using Math::Vector2;
using Math::Vector3;
using VisualScript::NodeCategory;
using VisualScript::NodeDefinition;
using VisualScript::PinType;
using VisualScript::Value;

using Testing::Float;
using Testing::Int;
using Testing::Text;
using Testing::Vec;
using Testing::Vec2;

using Pin = std::pair<PinType, Value>;
// The alternative is picked by its index, so this constant depends on the order of the
// alternatives in Value. Entity 0 is the default of an entity pin, which most nodes take as the
// graph's own entity.
const Pin kEntity{PinType::Entity, Value(std::in_place_index<7>, uint64_t{0})};
// Each helper sets the pin type and the matching kind of value together, so a row cannot pair a
// Float pin with an Int default by accident.
Pin FloatPin(float d) { return {PinType::Float, Float(d)}; }
Pin Vec3Pin(float x, float y, float z) { return {PinType::Vector3, Vec(x, y, z)}; }
Pin Vec2Pin(float x, float y) { return {PinType::Vector2, Vec2(x, y)}; }
Pin BoolPin(bool d) { return {PinType::Bool, Value(d)}; }
Pin StringPin(const char* d) { return {PinType::String, Text(d)}; }
Pin IntPin(int32_t d) { return {PinType::Int, Int(d)}; }

// Both fields are compared with exact equality, so the colour literals have to be the same floats
// that the registration uses.
struct Look {
    NodeCategory category;
    Vector3 colour;
};
const Look kTransform{NodeCategory::Transform, {0.4f, 0.4f, 0.6f}};
const Look kEntityLook{NodeCategory::Entity, {0.5f, 0.4f, 0.5f}};
const Look kPrefab{NodeCategory::Entity, {0.3f, 0.7f, 0.5f}};
const Look kHealth{NodeCategory::Component, {0.6f, 0.3f, 0.3f}};
const Look kHas{NodeCategory::Component, {0.3f, 0.5f, 0.7f}};
const Look kVisible{NodeCategory::Component, {0.5f, 0.5f, 0.5f}};
// The 3D physics rows use three looks: this one for forces, velocity and gravity scale, kQueryLook
// for casts and overlap checks, kBodyState for the kinematic switch and angular velocity.
const Look kRigidbody{NodeCategory::Physics, {0.3f, 0.5f, 0.5f}};
const Look kQueryLook{NodeCategory::Physics, {0.4f, 0.6f, 0.3f}};
const Look kBodyState{NodeCategory::Physics, {0.4f, 0.6f, 0.8f}};
const Look kPhysics2D{NodeCategory::Physics, {0.2f, 0.6f, 0.8f}};
// Equal to kHas in value but a separate constant, so the look of one group can change without
// touching the rows of the other.
const Look kAnimator{NodeCategory::Component, {0.3f, 0.5f, 0.7f}};
// Animator nodes are split over two categories: Animator_Stop and Animator_IsPlaying use this
// look, the other four use kAnimator.
const Look kAnimatorGameplay{NodeCategory::Gameplay, {0.8f, 0.5f, 0.2f}};
const Look kText{NodeCategory::Component, {0.2f, 0.5f, 0.7f}};
const Look kSprite{NodeCategory::Component, {0.4f, 0.7f, 0.3f}};
const Look kLight{NodeCategory::Component, {0.9f, 0.8f, 0.2f}};
const Look kCamera{NodeCategory::Component, {0.3f, 0.5f, 0.8f}};
const Look kMaterial{NodeCategory::Component, {0.6f, 0.3f, 0.6f}};

// What stored graphs depend on: flags (1 pure, 33 pure operator, 4 latent, 0 execute), the data input pins with
// their types and defaults in order, the number of execution outputs (-1: a pure node, no execution pins at all)
// and the data outputs by name.
struct SceneContract {
    const char* typeId;
    // Compared as a whole, not masked, so an extra bit on the node fails too; 33 is the pure 1
    // with 32 added.
    int flags;
    Look look;
    // The execution input is left out here, and the test filters it from the node before it
    // compares by position.
    std::vector<Pin> inputs;
    // Also decides what else is expected: -1 requires an evaluate function and no execution input,
    // while 0 or more requires exactly one execution input and no evaluate function.
    int execOutputs;
    std::vector<const char*> outputs;
};

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<SceneContract>& SceneContracts()
{
    const Pin v0 = Vec3Pin(0, 0, 0);
    // The same value as v0; the name marks the rows where the zero vector is a colour.
    const Pin black = Vec3Pin(0, 0, 0);
    // To read a row, take Component_SetHealth: flags 0 and one execution output mean the node has
    // three inputs, namely execution, entity 0 and float 100, and a single output, the execution
    // one.
    static const std::vector<SceneContract> table = {
        {"Transform_GetPosition", 1, kTransform, {kEntity}, -1, {"Position"}},
        {"Transform_SetPosition", 0, kTransform, {kEntity, v0}, 1, {}},
        {"Transform_GetRotation", 1, kTransform, {kEntity}, -1, {"Rotation"}},
        {"Transform_SetRotation", 0, kTransform, {kEntity, v0}, 1, {}},
        {"Transform_GetScale", 1, kTransform, {kEntity}, -1, {"Scale"}},
        {"Transform_SetScale", 0, kTransform, {kEntity, v0}, 1, {}},
        {"Transform_Translate", 0, kTransform, {kEntity, v0}, 1, {}},
        {"Transform_Rotate", 0, kTransform, {kEntity, v0}, 1, {}},
        {"Transform_LookAt", 0, kTransform, {kEntity, v0}, 1, {}},
        {"Entity_Find", 1, kEntityLook, {StringPin("")}, -1, {"Entity"}},
        {"Entity_Destroy", 0, kEntityLook, {kEntity}, 1, {}},
        {"Entity_Spawn", 0, kEntityLook, {StringPin("NewEntity"), v0}, 1, {"Entity"}},
        {"Entity_IsValid", 33, kEntityLook, {kEntity}, -1, {"Valid"}},
        {"Entity_GetName", 1, kEntityLook, {kEntity}, -1, {"Name"}},
        {"Component_GetHealth", 1, kHealth, {kEntity}, -1, {"Current", "Max"}},
        {"Component_SetHealth", 0, kHealth, {kEntity, FloatPin(100)}, 1, {}},
        {"Component_Damage", 0, kHealth, {kEntity, FloatPin(10)}, 1, {}},
        {"Component_Has", 1, kHas, {kEntity, StringPin("HealthComponent")}, -1, {"Has"}},
        {"Prefab_Instantiate", 0, kPrefab, {StringPin(""), v0}, 1, {"Entity"}},
        {"Entity_SetVisible", 0, kVisible, {kEntity, BoolPin(true)}, 1, {}},
        {"Entity_IsVisible", 1, kVisible, {kEntity}, -1, {"Visible"}},
        {"Physics_AddForce", 0, kRigidbody, {kEntity, v0}, 1, {}},
        {"Physics_AddImpulse", 0, kRigidbody, {kEntity, v0}, 1, {}},
        {"Physics_SetVelocity", 0, kRigidbody, {kEntity, v0}, 1, {}},
        {"Physics_GetVelocity", 1, kRigidbody, {kEntity}, -1, {"Velocity"}},
        {"Physics_SetGravityScale", 0, kRigidbody, {kEntity, FloatPin(1)}, 1, {}},
        {"Physics_Raycast",
         0,
         kQueryLook,
         {v0, Vec3Pin(0, 0, -1), FloatPin(1000), IntPin(2147483647)},
         2,
         {"Did Hit", "Hit Point", "Hit Normal", "Distance", "Hit Entity"}},
        {"Physics_SphereCheck", 0, kQueryLook, {v0, FloatPin(5), IntPin(2147483647)}, 1, {"Has Hits", "First Entity"}},
        {"Physics_BoxCheck",
         0,
         kQueryLook,
         {v0, Vec3Pin(1, 1, 1), IntPin(2147483647)},
         1,
         {"Has Hits", "First Entity"}},
        {"Physics2D_Raycast",
         0,
         kPhysics2D,
         {Vec2Pin(0, 0), Vec2Pin(1, 0), FloatPin(100), IntPin(65535)},
         2,
         {"Entity", "Point", "Normal"}},
        {"Physics2D_OverlapCircle", 1, kPhysics2D, {Vec2Pin(0, 0), FloatPin(1)}, -1, {"Hit"}},
        {"Physics2D_OverlapBox", 1, kPhysics2D, {Vec2Pin(0, 0), Vec2Pin(0.5f, 0.5f)}, -1, {"Hit"}},
        {"Physics2D_AddForce", 0, kPhysics2D, {kEntity, Vec2Pin(0, 0)}, 1, {}},
        {"Physics2D_AddImpulse", 0, kPhysics2D, {kEntity, Vec2Pin(0, 0)}, 1, {}},
        {"Physics_SetKinematic", 0, kBodyState, {kEntity, BoolPin(false)}, 1, {}},
        {"Physics_GetAngularVelocity", 1, kBodyState, {kEntity}, -1, {"Angular Velocity"}},
        {"Animator_Play", 0, kAnimator, {kEntity, StringPin("")}, 1, {}},
        {"Animator_SetSpeed", 0, kAnimator, {kEntity, FloatPin(1)}, 1, {}},
        {"Animator_GetSpeed", 1, kAnimator, {kEntity}, -1, {"Speed"}},
        {"Animator_WaitComplete", 4, kAnimator, {kEntity, StringPin("")}, 1, {}},
        {"Animator_Stop", 0, kAnimatorGameplay, {kEntity}, 1, {}},
        {"Animator_IsPlaying", 1, kAnimatorGameplay, {kEntity}, -1, {"Playing"}},
        {"Text_SetContent", 0, kText, {kEntity, StringPin("")}, 1, {}},
        {"Text_SetColor", 0, kText, {kEntity, Vec3Pin(1, 1, 1)}, 1, {}},
        {"Sprite_SetTexture", 0, kSprite, {kEntity, StringPin("")}, 1, {}},
        {"Sprite_SetColor", 0, kSprite, {kEntity, black, FloatPin(1)}, 1, {}},
        {"Sprite_SetFlip", 0, kSprite, {kEntity, BoolPin(false), BoolPin(false)}, 1, {}},
        {"Sprite_GetFlip", 1, kSprite, {kEntity}, -1, {"Flip X", "Flip Y"}},
        {"Light_SetColor", 0, kLight, {kEntity, black}, 1, {}},
        {"Light_SetIntensity", 0, kLight, {kEntity, FloatPin(1)}, 1, {}},
        {"Light_GetIntensity", 1, kLight, {kEntity}, -1, {"Intensity"}},
        {"Camera_SetFOV", 0, kCamera, {kEntity, FloatPin(60)}, 1, {}},
        {"Camera_SetActive", 0, kCamera, {kEntity, BoolPin(true)}, 1, {}},
        {"Material_SetColor", 0, kMaterial, {kEntity, black, FloatPin(1)}, 1, {}},
        {"Material_SetEmissive", 0, kMaterial, {kEntity, black, FloatPin(1)}, 1, {}},
        {"Material_SetTransmission", 0, kMaterial, {kEntity, FloatPin(0), FloatPin(1.5f), FloatPin(0)}, 1, {}},
        {"Material_SetSSS", 0, kMaterial, {kEntity, FloatPin(0), FloatPin(1), black}, 1, {}},
    };
    return table;
}

TEST(SceneNodeContractTest, PinsFlagsAndLookAsStoredGraphsExpect)
{
    const VisualScript::NodeRegistry& registry = VisualScript::NodeRegistry::Instance();
    std::set<std::string> listed;
    for (const SceneContract& contract : SceneContracts()) {
        SCOPED_TRACE(contract.typeId);
        // Recorded before any check, so the reverse pass below knows the row even when one of its
        // expectations fails.
        listed.insert(contract.typeId);
        const NodeDefinition* node = registry.FindNode(contract.typeId);
        // An assertion, since the lines below dereference the node; the first missing type id
        // therefore ends the whole test.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->flags, contract.flags);
        EXPECT_EQ(static_cast<bool>(node->evaluate), contract.execOutputs < 0);
        EXPECT_EQ(node->category, contract.look.category);
        EXPECT_EQ(node->headerColor, contract.look.colour);

        std::vector<const VisualScript::PinDefinition*> dataInputs;
        int execInputs = 0;
        for (const VisualScript::PinDefinition& pin : node->inputs) {
            if (pin.type == PinType::Exec) {
                // Once a data pin has been seen, a later execution pin fails here, which is what
                // enforces the order.
                EXPECT_TRUE(dataInputs.empty()) << "the execution input comes first";
                ++execInputs;
            } else {
                dataInputs.push_back(&pin);
            }
        }
        EXPECT_EQ(execInputs, contract.execOutputs < 0 ? 0 : 1);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(dataInputs.size(), contract.inputs.size());
        for (std::size_t k = 0; k < dataInputs.size(); ++k) {
            EXPECT_EQ(dataInputs[k]->type, contract.inputs[k].first) << "input " << k;
            // Equality covers the kind of value as well as its content, so an Int 1 does not pass
            // for a Float 1.
            EXPECT_EQ(dataInputs[k]->defaultValue, contract.inputs[k].second) << "input " << k;
        }

        int execOutputs = 0;
        std::vector<std::string> dataOutputs;
        for (const VisualScript::PinDefinition& pin : node->outputs) {
            if (pin.type == PinType::Exec) {
                EXPECT_TRUE(dataOutputs.empty()) << "execution outputs come first";
                ++execOutputs;
            } else {
                dataOutputs.push_back(pin.name);
            }
        }
        // Physics_Raycast, for example, has seven outputs: two execution pins counted here and
        // five data pins compared by name below.
        EXPECT_EQ(execOutputs, contract.execOutputs < 0 ? 0 : contract.execOutputs);
        // The literals are turned into strings first, so that the text is compared and not the
        // pointers.
        EXPECT_EQ(dataOutputs, std::vector<std::string>(contract.outputs.begin(), contract.outputs.end()));
    }
    for (const NodeDefinition* node : registry.All()) {
        // The family is the text before the first underscore, so Physics2D_Raycast belongs to
        // Physics2D and not to Physics. An id without an underscore is taken whole.
        const std::string family = node->typeId.substr(0, node->typeId.find('_'));
        static const std::set<std::string> kFamilies = {"Transform", "Entity",    "Component", "Prefab",
                                                        "Physics",   "Physics2D", "Animator",  "Text",
                                                        "Sprite",    "Light",     "Camera",    "Material"};
        // The registry also holds nodes of other families, such as Event_OnStart, which this table
        // does not cover.
        if (kFamilies.contains(family)) {
            EXPECT_TRUE(listed.contains(node->typeId)) << node->typeId << " has no contract row";
        }
    }
    // The set drops repeated ids, so a duplicated row cannot make up for a deleted one. Adding a
    // node to a covered family takes a new row and a higher count here.
    EXPECT_EQ(listed.size(), 57u);
}

// The ray casts name their two ways out; stored links go to them by name.
TEST(SceneNodeContractTest, RayCastsLeaveByHitOrMiss)
{
    for (const char* typeId : {"Physics_Raycast", "Physics2D_Raycast"}) {
        const NodeDefinition* node = VisualScript::NodeRegistry::Instance().FindNode(typeId);
        ASSERT_NE(node, nullptr) << typeId;
        // Indices 0 and 1 are the two execution outputs, because the contract test above requires
        // those ahead of the data outputs.
        EXPECT_EQ(node->outputs[0].name, "Hit") << typeId;
        EXPECT_EQ(node->outputs[1].name, "Miss") << typeId;
    }
    const NodeDefinition* wait = VisualScript::NodeRegistry::Instance().FindNode("Animator_WaitComplete");
    ASSERT_NE(wait, nullptr);
    // The wait graph in the scene node tests links to this output by the same name.
    EXPECT_EQ(wait->outputs[0].name, "Completed");
}

} // namespace
