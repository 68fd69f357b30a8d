/*
 * Runs scene nodes one at a time and in small graphs against a real ECS world, and checks what
 * they return or change, including for absent components, inputs of the wrong kind and no world at
 * all. The table cases name entities by marker values, which NodeScene swaps for real ids once a
 * test has built its own scene. Getters go through EvaluateNode and setters through RunNode, whose
 * result holds the output taken and the data outputs. The later tests cover Euler angles, asset
 * paths and graphs driven by the executor, where an unlinked pin carries its registered default
 * instead of the fallback a node uses when run directly.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Assets/PrefabManager.h"
#include "Core/IContentReader.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "GraphBuilder.h"
#include "Math/Quaternion.h"
#include "NodeValues.h"
#include "Support/LogCapture.h"
#include "TestNodes.h"
#include "VisualScript/VisualScriptExecutor.h"

// The transform, entity, prefab, health, animator and render-component nodes on a small scene: the graph's own
// entity and another one carry every component these nodes touch, a third carries none.
namespace {

using namespace Orvek;
using ECS::Entity;
using Math::Quaternion;
using Math::Vector3;
using Testing::GraphBuilder;
using Testing::NodeRun;
using VisualScript::Value;

// Computed in float, because the pole tests compare the Y angle with it exactly.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
// About 17 times the float epsilon of 1.19e-7, which leaves room for a few rounded trigonometric
// steps on values near 1.
constexpr float kTolerance = 2e-6f;

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;
using Testing::Vec;

// Stand-ins in the tables for the scene's entities, swapped for the real ids before a body runs.
const Value kSelf = Id(~0ull);
// The markers count down from the largest 64-bit number, so they differ from one another and from
// the plain ids in the tables, such as 0 and 424242.
const Value kOther = Id(~0ull - 1);
const Value kBare = Id(~0ull - 2);

// Each test builds its own scene, so changes made by one case cannot reach another.
class NodeScene {
public:
    NodeScene()
    {
        // The two full entities differ in name and position, which lets a test tell which of them
        // a node read or wrote.
        self = Full("Self", {1, 2, 3});
        other = Full("Other", {4, 5, 6});
        bare = world.CreateEntity();
    }

    // Takes the list by value, so the shared table rows stay unchanged. Equality on Value includes
    // its kind, so an Int or a text input never matches a marker and passes through as it is.
    std::vector<Value> Resolve(std::vector<Value> inputs) const
    {
        for (Value& v : inputs) {
            if (v == kSelf) {
                v = Id(self);
            } else if (v == kOther) {
                v = Id(other);
            } else if (v == kBare) {
                v = Id(bare);
            }
        }
        return inputs;
    }
    // The context points at this scene's world without owning it, so it must not be used after the
    // scene is gone.
    VisualScript::ExecutionContext Context()
    {
        VisualScript::ExecutionContext context;
        context.world = &world;
        context.self = self;
        return context;
    }
    // Accepts markers as well as real ids, and builds a new context for every call.
    NodeRun Run(const char* typeId, const std::vector<Value>& inputs)
    {
        return Testing::RunNode(typeId, Resolve(inputs), Context());
    }

    // The entity must have a T. Checks for an absent component ask the world through HasComponent
    // or GetComponent instead.
    template <typename T>
    T& Of(Entity e)
    {
        T* component = world.GetComponent<T>(e);
        EXPECT_NE(component, nullptr);
        return *component;
    }
    ECS::TransformComponent& Transform(Entity e) { return Of<ECS::TransformComponent>(e); }
    // The player lives inside the animator component, so changes made through this reference are
    // what the animator nodes see.
    Animation::AnimationPlayer& Player(Entity e) { return Of<ECS::AnimatorComponent>(e).player; }

    ECS::World world;
    Entity self = 0;
    Entity other = 0;
    Entity bare = 0;

private:
    // The values are chosen to differ from what getters return for a missing component: scale (2,
    // 3, 4) against (1, 1, 1), speed 1.5 against 1, light intensity 2 against 0. A getter that
    // always gave its fallback would fail.
    Entity Full(const char* name, Vector3 position)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        transform.scale = {2, 3, 4};
        world.AddComponent(e, transform);
        world.AddComponent(e, ECS::NameComponent{name});
        ECS::HealthComponent health;
        // Below the maximum of 100, so that reading the current health can be told from reading
        // the maximum.
        health.currentHealth = 95.0f;
        world.AddComponent(e, health);
        ECS::AnimatorComponent animator;
        Animation::AnimationClip wave;
        wave.name = "Wave";
        // Much longer than the 0.032 seconds that the first two polls of the wait test pass in, so
        // the clip is not due to end by itself there.
        wave.duration = 1.0f;
        wave.playMode = Animation::AnimationPlayMode::Once;
        animator.player.AddClip(wave);
        animator.player.speed = 1.5f;
        world.AddComponent(e, animator);
        ECS::TextComponent text;
        text.text = "hello";
        // Cleared here so that the text setters can be seen to set it again.
        text.dirty = false;
        world.AddComponent(e, text);
        ECS::Sprite2DComponent sprite;
        sprite.texturePath = "art/old.png";
        // Only flipX is set, which shows which of the two flags Sprite_GetFlip returns.
        sprite.flipX = true;
        world.AddComponent(e, sprite);
        ECS::LightComponent light;
        light.intensity = 2.0f;
        world.AddComponent(e, light);
        world.AddComponent(e, ECS::CameraComponent{});
        world.AddComponent(e, ECS::MaterialComponent{});
        world.AddComponent(e, ECS::RigidbodyComponent{});
        return e;
    }
};

void ExpectNear(const Vector3& got, const Vector3& want, float tolerance = kTolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Compares component by component, so a quaternion and its negative count as different although
// they describe the same rotation; the expected values also settle the sign.
void ExpectNear(const Quaternion& got, const Quaternion& want)
{
    EXPECT_NEAR(got.x, want.x, kTolerance);
    EXPECT_NEAR(got.y, want.y, kTolerance);
    EXPECT_NEAR(got.z, want.z, kTolerance);
    EXPECT_NEAR(got.w, want.w, kTolerance);
}

using Arrange = std::function<void(NodeScene&)>;

// ---- Getters: the value for the inputs on the scene.

struct GetCase {
    const char* typeId;
    // Data inputs in pin order, without the execution pin. A shorter list leaves the remaining
    // inputs unset, which is how the tables express an unlinked pin.
    std::vector<Value> inputs;
    // May be a marker too; it is resolved in the same way as the inputs.
    Value expected;
    // Runs on the finished scene just before the node does; null means the scene is used as built.
    Arrange arrange = nullptr;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// case would be shown as raw bytes.
void PrintTo(const GetCase& c, std::ostream* os) { *os << c.typeId << " with " << c.inputs.size() << " inputs"; }

class SceneGetterTable : public ::testing::TestWithParam<GetCase> {};

TEST_P(SceneGetterTable, EvaluatesToTheFieldOrItsFallback)
{
    NodeScene scene;
    if (GetParam().arrange) {
        GetParam().arrange(scene);
    }
    // Resolved after the arrange step and with a context of the same scene, so the markers stand
    // for that scene's entities even when one has been destroyed.
    const Value result = Testing::EvaluateNode(GetParam().typeId, scene.Resolve(GetParam().inputs), scene.Context());
    // Resolve works on lists, so the expected value is wrapped in a list of one and taken out
    // again.
    EXPECT_EQ(result, scene.Resolve({GetParam().expected})[0]);
}

// A nonzero entity id is taken as given: kBare and the unknown 424242 yield (0, 0, 0), the
// fallback for a missing transform, and not (1, 2, 3) from the graph's entity. Fallbacks depend on
// the node: scale and speed give 1, health and intensity 0, names are empty and flags false. A
// getter with two outputs still returns one value, the current health or flipX. A destroyed entity
// is invalid at once, without waiting for a world update.
const GetCase kGetCases[] = {
    // The entity input: unlinked, 0, another kind or missing all mean the graph's own entity.
    {"Transform_GetPosition", {}, Vec(1, 2, 3)},
    {"Transform_GetPosition", {Id(0)}, Vec(1, 2, 3)},
    {"Transform_GetPosition", {Int(2)}, Vec(1, 2, 3)},
    {"Transform_GetPosition", {kOther}, Vec(4, 5, 6)},
    {"Transform_GetPosition", {kBare}, Vec(0, 0, 0)},
    {"Transform_GetPosition", {Id(424242)}, Vec(0, 0, 0)},
    {"Transform_GetScale", {kSelf}, Vec(2, 3, 4)},
    {"Transform_GetScale", {kBare}, Vec(1, 1, 1)},
    {"Transform_GetRotation", {kBare}, Vec(0, 0, 0)},
    {"Entity_Find", {Text("Other")}, kOther},
    {"Entity_Find", {Text("other")}, Id(0)},
    {"Entity_Find", {Text("")}, Id(0)},
    {"Entity_Find", {Int(1)}, Id(0)},
    {"Entity_Find", {}, Id(0)},
    // No self fallback for the validity test.
    {"Entity_IsValid", {}, false},
    {"Entity_IsValid", {Id(0)}, false},
    {"Entity_IsValid", {kOther}, true},
    {"Entity_IsValid", {kBare}, true},
    {"Entity_IsValid", {Id(424242)}, false},
    {"Entity_IsValid", {kOther}, false, [](NodeScene& s) { s.world.DestroyEntity(s.other); }},
    {"Entity_GetName", {}, Text("Self")},
    {"Entity_GetName", {kOther}, Text("Other")},
    {"Entity_GetName", {kBare}, Text("")},
    {"Component_GetHealth", {}, Float(95.0f)},
    {"Component_GetHealth", {kBare}, Float(0.0f)},
    {"Component_Has", {kSelf, Text("Health")}, true},
    {"Component_Has", {kSelf, Text("HealthComponent")}, true},
    {"Component_Has", {kSelf, Text("health")}, false},
    {"Component_Has", {kSelf, Text("RigidbodyComponent")}, false}, // it has one, but the node knows eight names
    {"Component_Has", {Id(0), Text("Transform")}, true},
    {"Component_Has", {kSelf, Text("NameComponent")}, true},
    {"Component_Has", {kSelf, Text("Animator")}, true},
    {"Component_Has", {kBare, Text("TransformComponent")}, false},
    {"Component_Has", {kBare, Text("Name")}, false},
    {"Component_Has", {kSelf, Int(1)}, false},
    {"Component_Has", {kSelf}, false},
    {"Entity_IsVisible", {}, true},
    {"Entity_IsVisible", {kSelf}, false, [](NodeScene& s) { s.Transform(s.self).visible = false; }},
    {"Entity_IsVisible", {kBare}, false},
    {"Animator_GetSpeed", {}, Float(1.5f)},
    {"Animator_GetSpeed", {kBare}, Float(1.0f)},
    {"Animator_IsPlaying", {}, false},
    {"Animator_IsPlaying", {}, true, [](NodeScene& s) { s.Player(s.self).Play("Wave"); }},
    {"Animator_IsPlaying", {kBare}, false},
    {"Sprite_GetFlip", {}, true},
    {"Sprite_GetFlip", {kBare}, false},
    {"Light_GetIntensity", {kOther}, Float(2.0f)},
    {"Light_GetIntensity", {kBare}, Float(0.0f)},
};

// Shared by both suites, since both case types have a typeId. The index is appended because type
// ids repeat while test names must be unique, as in Transform_GetPosition_0.
auto GetName = [](const auto& info) { return std::string(info.param.typeId) + "_" + std::to_string(info.index); };

INSTANTIATE_TEST_SUITE_P(Scene, SceneGetterTable, ::testing::ValuesIn(kGetCases), GetName);

// ---- Setters: every one continues on output 0, whatever it changed; the check reads the fields.

struct SetCase {
    const char* typeId;
    std::vector<Value> inputs;
    // Gets the scene after the run, and may run further nodes on it.
    std::function<void(NodeScene&, const NodeRun&)> check;
    // Mostly moves a field away from the value the check expects, since otherwise a node that did
    // nothing would pass.
    Arrange arrange = nullptr;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.typeId << " with " << c.inputs.size() << " inputs"; }

class SceneSetterTable : public ::testing::TestWithParam<SetCase> {};

// Output 0 is required of every row, also when the entity lacks the component or an input has the
// wrong kind: a setter that can do nothing must not stop the graph.
TEST_P(SceneSetterTable, ChangesItsFieldsAndContinues)
{
    NodeScene scene;
    if (GetParam().arrange) {
        GetParam().arrange(scene);
    }
    const NodeRun run = scene.Run(GetParam().typeId, GetParam().inputs);
    EXPECT_EQ(run.next, 0);
    GetParam().check(scene, run);
}

// An input of the wrong kind is replaced by the node's own fallback, and numbers are not
// converted: Int(5) as health gives 100, Int(5) as light intensity gives 1 and Int(90) as field of
// view gives 60. Animator_SetSpeed differs, as it takes Int(2) as 2.0 and falls back to 1 for a
// bool. These fallbacks are separate from the pin defaults in the contract table, and the two can
// differ. Numbers of the right kind are stored without clamping, such as health -5 or intensity
// -3.
const SetCase kSetCases[] = {
    {"Transform_SetPosition",
     {Id(0), Vec(7, 8, 9)},
     [](NodeScene& s, const NodeRun&) {
         // Entity 0 resolves to the graph's own entity, and the other one must keep its position.
         EXPECT_EQ(s.Transform(s.self).position, (Vector3{7, 8, 9}));
         EXPECT_EQ(s.Transform(s.other).position, (Vector3{4, 5, 6}));
     }},
    {"Transform_SetPosition",
     {kOther, Text("x")},
     [](NodeScene& s, const NodeRun&) {
         // A text in place of the vector still causes a write: (4, 5, 6) becomes the zero vector
         // instead of staying.
         EXPECT_EQ(s.Transform(s.other).position, (Vector3{0, 0, 0}));
     }},
    {"Transform_SetPosition",
     {},
     [](NodeScene& s, const NodeRun&) {
         EXPECT_EQ(s.Transform(s.self).position, (Vector3{0, 0, 0}));
     }},
    {"Transform_SetPosition",
     {kBare, Vec(7, 8, 9)},
     [](NodeScene& s, const NodeRun&) {
         // An entity without a transform is neither replaced by the graph's own entity nor given a
         // transform.
         EXPECT_EQ(s.Transform(s.self).position, (Vector3{1, 2, 3}));
         EXPECT_FALSE(s.world.HasComponent<ECS::TransformComponent>(s.bare));
     }},
    {"Transform_SetScale",
     {kSelf, Int(1)},
     [](NodeScene& s, const NodeRun&) {
         // The fallback for scale is one and not zero, so (2, 3, 4) becomes (1, 1, 1).
         EXPECT_EQ(s.Transform(s.self).scale, (Vector3{1, 1, 1}));
     }},
    {"Transform_SetScale",
     {kSelf, Vec(0, -1, 0)},
     [](NodeScene& s, const NodeRun&) {
         // Zero and negative factors are stored as given.
         EXPECT_EQ(s.Transform(s.self).scale, (Vector3{0, -1, 0}));
     }},
    {"Transform_Translate",
     {kSelf, Vec(1, 0, -1)},
     [](NodeScene& s, const NodeRun&) {
         // (1, 2, 3) plus (1, 0, -1) gives (2, 2, 2).
         EXPECT_EQ(s.Transform(s.self).position, (Vector3{2, 2, 2}));
     }},
    {"Transform_Translate",
     {kSelf, Float(1)},
     [](NodeScene& s, const NodeRun&) {
         // Here the fallback is a zero offset, so the entity stays where it is.
         EXPECT_EQ(s.Transform(s.self).position, (Vector3{1, 2, 3}));
     }},
    {"Transform_SetRotation",
     {kSelf, Vec(0, kHalfPi, 0)},
     [](NodeScene& s, const NodeRun&) {
         // Angles are in radians and the quaternion is written x, y, z, w. A quarter turn about Y
         // has the half angle pi/4, whose sine and cosine are both 0.70710677.
         ExpectNear(s.Transform(s.self).rotation, Quaternion{0, 0.70710677f, 0, 0.70710677f});
     }},
    {"Transform_SetRotation",
     {kSelf, Vec(0.5f, 0, 0)},
     [](NodeScene& s, const NodeRun&) {
         // The half angle again: 0.5 about X gives the sine and cosine of 0.25.
         ExpectNear(s.Transform(s.self).rotation, Quaternion{std::sin(0.25f), 0, 0, std::cos(0.25f)});
     }},
    {"Transform_SetRotation",
     {kSelf, Int(3)},
     [](NodeScene& s, const NodeRun&) { ExpectNear(s.Transform(s.self).rotation, Quaternion{}); }},
    {"Transform_Rotate",
     {kSelf, Vec(0, 0.5f, 0)},
     [](NodeScene& s, const NodeRun&) {
         // The scene starts without rotation, so adding 0.5 about Y leaves just that angle.
         ExpectNear(s.Transform(s.self).rotation, Quaternion{0, std::sin(0.25f), 0, std::cos(0.25f)});
     }},
    // Facing: yaw from X and Z alone.
    {"Transform_LookAt",
     {kSelf, Vec(1, 10, 10)},
     [](NodeScene& s, const NodeRun&) { ExpectNear(s.Transform(s.self).rotation, Quaternion{}); }},
    {"Transform_LookAt",
     {kSelf, Vec(5, 2, 3)},
     [](NodeScene& s, const NodeRun&) {
         // From (1, 2, 3) the offset is 4 in X and 0 in Z, a quarter turn, while +Z is yaw 0 as
         // the case before shows. The next case looks straight down, where X and Z give no
         // direction, and expects no rotation.
         ExpectNear(s.Transform(s.self).rotation, Quaternion::FromEuler({0, kHalfPi, 0}));
     }},
    {"Transform_LookAt",
     {kSelf, Vec(1, -4, 3)},
     [](NodeScene& s, const NodeRun&) { ExpectNear(s.Transform(s.self).rotation, Quaternion{}); }},
    {"Entity_Destroy",
     {},
     [](NodeScene& s, const NodeRun&) {
         // Destruction has two stages: the entity stops being valid at once, but its components
         // stay until the world updates. The checks around Update depend on this order.
         EXPECT_FALSE(s.world.IsValid(s.self));
         EXPECT_NE(s.world.GetComponent<ECS::NameComponent>(s.self), nullptr) << "removed only at the next update";
         s.world.Update(0.0f);
         EXPECT_EQ(s.world.GetComponent<ECS::NameComponent>(s.self), nullptr);
         EXPECT_TRUE(s.world.IsValid(s.other));
     }},
    {"Entity_Destroy",
     {kOther},
     [](NodeScene& s, const NodeRun&) {
         // A linked entity is destroyed in place of the graph's own one.
         EXPECT_FALSE(s.world.IsValid(s.other));
         EXPECT_TRUE(s.world.IsValid(s.self));
     }},
    {"Entity_Spawn",
     {},
     [](NodeScene& s, const NodeRun& run) {
         ASSERT_EQ(run.outputs.size(), 1u);
         // std::get throws if the output is not an entity id, which also fails the test.
         const Entity spawned = std::get<uint64_t>(run.outputs[0]);
         EXPECT_TRUE(s.world.IsValid(spawned));
         EXPECT_EQ(s.Of<ECS::NameComponent>(spawned).name, "NewEntity");
         EXPECT_EQ(s.Transform(spawned).position, (Vector3{0, 0, 0}));
         EXPECT_EQ(s.Transform(spawned).scale, (Vector3{1, 1, 1}));
         EXPECT_TRUE(s.Transform(spawned).visible);
         // A spawned entity gets a name and a transform, but no health.
         EXPECT_FALSE(s.world.HasComponent<ECS::HealthComponent>(spawned));
         // Names need not be unique: a second spawn is a second entity of that name.
         const NodeRun again = s.Run("Entity_Spawn", {});
         EXPECT_NE(std::get<uint64_t>(again.outputs[0]), spawned);
     }},
    {"Entity_Spawn",
     {Text("Crate"), Vec(1, 1, 1)},
     [](NodeScene& s, const NodeRun& run) {
         // Uses at(), so an empty output list throws and fails the test instead of reading past
         // the end.
         const Entity spawned = std::get<uint64_t>(run.outputs.at(0));
         // The name is searchable straight after the spawn, without a world update in between.
         EXPECT_EQ(s.world.FindEntityByName("Crate"), spawned);
         EXPECT_EQ(s.Transform(spawned).position, (Vector3{1, 1, 1}));
     }},
    {"Entity_Spawn",
     {Int(1), Int(2)},
     [](NodeScene& s, const NodeRun& run) {
         const Entity spawned = std::get<uint64_t>(run.outputs.at(0));
         // Both inputs have the wrong kind, so name and position fall back to the values an empty
         // input list gives.
         EXPECT_EQ(s.Of<ECS::NameComponent>(spawned).name, "NewEntity");
         EXPECT_EQ(s.Transform(spawned).position, (Vector3{0, 0, 0}));
     }},
    {"Component_SetHealth",
     {kSelf, Float(-5)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::HealthComponent>(s.self).currentHealth, -5.0f); }},
    {"Component_SetHealth",
     {kSelf, Int(5)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::HealthComponent>(s.self).currentHealth, 100.0f); }},
    {"Component_Damage",
     {kSelf, Float(10)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::HealthComponent>(s.self).currentHealth, 0.0f); },
     [](NodeScene& s) { s.Of<ECS::HealthComponent>(s.self).currentHealth = 5.0f; }},
    {"Component_Damage",
     {kSelf, Float(-10)},
     [](NodeScene& s, const NodeRun&) {
         // Negative damage heals, and past the maximum: 95 - (-10) is 105 with a maximum of 100.
         // Only the lower end is limited, as the case before shows, where 5 - 10 ends at 0.
         const ECS::HealthComponent& health = s.Of<ECS::HealthComponent>(s.self);
         EXPECT_EQ(health.currentHealth, 105.0f);
         EXPECT_EQ(health.maxHealth, 100.0f);
         EXPECT_FALSE(health.isDead);
     }},
    {"Component_Damage",
     {kOther, Text("lots")},
     [](NodeScene& s, const NodeRun&) {
         // A text as amount falls back to 10, so 95 becomes 85, and only on the linked entity.
         EXPECT_EQ(s.Of<ECS::HealthComponent>(s.other).currentHealth, 85.0f);
         EXPECT_EQ(s.Of<ECS::HealthComponent>(s.self).currentHealth, 95.0f);
     }},
    {"Component_Damage",
     {kBare, Float(10)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::HealthComponent>(s.self).currentHealth, 95.0f); }},
    {"Entity_SetVisible",
     {kSelf, false},
     [](NodeScene& s, const NodeRun&) { EXPECT_FALSE(s.Transform(s.self).visible); }},
    {"Entity_SetVisible",
     {kSelf, Int(0)},
     [](NodeScene& s, const NodeRun&) { EXPECT_TRUE(s.Transform(s.self).visible); },
     [](NodeScene& s) { s.Transform(s.self).visible = false; }},
    {"Prefab_Instantiate",
     {Text(""), Vec(1, 1, 1)},
     [](NodeScene&, const NodeRun& run) { EXPECT_EQ(run.outputs, std::vector<Value>{Id(0)}); }},
    {"Animator_Play",
     {kSelf, Text("Wave")},
     [](NodeScene& s, const NodeRun&) {
         // The clip exists on the player, so it starts. The cases below pass a name the player
         // does not have or a value that is no text, and nothing starts.
         EXPECT_TRUE(s.Player(s.self).isPlaying);
         EXPECT_EQ(s.Player(s.self).currentClipName, "Wave");
     }},
    {"Animator_Play",
     {kSelf, Text("")},
     [](NodeScene& s, const NodeRun&) { EXPECT_FALSE(s.Player(s.self).isPlaying); }},
    {"Animator_Play",
     {kSelf, Text("Run")},
     [](NodeScene& s, const NodeRun&) { EXPECT_FALSE(s.Player(s.self).isPlaying); }},
    {"Animator_Play", {kSelf, Int(1)}, [](NodeScene& s, const NodeRun&) { EXPECT_FALSE(s.Player(s.self).isPlaying); }},
    {"Animator_SetSpeed",
     {kSelf, Float(-1)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Player(s.self).speed, -1.0f); }},
    {"Animator_SetSpeed",
     {kSelf, Int(2)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Player(s.self).speed, 2.0f); }},
    {"Animator_SetSpeed", {kSelf, true}, [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Player(s.self).speed, 1.0f); }},
    {"Animator_Stop",
     {},
     [](NodeScene& s, const NodeRun&) {
         // Stopping keeps the clip and its time; it does not rewind to 0.
         EXPECT_FALSE(s.Player(s.self).isPlaying);
         EXPECT_EQ(s.Player(s.self).currentClipName, "Wave");
         EXPECT_EQ(s.Player(s.self).time, 0.25f);
     },
     [](NodeScene& s) {
         // The time is set after Play, so the case starts from 0.25 whatever Play does to it.
         s.Player(s.self).Play("Wave");
         s.Player(s.self).time = 0.25f;
     }},
    {"Text_SetContent",
     {kSelf, Text("")},
     [](NodeScene& s, const NodeRun&) {
         // An empty text is valid content that replaces "hello", and the component is marked dirty
         // as for other text.
         EXPECT_EQ(s.Of<ECS::TextComponent>(s.self).text, "");
         EXPECT_TRUE(s.Of<ECS::TextComponent>(s.self).dirty);
     }},
    {"Text_SetColor",
     {kSelf, Int(1)},
     [](NodeScene& s, const NodeRun&) {
         // The fallback colour is white, and using it marks the component dirty just as a proper
         // colour would.
         EXPECT_EQ(s.Of<ECS::TextComponent>(s.self).textColor, (Vector3{1, 1, 1}));
         EXPECT_TRUE(s.Of<ECS::TextComponent>(s.self).dirty);
     },
     [](NodeScene& s) {
         s.Of<ECS::TextComponent>(s.self).textColor = {0, 0, 0};
     }},
    {"Sprite_SetTexture",
     {kSelf, Text("art/new.png")},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::Sprite2DComponent>(s.self).texturePath, "art/new.png"); }},
    {"Sprite_SetTexture",
     {kSelf, Text("")},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::Sprite2DComponent>(s.self).texturePath, ""); }},
    {"Sprite_SetColor",
     {kSelf, Vec(0, 0, 0), Float(0.5f)},
     [](NodeScene& s, const NodeRun&) {
         // Black is a proper colour here and must not be mistaken for a missing input.
         EXPECT_EQ(s.Of<ECS::Sprite2DComponent>(s.self).tint, (Vector3{0, 0, 0}));
         EXPECT_EQ(s.Of<ECS::Sprite2DComponent>(s.self).alpha, 0.5f);
     }},
    {"Sprite_SetColor",
     {kSelf, Int(0), Int(0)},
     [](NodeScene& s, const NodeRun&) {
         // Inputs of the wrong kind give white at full alpha, whereas the registered default of
         // the colour pin is black; the executor test below shows that other path.
         EXPECT_EQ(s.Of<ECS::Sprite2DComponent>(s.self).tint, (Vector3{1, 1, 1}));
         EXPECT_EQ(s.Of<ECS::Sprite2DComponent>(s.self).alpha, 1.0f);
     },
     [](NodeScene& s) { s.Of<ECS::Sprite2DComponent>(s.self).alpha = 0.1f; }},
    {"Sprite_SetFlip",
     {kSelf, false, Int(1)},
     [](NodeScene& s, const NodeRun&) {
         // The scene starts with flipX set and the arrange step sets flipY, so both flags have to
         // be cleared. Int(1) is not a bool and gives false.
         EXPECT_FALSE(s.Of<ECS::Sprite2DComponent>(s.self).flipX);
         EXPECT_FALSE(s.Of<ECS::Sprite2DComponent>(s.self).flipY);
     },
     [](NodeScene& s) { s.Of<ECS::Sprite2DComponent>(s.self).flipY = true; }},
    {"Light_SetColor",
     {kSelf, Int(0)},
     [](NodeScene& s, const NodeRun&) {
         // White is the fallback here too, although the colour pin's registered default is black.
         EXPECT_EQ(s.Of<ECS::LightComponent>(s.self).color, (Vector3{1, 1, 1}));
     },
     [](NodeScene& s) {
         s.Of<ECS::LightComponent>(s.self).color = {0.5f, 0.5f, 0.5f};
     }},
    {"Light_SetIntensity",
     {kSelf, Int(5)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::LightComponent>(s.self).intensity, 1.0f); }},
    {"Light_SetIntensity",
     {kSelf, Float(-3)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::LightComponent>(s.self).intensity, -3.0f); }},
    {"Light_SetIntensity",
     {kBare, Float(3)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::LightComponent>(s.self).intensity, 2.0f); }},
    {"Camera_SetFOV",
     {kSelf, Int(90)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::CameraComponent>(s.self).fieldOfView, 60.0f); },
     [](NodeScene& s) { s.Of<ECS::CameraComponent>(s.self).fieldOfView = 30.0f; }},
    {"Camera_SetFOV",
     {kSelf, Float(90)},
     [](NodeScene& s, const NodeRun&) { EXPECT_EQ(s.Of<ECS::CameraComponent>(s.self).fieldOfView, 90.0f); }},
    {"Camera_SetActive",
     {kSelf, Int(0)},
     [](NodeScene& s, const NodeRun&) { EXPECT_TRUE(s.Of<ECS::CameraComponent>(s.self).isActive); },
     [](NodeScene& s) { s.Of<ECS::CameraComponent>(s.self).isActive = false; }},
    {"Camera_SetActive",
     {kOther, false},
     [](NodeScene& s, const NodeRun&) { EXPECT_FALSE(s.Of<ECS::CameraComponent>(s.other).isActive); }},
    {"Material_SetColor",
     {kSelf, Int(0), Int(0)},
     [](NodeScene& s, const NodeRun&) {
         // The arrange step makes the material black and fully transparent, so both fallbacks are
         // visible as changes.
         EXPECT_EQ(s.Of<ECS::MaterialComponent>(s.self).baseColor, (Vector3{1, 1, 1}));
         EXPECT_EQ(s.Of<ECS::MaterialComponent>(s.self).opacity, 1.0f);
     },
     [](NodeScene& s) {
         s.Of<ECS::MaterialComponent>(s.self).baseColor = {0, 0, 0};
         s.Of<ECS::MaterialComponent>(s.self).opacity = 0.0f;
     }},
    {"Material_SetEmissive",
     {kSelf, Int(0), Int(2)},
     [](NodeScene& s, const NodeRun&) {
         // Unlike the base colour, the emissive colour falls back to black, so a wrong input does
         // not make the material glow. Int(2) gives strength 1 and not 2.
         EXPECT_EQ(s.Of<ECS::MaterialComponent>(s.self).emissiveColor, (Vector3{0, 0, 0}));
         EXPECT_EQ(s.Of<ECS::MaterialComponent>(s.self).emissiveStrength, 1.0f);
     },
     [](NodeScene& s) {
         s.Of<ECS::MaterialComponent>(s.self).emissiveColor = {1, 1, 1};
     }},
    {"Material_SetEmissive",
     {kSelf, Vec(1, 0, 0), Float(3)},
     [](NodeScene& s, const NodeRun&) {
         // A strength above 1 is kept as it is.
         EXPECT_EQ(s.Of<ECS::MaterialComponent>(s.self).emissiveColor, (Vector3{1, 0, 0}));
         EXPECT_EQ(s.Of<ECS::MaterialComponent>(s.self).emissiveStrength, 3.0f);
     }},
    {"Material_SetTransmission",
     {kSelf, Int(1), Int(1), Int(1)},
     [](NodeScene& s, const NodeRun&) {
         const ECS::MaterialComponent& m = s.Of<ECS::MaterialComponent>(s.self);
         // These fallbacks match the pin defaults of the contract table: 0, 1.5 and 0.
         EXPECT_EQ(m.transmission, 0.0f);
         EXPECT_EQ(m.ior, 1.5f);
         EXPECT_EQ(m.thickness, 0.0f);
     },
     [](NodeScene& s) {
         ECS::MaterialComponent& m = s.Of<ECS::MaterialComponent>(s.self);
         // 9 differs from each of the three fallbacks, so a field left unwritten would be noticed.
         m.transmission = m.ior = m.thickness = 9.0f;
     }},
    {"Material_SetTransmission",
     {kSelf, Float(0.5f), Float(1.25f), Float(0.25f)},
     [](NodeScene& s, const NodeRun&) {
         const ECS::MaterialComponent& m = s.Of<ECS::MaterialComponent>(s.self);
         // Three different numbers, so that swapped inputs would show.
         EXPECT_EQ(m.transmission, 0.5f);
         EXPECT_EQ(m.ior, 1.25f);
         EXPECT_EQ(m.thickness, 0.25f);
     }},
    {"Material_SetSSS",
     {kSelf, Int(1), Int(1), Int(1)},
     [](NodeScene& s, const NodeRun&) {
         const ECS::MaterialComponent& m = s.Of<ECS::MaterialComponent>(s.self);
         EXPECT_EQ(m.sssIntensity, 0.0f);
         EXPECT_EQ(m.sssRadius, 1.0f);
         // The fallback is a reddish colour, while the registered default of this pin is black, so
         // a wrong kind of value and an unlinked pin are two different cases.
         EXPECT_EQ(m.sssColor, (Vector3{1.0f, 0.2f, 0.1f}));
     },
     [](NodeScene& s) {
         ECS::MaterialComponent& m = s.Of<ECS::MaterialComponent>(s.self);
         m.sssIntensity = m.sssRadius = 9.0f;
         m.sssColor = {0, 0, 0};
     }},
};

INSTANTIATE_TEST_SUITE_P(Scene, SceneSetterTable, ::testing::ValuesIn(kSetCases), GetName);

// ---- Euler conversions, within single-precision rounding.

TEST(TransformEulerTest, RotationsReadBackAsTheirAnglesAndThePolesAreExact)
{
    NodeScene scene;
    // Sets and reads back through the nodes, so both conversions are tested together; one axis
    // alone meets the tight tolerance.
    scene.Run("Transform_SetRotation", {kSelf, Vec(0.5f, 0, 0)});
    Value euler = Testing::EvaluateNode("Transform_GetRotation", {}, scene.Context());
    ExpectNear(std::get<Vector3>(euler), {0.5f, 0, 0});

    // With all three axes turned, rounding adds up over more products, hence the wider 1e-5. Y
    // stays well within plus and minus half pi, where the angles are unique and the same three
    // come back.
    scene.Run("Transform_SetRotation", {kSelf, Vec(0.3f, -0.4f, 1.2f)});
    euler = Testing::EvaluateNode("Transform_GetRotation", {}, scene.Context());
    ExpectNear(std::get<Vector3>(euler), {0.3f, -0.4f, 1.2f}, 1e-5f);

    // 2(wy - zx) reaching 1 or -1 (or past it, from rounding) pins Y at exactly half pi.
    scene.Transform(scene.self).rotation = {0, 0.7072f, 0, 0.7072f};
    // For this rotation the term is 2 * 0.7072 * 0.7072, about 1.00026. An arcsine of that would
    // be NaN, so the limit has to be handled before it, and the result can be compared exactly.
    euler = Testing::EvaluateNode("Transform_GetRotation", {}, scene.Context());
    EXPECT_EQ(std::get<Vector3>(euler).y, kHalfPi);
    scene.Transform(scene.self).rotation = {0, -0.7072f, 0, 0.7072f};
    euler = Testing::EvaluateNode("Transform_GetRotation", {}, scene.Context());
    EXPECT_EQ(std::get<Vector3>(euler).y, -kHalfPi);
}

// Transform_Rotate adds its input to the current Euler angles axis by axis and does not multiply
// quaternions, which would give another result once several axes are turned.
TEST(TransformEulerTest, RotateAddsAnglesAndLookAtKeepsTiltAndRoll)
{
    NodeScene scene;
    const Quaternion start = Quaternion::FromEuler({0.2f, 0.1f, 0.3f});
    scene.Transform(scene.self).rotation = start;
    // Turning by zero still goes to angles and back, and must not move the rotation beyond the
    // tolerance.
    scene.Run("Transform_Rotate", {kSelf, Vec(0, 0, 0)});
    ExpectNear(scene.Transform(scene.self).rotation, start);
    scene.Run("Transform_Rotate", {kSelf, Vec(0.1f, 0.2f, -0.3f)});
    // (0.2, 0.1, 0.3) plus (0.1, 0.2, -0.3) is (0.3, 0.3, 0).
    ExpectNear(scene.Transform(scene.self).rotation, Quaternion::FromEuler({0.3f, 0.3f, 0.0f}));

    // From (1, 2, 3) to (2, 9, 4): a quarter of a half turn about Y, X and Z as they were.
    scene.Transform(scene.self).rotation = start;
    // The offset is (1, 7, 1): equal parts in X and Z give a yaw of pi/4, and the 7 in height does
    // not change the tilt of 0.2 or the roll of 0.3.
    scene.Run("Transform_LookAt", {kSelf, Vec(2, 9, 4)});
    const Value euler = Testing::EvaluateNode("Transform_GetRotation", {}, scene.Context());
    ExpectNear(std::get<Vector3>(euler), {0.2f, kHalfPi / 2.0f, 0.3f}, 1e-5f);
}

// ---- Without a World: getters give their fallbacks, setters change nothing and the flow goes on.

TEST(SceneNodeNullWorldTest, GettersFallBackAndSettersContinue)
{
    // The world pointer is left unset on purpose for every call in this test.
    VisualScript::ExecutionContext context;
    // Not 0, so the fallbacks come from the absent world and not from an empty entity.
    context.self = 1;
    const std::pair<const char*, Value> getters[] = {
        {"Transform_GetPosition", Vec(0, 0, 0)},
        {"Transform_GetScale", Vec(1, 1, 1)},
        {"Entity_Find", Id(0)},
        {"Entity_IsValid", false},
        {"Entity_GetName", Text("")},
        {"Component_GetHealth", Float(0)},
        {"Component_Has", false},
        {"Animator_GetSpeed", Float(1)},
        {"Sprite_GetFlip", false},
        {"Light_GetIntensity", Float(0)},
    };
    for (const auto& [typeId, expected] : getters) {
        // All getters get the same two inputs; those that take only an entity have no use for the
        // text.
        EXPECT_EQ(Testing::EvaluateNode(typeId, {Id(1), Text("Health")}, context), expected) << typeId;
    }
    // The loop passes an id where Entity_Find expects a name, so a proper name is tried here as
    // well.
    EXPECT_EQ(Testing::EvaluateNode("Entity_Find", {Text("Self")}, context), Id(0));
    for (const char* typeId : {"Transform_SetPosition", "Entity_Destroy", "Component_Damage", "Animator_Play",
                               "Material_SetSSS", "Sprite_SetTexture"}) {
        // The text stands in for each node's second input, whatever kind that is; only the way out
        // matters here.
        EXPECT_EQ(Testing::RunNode(typeId, {Id(1), Text("x")}, context).next, 0) << typeId;
    }
    const NodeRun spawn = Testing::RunNode("Entity_Spawn", {Text("A")}, context);
    EXPECT_EQ(spawn.next, 0);
    // The output is still filled, with entity 0, so nodes linked to it get a defined value.
    EXPECT_EQ(spawn.outputs, std::vector<Value>{Id(0)});
}

// ---- Paths from graph data: inside the game's folder, read through the game's content source.

class RecordingReader final : public IContentReader {
public:
    // Succeeds for every path with the same small prefab, one entity without components. A path
    // that got past the node's check would therefore leave a record and create an entity.
    bool Read(const std::string& path, std::vector<uint8_t>& outBytes) const override
    {
        asked.push_back(path);
        const std::string prefab = R"({"name":"Crate","entities":[{"components":[]}]})";
        outBytes.assign(prefab.begin(), prefab.end());
        return true;
    }
    // Says yes to every path, so a refusal in the test cannot come from a file that was not found.
    bool Exists(const std::string&) const override { return true; }
    std::filesystem::path FindLooseFile(const std::string&) const override { return {}; }

    // Mutable because Read is const in the interface but has to record the path.
    mutable std::vector<std::string> asked;
};

TEST(GraphAssetPathTest, PrefabAndSpritePathsStayInsideTheGame)
{
    RecordingReader reader;
    // The manager is shared by the whole process, so this reader replaces its content source
    // beyond this test's own objects.
    Assets::PrefabManager::Instance().SetContentReader(&reader);
    NodeScene scene;
    Testing::LogCapture log;
    // The second path starts inside a folder and still climbs out: prefabs goes one level down and
    // the two steps up end one level above the start. The last two are absolute, in the Unix and
    // the drive letter form.
    for (const char* refused : {"../outside.prefab", "prefabs/../../outside.prefab", "/etc/passwd", "C:/x.prefab"}) {
        const NodeRun run = scene.Run("Prefab_Instantiate", {Text(refused), Vec(0, 0, 0)});
        EXPECT_EQ(run.next, 0) << refused;
        // A refused prefab gives entity 0 and the graph goes on, as with an empty path.
        EXPECT_EQ(run.outputs, std::vector<Value>{Id(0)}) << refused;
        scene.Run("Sprite_SetTexture", {kSelf, Text(refused)});
        // The sprite keeps its old texture; a refused path does not clear it.
        EXPECT_EQ(scene.Of<ECS::Sprite2DComponent>(scene.self).texturePath, "art/old.png") << refused;
    }
    // No refused path may reach the reader at all. The message is evaluated only on failure, so
    // front() is not called on the empty list.
    EXPECT_TRUE(reader.asked.empty()) << reader.asked.front();
    // The log entry starts with the type id of the node, and climbing paths and absolute paths
    // have separate messages.
    EXPECT_TRUE(log.Contains("Prefab_Instantiate: path traversal rejected"));
    EXPECT_TRUE(log.Contains("Sprite_SetTexture: absolute path rejected"));

    const NodeRun run = scene.Run("Prefab_Instantiate", {Text("prefabs/crate.prefab"), Vec(3, 0, 0)});
    // Exactly one read, with the path as the graph gave it.
    EXPECT_EQ(reader.asked, std::vector<std::string>{"prefabs/crate.prefab"});
    ASSERT_EQ(run.outputs.size(), 1u);
    const Entity crate = std::get<uint64_t>(run.outputs[0]);
    EXPECT_TRUE(scene.world.IsValid(crate));
    // The prefab lists no components, so a transform is not required; if there is one, it has to
    // be at the requested position.
    if (const auto* transform = scene.world.GetComponent<ECS::TransformComponent>(crate)) {
        EXPECT_EQ(transform->position, (Vector3{3, 0, 0}));
    }
    // The manager outlives the reader on this stack, so the pointer is taken back before the
    // reader is destroyed.
    Assets::PrefabManager::Instance().SetContentReader(nullptr);
}

// ---- Through the executor: linked entities, unlinked pin defaults, one value on several outputs, the wait.

class SceneGraphTest : public ::testing::Test {
protected:
    // The graphs below use Test_Record, which has to be registered before they run.
    SceneGraphTest() { Testing::RegisterTestNodes(); }

    // The first call builds the graph and attaches it to the scene's own entity; a later call in
    // the same test would fire the attached component again and ignore its argument. Returns a
    // copy of what Test_Record nodes stored up to the end of the event.
    std::vector<Value> Run(GraphBuilder& graph)
    {
        ECS::VisualScriptComponent* component = scene.world.GetComponent<ECS::VisualScriptComponent>(scene.self);
        if (component == nullptr) {
            component = scene.world.AddComponent(scene.self, graph.Build());
        }
        // The list is shared by all tests, so leftovers from an earlier one have to go first.
        Testing::RecordedValues().clear();
        // Event 0 is the slot the graphs below fill with graph.On(0, ...).
        executor.FireEvent(&scene.world, scene.self, component, 0, 0.0f, ECS::kNullEntity);
        return Testing::RecordedValues();
    }
    // Gives waiting nodes one step of 0.016 seconds to resume. It does not clear the recorded
    // values, so a test can see what a resumed graph adds.
    void Poll()
    {
        executor.UpdateLatentWaits(&scene.world, scene.self,
                                   scene.world.GetComponent<ECS::VisualScriptComponent>(scene.self), 0.016f);
    }

    // Owns the world that the executor works on in Run and Poll.
    NodeScene scene;
    VisualScript::VisualScriptExecutor executor{10000};
};

TEST_F(SceneGraphTest, UnlinkedPinsGiveTheirDefaultsAndAFailedSearchMeansTheGraphsOwnEntity)
{
    GraphBuilder graph;
    // The event node is added first and so has id 1, which the Then calls of these tests use as a
    // plain number.
    graph.On(0, graph.Add("Event_OnStart"));
    const uint32_t tint = graph.Add("Sprite_SetColor");
    const uint32_t scale = graph.Add("Transform_SetScale");
    const uint32_t damage = graph.Add("Component_Damage");
    const uint32_t find = graph.Add("Entity_Find");
    graph.Then(1, tint).Then(tint, scale).Then(scale, damage);
    graph.Link(find, "Entity", scale, "Entity"); // "Name" unlinked: empty, so entity 0
    Run(graph);
    // Black comes from the pin default; the same node run directly with a wrong kind of value
    // gives white.
    EXPECT_EQ(scene.Of<ECS::Sprite2DComponent>(scene.self).tint, (Vector3{0, 0, 0}));
    // Two rules meet here: the search yields entity 0, which means the graph's own entity, and the
    // unlinked scale pin gives its default of zero and not the node's fallback of one.
    EXPECT_EQ(scene.Transform(scene.self).scale, (Vector3{0, 0, 0}));
    // The unlinked amount is the pin default of 10, so 95 becomes 85.
    EXPECT_EQ(scene.Of<ECS::HealthComponent>(scene.self).currentHealth, 85.0f);
    EXPECT_EQ(scene.Transform(scene.other).scale, (Vector3{2, 3, 4}));
}

TEST_F(SceneGraphTest, OnePureValueReachesEveryOutputPin)
{
    GraphBuilder graph;
    graph.On(0, graph.Add("Event_OnStart"));
    const uint32_t first = graph.Add("Test_Record");
    const uint32_t second = graph.Add("Test_Record");
    graph.Then(1, first).Then(first, second);
    const uint32_t health = graph.Add("Component_GetHealth");
    const uint32_t flip = graph.Add("Sprite_GetFlip");
    // A pure node evaluates to a single value, and a link from any of its outputs receives that
    // value; both links start at the second output to show it.
    graph.Link(health, "Max", first, "Value").Link(flip, "Flip Y", second, "Value");
    const std::vector<Value> seen = Run(graph);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], Float(95.0f)); // the current health, not the maximum
    EXPECT_EQ(seen[1], Value(true));  // flipX, although flipY is false
}

TEST_F(SceneGraphTest, WaitForAnimationHoldsWhilePlayingAndGoesOnWhenStopped)
{
    GraphBuilder graph;
    // The clip name comes from a graph variable, so the test also covers a text that reaches
    // Animator_Play over a link.
    graph.Variable("clip", VisualScript::PinType::String, Text("Wave"));
    graph.On(0, graph.Add("Event_OnStart"));
    const uint32_t play = graph.Add("Animator_Play");
    const uint32_t wait = graph.Add("Animator_WaitComplete");
    const uint32_t record = graph.Add("Test_Record");
    // The way out of the wait is linked by its name, as stored graphs do it.
    graph.Then(1, play).Then(play, wait).Link(wait, "Completed", record, "");
    graph.Link(graph.Add("Var_Get", {{"variableName", "clip"}}), "Value", play, "Animation");
    Run(graph);
    EXPECT_TRUE(scene.Player(scene.self).isPlaying);
    // Polled twice, so that a wait which holds for one step only would be noticed.
    Poll();
    Poll();
    EXPECT_TRUE(Testing::RecordedValues().empty()) << "still playing";
    // Runs outside the graph but on the same world and entity, so the waiting graph sees its own
    // player stop.
    EXPECT_EQ(Testing::RunNode("Animator_Stop", {}, scene.Context()).next, 0);
    Poll();
    // One poll after the stop is enough to resume the graph, and the record node runs once.
    EXPECT_EQ(Testing::RecordedValues().size(), 1u);
}

} // namespace
