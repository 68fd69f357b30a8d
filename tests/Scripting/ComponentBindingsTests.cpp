/*
 * Checks the component script functions in two ways. A broad sweep lists the registered functions
 * from the engine, generates a script that calls each one with plain arguments, and compares the
 * results with a table of defaults or the zero of the result type. The remaining tests put
 * components with chosen numbers into a local World, run short snippets and inspect the traces and
 * fields. The last test ties the HasComponent_ functions to the component list in both directions.
 * Each test that needs a World points the services at its own, and TearDown clears that pointer.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/ComponentList.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/ListedKinds.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"

namespace Orvek::Scripting {
namespace {

using Lines = std::vector<std::string>;
using Math::Vector3;

/// The script families whose every function answers without a World.
const std::set<std::string> kFamilies = {
    "HasComponent",    "Health",         "Material",   "Light",     "Camera",      "Camera2D",
    "AudioSource",     "Animator",       "Controller", "Rigidbody", "BoxCollider", "SphereCollider",
    "CapsuleCollider", "TriggerZone",    "Resource",   "Damage",    "Inventory",   "Pickup",
    "Interactable",    "Timer",          "Lock",       "Switch",    "GoalZone",    "Conveyor",
    "Teleporter",      "MovingPlatform", "LOD",        "Layer",     "Notes",       "Tag",
    "Tilemap",         "Entity",         "Scene"};

/// Results other than the zero value of the result type, as the script prints them.
const std::map<std::string, std::string> kDefaults = {
    {"Material_GetBaseColor", "(1,1,1)"},
    {"Material_GetIOR", "1.5"},
    {"Material_GetSSSRadius", "1"},
    {"Material_GetSSSColor", "(1,0.2,0.1)"},
    {"Light_GetColor", "(1,1,1)"},
    {"Light_GetIntensity", "1"},
    {"Light_GetRange", "10"},
    {"Light_GetType", "1"},
    {"Light_GetCastShadows", "true"},
    {"Camera_GetFOV", "60"},
    {"Camera_GetPresetName", "Custom"}, // preset 0; needs no World
    {"Camera_GetOrthoSize", "10"},
    {"Camera2D_GetZoom", "1"},
    {"Animator_GetSpeed", "1"},
    {"Rigidbody_GetMass", "1"},
    {"Rigidbody_GetUseGravity", "true"},
    {"Rigidbody_GetAngularDrag", "0.05"},
    {"Rigidbody_GetGravityScale", "1"},
    {"BoxCollider_GetSize", "(1,1,1)"},
    {"BoxCollider_GetCategoryBits", "1"},
    {"BoxCollider_GetCollisionMask", "4294967295"},
    {"BoxCollider_GetFriction", "0.5"},
    {"SphereCollider_GetRadius", "0.5"},
    {"SphereCollider_GetCategoryBits", "1"},
    {"SphereCollider_GetCollisionMask", "4294967295"},
    {"SphereCollider_GetFriction", "0.5"},
    {"CapsuleCollider_GetRadius", "0.5"},
    {"CapsuleCollider_GetHeight", "2"},
    {"CapsuleCollider_GetFriction", "0.5"},
    {"TriggerZone_GetBoxSize", "(2,2,2)"},
    {"TriggerZone_GetSphereRadius", "1"},
    {"Pickup_GetRange", "1"},
    {"Pickup_GetDestroyOnPickup", "true"},
    {"Interactable_GetRange", "2"},
    {"Conveyor_GetDirection", "(1,0,0)"},
    {"Conveyor_GetSpeed", "3"},
    {"Conveyor_IsActive", "true"},
    {"Teleporter_GetCooldown", "1"},
    {"MovingPlatform_GetSpeed", "2"},
    {"MovingPlatform_GetWaitTime", "1"},
    {"Tilemap_GetTile", "-1"},
    {"Entity_GetScale", "(1,1,1)"},
    {"Entity_IsVisible", "true"},
};

// FamilyFunctions chooses the functions, Call runs them and ZeroOf gives the fallback answer. The
// table of defaults is consulted before ZeroOf, so only functions with a non-zero default need an
// entry there.
class ComponentBindingsTest : public Testing::ScriptFixture {
protected:
    void TearDown() override
    {
        // The tests store the address of a World that is local to the test body, so the base
        // teardown must not find it still set.
        host.Services().world = nullptr;
        ScriptFixture::TearDown();
    }

    /// The registered functions of the families above, in registration order.
    std::vector<asIScriptFunction*> FamilyFunctions()
    {
        // The list borrows the engine's function pointers, so it is usable only while the engine
        // lives.
        std::vector<asIScriptFunction*> functions;
        asIScriptEngine* engine = host.GetEngine();
        for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
            asIScriptFunction* function = engine->GetGlobalFunctionByIndex(i);
            const std::string name = function->GetName();
            // The family is the text before the first underscore: "Camera2D_GetZoom" belongs to
            // Camera2D, not to Camera. For a name without an underscore, find returns npos and the
            // whole name is looked up.
            if (kFamilies.count(name.substr(0, name.find('_'))) != 0) {
                functions.push_back(function);
            }
        }
        return functions;
    }

    /// Calls each function with entity (first argument) and zeros, false or empty strings for the rest, from one
    /// compiled script; the results as text ("" for void).
    std::vector<std::string> Call(const std::vector<asIScriptFunction*>& functions, uint64_t entity)
    {
        asIScriptEngine* engine = host.GetEngine();
        // Application types get their ids when they are registered, so the id of string is asked
        // for at run time, unlike the built-in asTYPEID constants.
        const int stringType = engine->GetTypeIdByDecl("string");
        std::string script;
        for (std::size_t i = 0; i < functions.size(); ++i) {
            const asIScriptFunction* function = functions[i];
            std::string call = std::string(function->GetName()) + "(";
            for (asUINT p = 0; p < function->GetParamCount(); ++p) {
                int typeId = 0;
                // Fills in the type id, which alone decides the literal to pass.
                function->GetParam(p, &typeId);
                call += p == 0 ? "" : ", ";
                if (typeId == asTYPEID_UINT64) {
                    // Only the first argument is the entity. A later uint64, such as another
                    // entity's id, is passed as 0.
                    call += p == 0 ? std::to_string(entity) : "0";
                } else if (typeId == asTYPEID_BOOL) {
                    call += "false";
                } else if (typeId == stringType) {
                    call += "''";
                } else if (typeId == asTYPEID_FLOAT || typeId == asTYPEID_INT32 || typeId == asTYPEID_UINT32) {
                    // A plain 0 converts implicitly to float, int and uint in a script, so one
                    // literal serves all three.
                    call += "0";
                } else {
                    // Every type not named above is taken to be a Vector3. A function with some
                    // other parameter type would stop the whole script from compiling, so a new
                    // type needs its own branch here.
                    call += "Vector3()";
                }
            }
            call += ")";
            const int resultType = function->GetReturnTypeId();
            std::string body;
            if (resultType == asTYPEID_VOID) {
                // A void call has nothing to print, so the wrapper returns an empty string,
                // matching what ZeroOf answers for void.
                body = call + "; return '';";
            } else if (resultType == stringType || resultType < asTYPEID_DOUBLE) {
                // The ids below asTYPEID_DOUBLE are bool, the integer types and float, which the
                // script can append to a string directly.
                body = "return '' + " + call + ";";
            } else {
                // A vector is stored first so that the function is called once, then written in
                // the "(x,y,z)" form that the table of defaults uses.
                body = "Vector3 v = " + call + "; return '(' + v.x + ',' + v.y + ',' + v.z + ')';";
            }
            // The number in the name is the index into functions. With i = 7 and Light_GetRange
            // for entity 1, the line is: string Call7() { return '' + Light_GetRange(1); }
            script += "string Call" + std::to_string(i) + "() { " + body + " }\n";
        }
        Write("scripts/Calls.as", script);
        EXPECT_TRUE(host.CompileScript("scripts/Calls.as")) << host.GetLastError();
        asIScriptModule* module = engine->GetModule("scripts_Calls");
        std::vector<std::string> results;
        // Without a module the loop does not run and the result is empty. The callers compare
        // sizes with ASSERT_EQ before indexing, so a failed compile ends the test there.
        for (std::size_t i = 0; module != nullptr && i < functions.size(); ++i) {
            asIScriptContext* context = host.AcquireContext();
            context->Prepare(module->GetFunctionByName(("Call" + std::to_string(i)).c_str()));
            EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED) << functions[i]->GetDeclaration();
            // The returned string belongs to the context, so it is copied before the context is
            // released.
            results.push_back(*static_cast<std::string*>(context->GetReturnObject()));
            host.ReleaseContext(context);
        }
        return results;
    }

    // The answer expected from a function that is missing in the table of defaults, written as
    // Call prints it.
    static std::string ZeroOf(const asIScriptFunction* function)
    {
        switch (function->GetReturnTypeId()) {
        case asTYPEID_VOID: return "";
        case asTYPEID_BOOL: return "false";
        case asTYPEID_FLOAT:
        case asTYPEID_INT32:
        case asTYPEID_UINT32:
        case asTYPEID_UINT64: return "0";
        // The string type's id is known only at run time and cannot be a case label, so the
        // declaration is examined instead; rfind with position 0 tests whether it starts with
        // "string". What remains is a vector.
        default: return std::string(function->GetDeclaration()).rfind("string", 0) == 0 ? "" : "(0,0,0)";
        }
    }
};

TEST_F(ComponentBindingsTest, EveryFunctionGivesItsDefaultWithoutWorldAndSettersAddNothing)
{
    const std::vector<asIScriptFunction*> functions = FamilyFunctions();
    // Guards the loops below: if the names stopped matching the families, an empty list would pass
    // every comparison without testing anything.
    ASSERT_GE(functions.size(), 270u + 30u);
    const std::vector<std::string> results = Call(functions, 1);
    ASSERT_EQ(results.size(), functions.size());
    for (std::size_t i = 0; i < functions.size(); ++i) {
        // For example, Light_GetRange is listed and must print 10, while a setter is not listed,
        // returns void and must give an empty string.
        const auto listed = kDefaults.find(functions[i]->GetName());
        const std::string expected = listed != kDefaults.end() ? listed->second : ZeroOf(functions[i]);
        EXPECT_EQ(results[i], expected) << functions[i]->GetDeclaration();
    }

    // With a World, an entity without components answers the same and keeps having none.
    ECS::World world;
    host.Services().world = &world;
    const ECS::Entity bare = world.CreateEntity();
    std::vector<asIScriptFunction*> components;
    std::vector<asIScriptFunction*> presence;
    for (asIScriptFunction* function : functions) {
        const std::string name = function->GetName();
        // Functions of the Scene and Entity families are compared only without a World; the second
        // pass covers those that work on a component.
        if (name.rfind("Scene_", 0) != 0 && name.rfind("Entity_", 0) != 0) {
            components.push_back(function);
        }
        if (name.rfind("HasComponent_", 0) == 0) {
            presence.push_back(function);
        }
    }
    // This calls the setters on the bare entity too, which the presence check below depends on.
    const std::vector<std::string> withWorld = Call(components, bare);
    ASSERT_EQ(withWorld.size(), components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto listed = kDefaults.find(components[i]->GetName());
        EXPECT_EQ(withWorld[i], listed != kDefaults.end() ? listed->second : ZeroOf(components[i]))
            << components[i]->GetDeclaration();
    }
    // Runs after the setters have been called. If one of them had added its component, the
    // matching presence function would now answer true.
    for (const std::string& result : Call(presence, bare)) {
        EXPECT_EQ(result, "false");
    }
}

TEST_F(ComponentBindingsTest, HealthResourceAndInventoryNumbers)
{
    ECS::World world;
    host.Services().world = &world;
    const ECS::Entity e = world.CreateEntity();
    const std::string id = std::to_string(e);
    struct Case {
        const char* name;
        ECS::HealthComponent health;
        const char* call;
        float expectedHealth;
        float expectedShield;
    };
    // The maximum shield is fixed at 50, which is the limit the last row of the table runs into.
    const auto health = [](float current, float max, float shield, float invulnerable) {
        ECS::HealthComponent h;
        h.currentHealth = current;
        h.maxHealth = max;
        h.currentShield = shield;
        h.maxShield = 50.0f;
        h.invulnerabilityTimer = invulnerable;
        return h;
    };
    // In the first row the shield of 30 absorbs part of the 50 damage, and the other 20 bring
    // health from 100 to 80. With the invulnerability timer running, the shield is still used up
    // while health stays at 100.
    const Case cases[] = {
        {"shield takes its part", health(100, 100, 30, 0), "Health_Damage(E, 50)", 80, 0},
        {"invulnerable keeps health, not shield", health(100, 100, 30, 0.5f), "Health_Damage(E, 50)", 100, 0},
        {"health stops at 0", health(100, 100, 0, 0), "Health_Damage(E, 200)", 0, 0},
        {"set below 0", health(50, 100, 0, 0), "Health_SetCurrent(E, -5)", 0, 0},
        {"set above max", health(50, 100, 0, 0), "Health_SetCurrent(E, 500)", 100, 0},
        {"heal to max", health(90, 100, 0, 0), "Health_Heal(E, 30)", 100, 0},
        {"shield to its max", health(90, 100, 0, 0), "Health_SetShield(E, 80)", 90, 50},
    };
    for (const Case& c : cases) {
        // Adding the component again replaces the previous one, so each row starts from its own
        // numbers.
        world.AddComponent(e, c.health);
        std::string call = c.call;
        // Only the first capital E is replaced by the entity's id. A new row must not have another
        // one before the argument, in the function name for instance.
        call.replace(call.find('E'), 1, id);
        RunSnippet(call + ";");
        const ECS::HealthComponent* after = world.GetComponent<ECS::HealthComponent>(e);
        EXPECT_FLOAT_EQ(after->currentHealth, c.expectedHealth) << c.name;
        EXPECT_FLOAT_EQ(after->currentShield, c.expectedShield) << c.name;
        // This holds for the row that ends at health 0 as well: the script call lowers health but
        // does not set isDead.
        EXPECT_FALSE(after->isDead) << c.name;
    }
    // A maximum of 0 must give a percentage of 0 rather than the result of a division by zero.
    world.AddComponent(e, health(0, 0, 0, 0));
    EXPECT_EQ(RunSnippet("Trace('' + Health_GetPercent(" + id + ") + Health_IsDead(" + id + "));"), Lines{"0false"});

    ECS::ResourceComponent stamina;
    stamina.currentValue = 10.0f;
    world.AddComponent(e, stamina);
    // Asking for 15 of 10 is refused and takes nothing. Asking for exactly 10 succeeds and leaves
    // 0, which then counts as depleted.
    EXPECT_EQ(RunSnippet("Trace('' + Resource_TryConsume(" + id + ", 15) + Resource_GetValue(" + id +
                         ") + Resource_TryConsume(" + id + ", 10) + Resource_GetValue(" + id +
                         ") + Resource_IsDepleted(" + id + "));"),
              Lines{"false10true0true"});

    ECS::InventoryComponent bag;
    bag.maxSlots = 2;
    // Both slots are in use, since the pear keeps its slot even with a count of 0. That is why the
    // plum is refused at first.
    bag.slots = {{"apple", 3, 99}, {"pear", 0, 99}};
    world.AddComponent(e, bag);
    const std::string in = "Inventory_";
    // The apples go from 3 to the stack limit of 99 and the call still answers true. A pear count
    // of 0 does not count as having the item, and removing 100 of 99 fails without taking any.
    // Once all 99 apples are removed their slot is free, and the plum goes in with its full 150.
    EXPECT_EQ(RunSnippet("Trace('' + " + in + "AddItem(" + id + ", 'plum', 1) + " + in + "AddItem(" + id +
                         ", 'apple', 200) + " + in + "GetItemCount(" + id +
                         ", 'apple'));"
                         "Trace('' + " +
                         in + "HasItem(" + id + ", 'pear') + " + in + "RemoveItem(" + id + ", 'apple', 100) + " + in +
                         "RemoveItem(" + id + ", 'apple', -5) + " + in + "GetItemCount(" + id +
                         ", 'apple'));"
                         "Trace('' + " +
                         in + "RemoveItem(" + id + ", 'apple', 99) + " + in + "GetItemCount(" + id + ", 'pear') + " +
                         in + "AddItem(" + id + ", 'plum', 150) + " + in + "GetItemCount(" + id + ", 'plum'));"),
              (Lines{"falsetrue99", "falsefalsefalse99", "true0true150"}))
        << "full bag refuses a new item; a stack stops at 99; a negative removal changes nothing";
    // The emptied apple slot was erased, not left behind with a count of 0, so the pear moved to
    // the front.
    EXPECT_EQ(world.GetComponent<ECS::InventoryComponent>(e)->slots.front().itemId, "pear");
}

TEST_F(ComponentBindingsTest, TilemapCellsInsideTheGridAndTheList)
{
    ECS::World world;
    host.Services().world = &world;
    const ECS::Entity e = world.CreateEntity();
    const std::string id = std::to_string(e);
    ECS::TilemapComponent map;
    map.width = 4;
    map.height = 3;
    // Each tile holds its own index, so a traced value shows which cell was read.
    for (int32_t i = 0; i < 12; ++i) {
        map.tiles.push_back(i);
    }
    // Starts lowered, so that a raised flag can only come from a script's write.
    map.dirty = false;
    world.AddComponent(e, map);
    struct Case {
        int column;
        int row;
        int expected;
    };
    // A cell's index is row * width + column, so column 3 of row 2 is 2 * 4 + 3 = 11, the last
    // tile. The four rows that expect -1 step one cell over each edge in turn.
    const Case cases[] = {{3, 2, 11}, {0, 0, 0}, {4, 0, -1}, {0, 3, -1}, {-1, 0, -1}, {0, -1, -1}};
    for (const Case& c : cases) {
        const std::string at = id + ", " + std::to_string(c.column) + ", " + std::to_string(c.row);
        // The read comes before the write in the same script, so the trace shows the old tile and
        // not 77. The two cells that accept the 77 are not read again by a later row.
        EXPECT_EQ(RunSnippet("Trace('' + Tilemap_GetTile(" + at + ")); Tilemap_SetTile(" + at + ", 77);"),
                  Lines{std::to_string(c.expected)})
            << c.column << "," << c.row;
        // The flag must rise just for cells inside the grid, so a refused write does not mark the
        // map as changed.
        EXPECT_EQ(world.GetComponent<ECS::TilemapComponent>(e)->dirty, c.expected != -1) << c.column << "," << c.row;
        world.GetComponent<ECS::TilemapComponent>(e)->dirty = false;
    }
    // A tile list shorter than the grid: cells past its end answer -1 and take nothing.
    world.GetComponent<ECS::TilemapComponent>(e)->tiles.resize(5);
    // Cell (2, 2) has index 10, past the five tiles left, although it lies inside the 4 by 3 grid.
    // Cell (0, 1) has index 4, the last one still there.
    EXPECT_EQ(RunSnippet("Tilemap_SetTile(" + id + ", 2, 2, 9); Trace('' + Tilemap_GetTile(" + id +
                         ", 2, 2) + ',' + "
                         "Tilemap_GetTile(" +
                         id + ", 0, 1));"),
              Lines{"-1,4"});
    EXPECT_FALSE(world.GetComponent<ECS::TilemapComponent>(e)->dirty);
    // The refused write must not have lengthened the list to reach its cell.
    EXPECT_EQ(world.GetComponent<ECS::TilemapComponent>(e)->tiles.size(), 5u);
}

TEST_F(ComponentBindingsTest, CameraPresetsControllersAndAnimator)
{
    ECS::World world;
    host.Services().world = &world;
    const ECS::Entity e = world.CreateEntity();
    const std::string id = std::to_string(e);
    ECS::CameraComponent camera;
    // Priority, field of view and the rotation below are set away from what preset 0 gives, so
    // applying it has something visible to change.
    camera.priority = 5;
    camera.fieldOfView = 90.0f;
    world.AddComponent(e, camera);
    ECS::TransformComponent transform;
    transform.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    world.AddComponent(e, transform);

    RunSnippet("Camera_ApplyPreset(" + id + ", 0);");
    EXPECT_EQ(world.GetComponent<ECS::CameraComponent>(e)->priority, 0);
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::CameraComponent>(e)->fieldOfView, 60.0f);
    // With w at 1 a unit quaternion has no rotation left, so the preset also turned the entity
    // back through its transform.
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::TransformComponent>(e)->rotation.w, 1.0f);

    // Top-Down: orthographic, looking straight down (pitch -90 degrees about X).
    RunSnippet("Camera_ApplyPreset(" + id + ", 3); Camera_ApplyPreset(" + id + ", 10); Camera_ApplyPreset(" + id +
               ", -1);");
    // Presets 10 and -1 were applied after 3, so finding the top-down values here also shows that
    // numbers out of range leave the camera alone.
    const ECS::CameraComponent* topDown = world.GetComponent<ECS::CameraComponent>(e);
    EXPECT_EQ(topDown->projectionType, 1);
    EXPECT_FLOAT_EQ(topDown->orthoSize, 15.0f);
    const Math::Quaternion down = world.GetComponent<ECS::TransformComponent>(e)->rotation;
    // A quaternion holds the half angle: for -90 degrees about X, x is sin(-45) = -0.7071 and w is
    // cos(-45) = 0.7071.
    EXPECT_NEAR(down.x, -0.70710677f, 1e-5f);
    EXPECT_NEAR(down.w, 0.70710677f, 1e-5f);
    // 9 is the last preset that has a name; one past it and one below 0 both answer "Unknown".
    EXPECT_EQ(RunSnippet("Trace(Camera_GetPresetName(9) + '|' + Camera_GetPresetName(10) + '|' + "
                         "Camera_GetPresetName(-1));"),
              Lines{"Bird's Eye|Unknown|Unknown"});

    ECS::FirstPersonController first;
    ECS::ThirdPersonController third;
    // At first the entity has only the third-person controller, so the velocity must be found
    // there.
    third.velocity = {1.0f, 2.0f, 3.0f};
    world.AddComponent(e, third);
    EXPECT_EQ(RunSnippet("Trace('' + Controller_GetVelocity(" + id + ").y);"), Lines{"2"});
    // From here on both controllers are present, and the setter must change the first-person one
    // and leave the other at its 5.
    world.AddComponent(e, first);
    RunSnippet("Controller_SetMoveSpeed(" + id + ", 9);");
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::FirstPersonController>(e)->moveSpeed, 9.0f);
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::ThirdPersonController>(e)->moveSpeed, 5.0f) << "first person first";

    ECS::AnimatorComponent animator;
    // Indexing the map creates the clip. Only the name is filled in, as the calls below look clips
    // up and never advance them.
    animator.player.clips["Walk"].name = "Walk";
    animator.player.clips["Run"].name = "Run";
    world.AddComponent(e, animator);
    const std::string a = "Animator_";
    // Playing 'Run' after a pause makes it current and playing. 'Swim' is not among the clips, so
    // that call leaves 'Run' in place, and Stop then ends the playing state.
    EXPECT_EQ(RunSnippet(a + "Play(" + id + ", 'Walk'); " + a + "Pause(" + id + "); " + a + "Play(" + id +
                         ", 'Run'); Trace(" + a + "GetCurrentAnimation(" + id + ") + " + a + "IsPlaying(" + id +
                         ")); " + a + "Play(" + id + ", 'Swim'); Trace(" + a + "GetCurrentAnimation(" + id + "));" + a +
                         "Stop(" + id + "); Trace('' + " + a + "IsPlaying(" + id + "));"),
              (Lines{"Runtrue", "Run", "false"}));
    // Checks the pause by itself: it is confirmed as set first, so that the later false can be
    // credited to Play.
    RunSnippet(a + "Play(" + id + ", 'Walk'); " + a + "Pause(" + id + ");");
    EXPECT_TRUE(world.GetComponent<ECS::AnimatorComponent>(e)->player.isPaused);
    RunSnippet(a + "Play(" + id + ", 'Run');");
    EXPECT_FALSE(world.GetComponent<ECS::AnimatorComponent>(e)->player.isPaused) << "Play clears the pause";
    RunSnippet(a + "CrossFade(" + id + ", 'Walk', 0.25);");
    EXPECT_EQ(world.GetComponent<ECS::AnimatorComponent>(e)->player.fadeClipName, "Walk");
}

TEST_F(ComponentBindingsTest, ClipPathsAndMaterialChanges)
{
    ECS::World world;
    host.Services().world = &world;
    const ECS::Entity e = world.CreateEntity();
    const std::string id = std::to_string(e);
    ECS::AudioSourceComponent source;
    source.clipPath = "sounds/a.wav";
    world.AddComponent(e, source);
    struct Case {
        const char* path;
        const char* kept;
    };
    // The rows share one component, so the refused paths come first and must leave a.wav in place.
    // An empty path is accepted and clears the clip.
    const Case cases[] = {
        {"../outside.wav", "sounds/a.wav"},
        {"/etc/passwd", "sounds/a.wav"},
        {"sounds/b.wav", "sounds/b.wav"},
        {"", ""},
    };
    for (const Case& c : cases) {
        RunSnippet("AudioSource_SetClip(" + id + ", '" + c.path + "');");
        EXPECT_EQ(world.GetComponent<ECS::AudioSourceComponent>(e)->clipPath, c.kept) << c.path;
    }

    world.AddComponent(e, ECS::MaterialComponent{});
    RunSnippet("Material_SetBaseColor(" + id + ", Vector3(1, 1, 1));");
    // White is already the base color of a new material, so the setter finds no difference and
    // leaves the flag down.
    EXPECT_FALSE(world.GetComponent<ECS::MaterialComponent>(e)->valuesChanged) << "same value: nothing to rebuild";
    RunSnippet("Material_SetBaseColor(" + id + ", Vector3(1, 0, 0)); Material_SetRoughness(" + id + ", 0.9);");
    EXPECT_TRUE(world.GetComponent<ECS::MaterialComponent>(e)->valuesChanged);
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::MaterialComponent>(e)->baseColor.y, 0.0f);

    // The entity has no light yet, and the call must neither fail nor add one.
    RunSnippet("Light_SetType(" + id + ", 2);");
    EXPECT_FALSE(world.HasComponent<ECS::LightComponent>(e));
    world.AddComponent(e, ECS::LightComponent{});
    // 3 and -1 lie just outside the accepted types, so the component keeps the 1 it was created
    // with. The 2 further down is the highest type tried that is accepted.
    RunSnippet("Light_SetType(" + id + ", 3); Light_SetType(" + id + ", -1);");
    EXPECT_EQ(world.GetComponent<ECS::LightComponent>(e)->type, 1) << "out of range changes nothing";
    RunSnippet("Light_SetType(" + id + ", 2);");
    EXPECT_EQ(world.GetComponent<ECS::LightComponent>(e)->type, 2);
}

TEST_F(ComponentBindingsTest, EachKindTheComponentListNamesHasItsPresenceTestAndNoOtherKindHasOne)
{
    ECS::World world;
    host.Services().world = &world;
    asIScriptEngine* engine = host.GetEngine();
    std::size_t named = 0;
    for (std::size_t i = 0; i < ECS::kKindCount; ++i) {
        const char* script = ECS::kKindRows[i].script;
        // A kind without a script name has no presence function. It is skipped here and left out
        // of the count compared at the end.
        if (script == nullptr) {
            continue;
        }
        ++named;
        const std::string test = std::string("HasComponent_") + script;
        // The lookup uses the full declaration, so a function with the right name but another
        // signature fails too. It is an ASSERT because the snippet below could not compile without
        // the function.
        ASSERT_NE(engine->GetGlobalFunctionByDecl(("bool " + test + "(uint64)").c_str()), nullptr) << test;
        const ECS::Entity holder = world.CreateEntity();
        const ECS::Entity other = world.CreateEntity();
        ECS::AddListedKind(world, holder, i);
        // The second entity gets the next kind in the list, and the modulo wraps the last kind
        // round to the first. A presence test bound to its neighbour's kind would answer true for
        // it.
        ECS::AddListedKind(world, other, (i + 1) % ECS::kKindCount);
        // Both entities are new in each round, so "truefalse" depends on the two kinds just added
        // and on nothing from earlier rounds.
        EXPECT_EQ(RunSnippet("Trace('' + " + test + "(" + std::to_string(holder) + ") + " + test + "(" +
                             std::to_string(other) + "));"),
                  Lines{"truefalse"})
            << test << " answers for " << ECS::kKindRows[i].name << " only";
    }
    // The loop above proved that each named kind has its function. Equal totals then show the
    // reverse, that no HasComponent_ function is registered beyond those.
    std::size_t tests = 0;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
        tests += std::string(engine->GetGlobalFunctionByIndex(i)->GetName()).rfind("HasComponent_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(tests, named);
}

} // namespace
} // namespace Orvek::Scripting
