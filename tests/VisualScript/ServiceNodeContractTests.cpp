/*
 * Checks the registered service nodes against a hand-written table, so a change that would alter
 * saved graphs or the node browser fails a test. Short helper functions build the expected pins,
 * and the table combines them into one row per node type. The single test walks the rows, looks
 * each type up in the registry and compares flags, category, header colour and pins position by
 * position. It then works in the other direction, from the registry back to the table, so that a
 * newly registered type in a listed family cannot go without a row.
 */
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VisualScript/NodeRegistry.h"

// What stored graphs and the node browser rely on for the families that reach engine services: kind, flags,
// look, every data input with its type and default in order, and every output with its type (execution outputs
// included, by name). One row per node type.
namespace {

using namespace Orvek::VisualScript;
using Orvek::Math::Vector3;
using Cat = NodeCategory;

using InputPin = std::pair<PinType, Value>;
using OutputPin = std::pair<std::string, PinType>;

// The helpers that pass an index pick the alternative of Value by position rather than by argument
// type, so no implicit conversion can choose another one. The positions depend on the order of
// alternatives in Value: reordering them means updating these indices too.
InputPin B(bool v) { return {PinType::Bool, Value(std::in_place_index<0>, v)}; }
// I(0) and F(0) are written alike in a row but differ both in pin type and in the alternative
// held, so changing a pin from Int to Float fails the test even when its default stays zero.
InputPin I(int32_t v) { return {PinType::Int, Value(std::in_place_index<1>, v)}; }
// Whole numbers in the rows are converted here, so F(3) expects a default of 3.0f held as a float.
InputPin F(float v) { return {PinType::Float, Value(std::in_place_index<2>, v)}; }
// The literal is turned into a std::string first, because the default is compared as text held by
// value and not as a pointer.
InputPin S(const char* v = "") { return {PinType::String, Value(std::in_place_index<3>, std::string(v))}; }
// Takes no argument because every entity input in the table defaults to 0. The value is built as
// uint64_t at its own index, which keeps it distinct from an Int pin's zero.
InputPin E() { return {PinType::Entity, Value(std::in_place_index<7>, uint64_t{0})}; }
// Selected by type instead of index. Omitted components are zero, so V() expects the zero vector,
// while V(0.1f, 0.4f, 0.5f) is the default of Water_SetColor, whose colour travels through a
// Vector3 pin.
InputPin V(float x = 0, float y = 0, float z = 0) { return {PinType::Vector3, Value(Vector3{x, y, z})}; }
// An unnamed execution output is the plain continuation. Nodes that branch name each one, as
// Net_HostGame does with "Success" and "Failed", and the name is compared exactly.
OutputPin X(const char* name = "") { return {name, PinType::Exec}; }
OutputPin O(const char* name, PinType type) { return {name, type}; }

// Rows fill this as an aggregate, so the order of the fields is the order of the values in each
// row; moving a field means rewriting the table.
struct ServiceContract {
    const char* typeId;
    // Compared for exact equality, so an extra bit fails too. Bit 0 marks a node that has an
    // evaluate function and no execution input; a value of 4 leaves that bit clear, so
    // Audio_WaitComplete is checked as an execute node.
    int flags;
    Cat category;
    Vector3 colour;
    // Order matters, since pins are compared by position. The names of these inputs are not part
    // of a row; only their type and default are.
    std::vector<InputPin> inputs; ///< data pins only; an execute node has its unnamed execution input first
    // Execution and data outputs share one list in pin order: Pool_Acquire expects "Success" at 0,
    // "Failed" at 1 and the "Entity" value at 2.
    std::vector<OutputPin> outputs;
};

// Colours belong to rows, not strictly to families: Gameplay_DeleteSlot is red while the other
// Gameplay nodes are green, and some HUD nodes use the UI colour. Changing a constant therefore
// affects each row that names it. Take care with kStream and kSteam, which differ by one letter
// and hold different colours.
const Vector3 kAudio{0.6f, 0.2f, 0.6f}, kAudioGraph{0.2f, 0.5f, 0.3f}, kScript{0.5f, 0.4f, 0.6f},
    kData{0.2f, 0.6f, 0.5f}, kPlugin{0.5f, 0.3f, 0.6f}, kInput{0.9f, 0.7f, 0.2f}, kScene{0.4f, 0.6f, 0.9f},
    kStream{0.3f, 0.7f, 0.6f}, kGreen{0.2f, 0.7f, 0.4f}, kRed{0.7f, 0.3f, 0.3f}, kPurple{0.5f, 0.3f, 0.7f},
    kQuest{0.7f, 0.5f, 0.2f}, kCine{0.6f, 0.3f, 0.6f}, kDestr{0.8f, 0.2f, 0.2f}, kTween{0.6f, 0.3f, 0.8f},
    kFsm{0.4f, 0.6f, 0.3f}, kDialogue{0.3f, 0.6f, 0.9f}, kAI{0.6f, 0.3f, 0.5f}, kBT{0.5f, 0.3f, 0.6f},
    kNav{0.3f, 0.6f, 0.5f}, kUI{0.2f, 0.5f, 0.7f}, kLoc{0.4f, 0.6f, 0.5f}, kAccess{0.3f, 0.7f, 0.7f},
    kHud{0.6f, 0.7f, 0.3f}, kEffect{0.4f, 0.5f, 0.7f}, kWeather{0.3f, 0.5f, 0.8f}, kWater{0.2f, 0.5f, 0.7f},
    kParticle{0.8f, 0.5f, 0.2f}, kNet{0.3f, 0.8f, 0.4f}, kFlower{0.9f, 0.4f, 0.6f}, kBurn{0.9f, 0.3f, 0.1f},
    kWet{0.2f, 0.4f, 0.9f}, kCold{0.8f, 0.9f, 1.0f}, kSteam{0.7f, 0.7f, 0.8f}, kEarth{0.5f, 0.35f, 0.15f},
    kQuery{0.6f, 0.4f, 0.2f}, kEmitter{0.9f, 0.5f, 0.2f};
// Keeps the rows short. Many families with their own prefix, such as Quest, UI and Water, are also
// filed under this category, so the prefix of a type id does not tell its category.
const Cat G = Cat::Gameplay;

// Returns a reference to a table built on the first call and kept for the rest of the run. Being
// local to the function, it is filled only when a test asks for it, after the colour constants
// above have been initialised.
const std::vector<ServiceContract>& ServiceContracts()
{
    // A node with several data inputs lists them in pin order: Audio_SetVolume with {E(), F(1)}
    // has its execution input at 0, the entity at 1 and a Float defaulting to 1 at 2. The
    // execution input is implied by the flags and must not be written in the row.
    static const std::vector<ServiceContract> table = {
        {"Audio_Play", 0, Cat::Audio, kAudio, {E()}, {X()}},
        {"Audio_Stop", 0, Cat::Audio, kAudio, {E()}, {X()}},
        {"Audio_IsPlaying", 1, Cat::Audio, kAudio, {E()}, {O("Playing", PinType::Bool)}},
        {"Audio_SetVolume", 0, Cat::Audio, kAudio, {E(), F(1)}, {X()}},
        {"Audio_SetChannelVolume", 0, Cat::Audio, kAudio, {I(0), F(1)}, {X()}},
        {"Audio_StopChannel", 0, Cat::Audio, kAudio, {I(0)}, {X()}},
        {"Audio_WaitComplete", 4, Cat::Audio, kAudio, {E()}, {X("Completed")}},
        {"AudioGraph_TriggerEvent", 0, Cat::Audio, kAudioGraph, {S()}, {X()}},
        {"AudioGraph_SetParameter", 0, Cat::Audio, kAudioGraph, {S(), F(0)}, {X()}},
        {"AudioGraph_StopAll", 0, Cat::Audio, kAudioGraph, {}, {X()}},
        {"Script_Call", 0, Cat::Script, kScript, {S(), S(), F(0), F(0)}, {X(), O("Return", PinType::Float)}},
        {"DataAsset_Load", 0, Cat::Script, kData, {S()}, {X(), O("Found", PinType::Bool)}},
        {"DataAsset_GetFloat", 1, Cat::Script, kData, {S(), S()}, {O("Value", PinType::Float)}},
        {"DataAsset_GetString", 1, Cat::Script, kData, {S(), S()}, {O("Value", PinType::String)}},
        {"Plugin_IsLoaded", 1, Cat::Script, kPlugin, {S()}, {O("Is Loaded", PinType::Bool)}},
        {"Plugin_Load", 0, Cat::Script, kPlugin, {S()}, {X()}},
        {"Plugin_Unload", 0, Cat::Script, kPlugin, {S()}, {X()}},
        {"Input_IsKeyPressed", 1, Cat::Input, kInput, {I(0)}, {O("Pressed", PinType::Bool)}},
        {"Input_IsKeyDown", 1, Cat::Input, kInput, {I(0)}, {O("Down", PinType::Bool)}},
        {"Input_GetMousePosition", 1, Cat::Input, kInput, {}, {O("X", PinType::Float), O("Y", PinType::Float)}},
        {"Input_GetAxis", 1, Cat::Input, kInput, {I(0), I(0)}, {O("Value", PinType::Float)}},
        {"Scene_LoadScene", 0, Cat::Scene, kScene, {S()}, {X()}},
        {"Scene_GetCurrentScene", 1, Cat::Scene, kScene, {}, {O("Scene Name", PinType::String)}},
        {"Streaming_ForceLoad", 0, Cat::Streaming, kStream, {S()}, {X()}},
        {"Streaming_ForceUnload", 0, Cat::Streaming, kStream, {S()}, {X()}},
        {"Streaming_GetState", 1, Cat::Streaming, kStream, {S()}, {O("State", PinType::Int)}},
        {"Streaming_IsLoaded", 1, Cat::Streaming, kStream, {S()}, {O("Loaded", PinType::Bool)}},
        {"Streaming_GetLoadedCount", 1, Cat::Streaming, kStream, {}, {O("Count", PinType::Int)}},
        {"Streaming_SetEnabled", 0, Cat::Streaming, kStream, {B(false)}, {X()}},
        {"Net_HostGame", 0, Cat::Network, kNet, {I(7777), S("Host")}, {X("Success"), X("Failed")}},
        {"Net_JoinGame", 0, Cat::Network, kNet, {S("127.0.0.1"), I(7777), S("Player")}, {X("Success"), X("Failed")}},
        {"Net_Disconnect", 0, Cat::Network, kNet, {}, {X()}},
        {"Net_IsConnected", 1, Cat::Network, kNet, {}, {O("Connected", PinType::Bool)}},
        {"Net_GetPing", 1, Cat::Network, kNet, {}, {O("Ping", PinType::Float)}},
        {"Net_CallRPC", 0, Cat::Network, kNet, {S(), S()}, {X()}},
        {"Gameplay_SaveToSlot", 0, G, kGreen, {I(0)}, {X("Success"), X("Failed")}},
        {"Gameplay_LoadFromSlot", 0, G, kGreen, {I(0)}, {X("Success"), X("Failed")}},
        {"Gameplay_DeleteSlot", 0, G, kRed, {I(0)}, {X()}},
        {"Gameplay_Checkpoint", 0, G, kGreen, {}, {X()}},
        {"Meta_SetFloat", 0, G, kPurple, {S(), F(0)}, {X()}},
        {"Meta_GetFloat", 1, G, kPurple, {S(), F(0)}, {O("Value", PinType::Float)}},
        {"Pool_Acquire", 0, G, kGreen, {S()}, {X("Success"), X("Failed"), O("Entity", PinType::Entity)}},
        {"Pool_Release", 0, G, kGreen, {S(), E()}, {X()}},
        {"SaveData_Set", 0, G, kPurple, {E(), S(), S()}, {X()}},
        {"SaveData_Get", 1, G, kPurple, {E(), S(), S()}, {O("Value", PinType::String)}},
        {"SaveData_HasTag", 1, G, kPurple, {E(), S()}, {O("Has Tag", PinType::Bool)}},
        {"Quest_Start", 0, G, kQuest, {S()}, {X()}},
        {"Quest_CompleteObjective", 0, G, kQuest, {S(), I(0)}, {X()}},
        {"Quest_IsActive", 1, G, kQuest, {S()}, {O("Active", PinType::Bool)}},
        {"Cinematic_Play", 0, G, kCine, {E()}, {X()}},
        {"Cinematic_Stop", 0, G, kCine, {E()}, {X()}},
        {"Destructible_Damage", 0, G, kDestr, {E(), F(10)}, {X()}},
        {"Tween_Position", 0, G, kTween, {E(), V(), F(0)}, {X()}},
        {"Tween_Rotation", 0, G, kTween, {E(), V(), F(0)}, {X()}},
        {"Tween_Scale", 0, G, kTween, {E(), V(), F(0)}, {X()}},
        {"Tween_Float", 0, G, kTween, {E(), F(0), F(0), F(0)}, {X()}},
        {"StateMachine_SetState", 0, G, kFsm, {E(), S()}, {X()}},
        {"StateMachine_GetState", 1, G, kFsm, {E()}, {O("State", PinType::String)}},
        {"Dialogue_Start", 0, G, kDialogue, {E()}, {X()}},
        {"Dialogue_Advance", 0, G, kDialogue, {E()}, {X()}},
        {"Dialogue_IsActive", 1, G, kDialogue, {E()}, {O("Active", PinType::Bool)}},
        {"AI_SetTarget", 0, G, kAI, {E(), E()}, {X()}},
        {"AI_GetTarget", 1, G, kAI, {E()}, {O("Target", PinType::Entity)}},
        {"AI_SetState", 0, G, kAI, {E(), I(0)}, {X()}},
        {"AI_GetState", 1, G, kAI, {E()}, {O("State", PinType::Int)}},
        {"BT_Enable", 0, G, kBT, {E()}, {X()}},
        {"BT_Disable", 0, G, kBT, {E()}, {X()}},
        {"BT_Reset", 0, G, kBT, {E()}, {X()}},
        {"BT_GetEnabled", 1, G, kBT, {E()}, {O("Enabled", PinType::Bool)}},
        {"Navmesh_IsPointOnNavmesh", 1, G, kNav, {V()}, {O("On Navmesh", PinType::Bool)}},
        {"UI_SetText", 0, G, kUI, {E(), I(1), S()}, {X()}},
        {"UI_SetProgress", 0, G, kUI, {E(), I(1), F(0.5f)}, {X()}},
        {"UI_SetElementVisible", 0, G, kUI, {E(), I(1), B(true)}, {X()}},
        {"UI_SetFocus", 0, G, kUI, {E(), I(1)}, {X()}},
        {"UI_ClearFocus", 0, G, kUI, {E()}, {X()}},
        {"UI_GetFocusedElement", 1, G, kUI, {E()}, {O("Element ID", PinType::Int)}},
        {"Loc_Get", 1, G, kLoc, {S()}, {O("Text", PinType::String)}},
        {"Subtitle_Show", 0, G, kAccess, {S(), S(), F(3)}, {X()}},
        {"Announcer_Announce", 0, G, kAccess, {S()}, {X()}},
        {"Colorblind_SetMode", 0, G, kAccess, {I(0)}, {X()}},
        {"HUD_SetEnabled", 0, G, kHud, {B(true)}, {X()}},
        {"HUD_IsEnabled", 1, G, kHud, {}, {O("Enabled", PinType::Bool)}},
        {"HUD_SetVisible", 0, G, kUI, {E(), B(true)}, {X()}},
        {"HUD_SetText", 0, G, kUI, {E(), S()}, {X()}},
        {"HUD_SetValue", 0, G, kUI, {E(), F(1), F(1)}, {X()}},
        {"SSEffect_SetSSAO", 0, G, kEffect, {B(true)}, {X()}},
        {"SSEffect_SetContactShadows", 0, G, kEffect, {B(true)}, {X()}},
        {"SSEffect_SetGodRays", 0, G, kEffect, {B(true)}, {X()}},
        {"SSEffect_SetCaustics", 0, G, kEffect, {B(true)}, {X()}},
        {"SSEffect_SetFogShafts", 0, G, kEffect, {B(true)}, {X()}},
        {"PPVolume_SetActive", 0, G, kPurple, {E(), B(true)}, {X()}},
        {"PPVolume_SetWeight", 0, G, kPurple, {E(), F(1)}, {X()}},
        {"PPVolume_SetBlendRadius", 0, G, kPurple, {E(), F(1)}, {X()}},
        {"PPVolume_SetPriority", 0, G, kPurple, {E(), I(0)}, {X()}},
        {"Weather_Set", 0, G, kWeather, {I(0), F(2)}, {X()}},
        {"Weather_SetFog", 0, G, kWeather, {F(0.5f), F(20), F(100)}, {X()}},
        {"Particle_Play", 0, G, kParticle, {E()}, {X()}},
        {"Particle_Stop", 0, G, kParticle, {E()}, {X()}},
        {"Particle_Burst", 0, G, kParticle, {E(), I(10)}, {X()}},
        {"Particle_Preset", 0, G, kParticle, {E(), S("Fire")}, {X()}},
        {"Flower_GetTension", 1, G, kFlower, {E()}, {O("Tension", PinType::Float)}},
        {"Flower_IsBroken", 1, G, kFlower, {E()}, {O("Broken", PinType::Bool)}},
        {"Flower_IsGrabbed", 1, G, kFlower, {E()}, {O("Grabbed", PinType::Bool)}},
        {"Flower_GetScore", 1, G, kFlower, {E()}, {O("Score", PinType::Float)}},
        {"Flower_SetBreakForce", 0, G, kFlower, {E(), F(0.75f)}, {X()}},
        {"Water_SetStyle", 0, G, kWater, {I(2)}, {X()}},
        {"Water_SetWaveHeight", 0, G, kWater, {F(0.3f)}, {X()}},
        {"Water_SetWaveSpeed", 0, G, kWater, {F(1)}, {X()}},
        {"Water_GetWaveHeight", 1, G, kWater, {F(0), F(0)}, {O("Height", PinType::Float)}},
        {"Water_SetOpacity", 0, G, kWater, {F(0.7f)}, {X()}},
        {"Water_SetColor", 0, G, kWater, {V(0.1f, 0.4f, 0.5f)}, {X()}},
        {"Elemental_SpawnFire", 0, G, kBurn, {V(), F(1), F(3)}, {X()}},
        {"Elemental_SpawnWater", 0, G, kWet, {V(), V(), F(1)}, {X()}},
        {"Elemental_SpawnSnow", 0, G, kCold, {V(), F(0.15f)}, {X()}},
        {"Elemental_SpawnSteam", 0, G, kSteam, {V(), F(0.8f)}, {X()}},
        {"Elemental_SpawnDebris", 0, G, kEarth, {V(), V(), I(8)}, {X()}},
        {"Elemental_GetFireIntensity", 1, G, kBurn, {V(), F(3)}, {O("Intensity", PinType::Float)}},
        {"Elemental_GetMoisture", 1, G, kWet, {V(), F(3)}, {O("Moisture", PinType::Float)}},
        {"Elemental_GetActiveCount", 1, G, kQuery, {}, {O("Count", PinType::Int)}},
        {"Elemental_SetEmitterActive", 0, G, kEmitter, {E(), B(true)}, {X()}},
        {"Elemental_SetEmitterElement", 0, G, kEmitter, {E(), F(1), F(0), F(0), F(0)}, {X()}},
        {"Elemental_SetFlammability", 0, G, kBurn, {E(), F(0.5f)}, {X()}},
        {"Elemental_GetSurfaceState",
         1,
         G,
         kQuery,
         {E()},
         {O("Char", PinType::Float), O("Wetness", PinType::Float), O("Snow", PinType::Float),
          O("Frost", PinType::Float)}},
    };
    return table;
}

// The part of a type id before its first underscore, used to decide which registered types must
// have a row. A new family has to be added here as well as to the table, otherwise its unlisted
// types are passed over by the closing loop.
const std::set<std::string> kFamilies = {
    "Audio",        "AudioGraph", "Script",       "DataAsset", "Plugin",     "Input",  "Scene",
    "Streaming",    "Gameplay",   "Meta",         "Pool",      "SaveData",   "Quest",  "Cinematic",
    "Destructible", "Tween",      "StateMachine", "Dialogue",  "AI",         "BT",     "Navmesh",
    "UI",           "Loc",        "Subtitle",     "Announcer", "Colorblind", "HUD",    "SSEffect",
    "PPVolume",     "Weather",    "Water",        "Particle",  "Net",        "Flower", "Elemental"};

TEST(ServiceNodeContractTest, PinsFlagsAndLookAsStoredGraphsExpect)
{
    const NodeRegistry& registry = NodeRegistry::Instance();
    std::set<std::string> listed;
    int evaluated = 0;
    for (const ServiceContract& contract : ServiceContracts()) {
        // Adds the type id to each failure message raised in this iteration, which is what tells
        // one row's failure from another's.
        SCOPED_TRACE(contract.typeId);
        listed.insert(contract.typeId);
        const NodeDefinition* node = registry.FindNode(contract.typeId);
        // Stops the whole test, not just this row, because the lines below dereference the
        // pointer. Later rows and the closing counts are then not checked in that run.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->flags, contract.flags);
        EXPECT_EQ(node->category, contract.category);
        EXPECT_EQ(node->headerColor, contract.colour);
        const bool pure = (contract.flags & 1) != 0;
        evaluated += pure ? 1 : 0;
        // Ties the flag to the behaviour: a node has an evaluate function exactly when bit 0 is
        // set.
        EXPECT_EQ(static_cast<bool>(node->evaluate), pure);
        // Offset of the first data pin: 0 for an evaluated node, 1 for an execute node, whose
        // execution input takes index 0.
        std::size_t first = 0;
        if (!pure) {
            // Guards the access to inputs[0] and also keeps the unsigned subtraction below from
            // wrapping when 1 is taken from the size.
            ASSERT_FALSE(node->inputs.empty());
            EXPECT_EQ(node->inputs[0].type, PinType::Exec) << "the execution input comes first";
            EXPECT_EQ(node->inputs[0].name, "");
            first = 1;
        }
        // Must hold before the loop, which indexes both lists by the same k; with unequal sizes it
        // could read past the end of the node's inputs.
        ASSERT_EQ(node->inputs.size() - first, contract.inputs.size());
        for (std::size_t k = 0; k < contract.inputs.size(); ++k) {
            EXPECT_EQ(node->inputs[first + k].type, contract.inputs[k].first) << "input " << k;
            EXPECT_EQ(node->inputs[first + k].defaultValue, contract.inputs[k].second) << "input " << k;
        }
        ASSERT_EQ(node->outputs.size(), contract.outputs.size());
        for (std::size_t k = 0; k < contract.outputs.size(); ++k) {
            EXPECT_EQ(node->outputs[k].name, contract.outputs[k].first) << "output " << k;
            EXPECT_EQ(node->outputs[k].type, contract.outputs[k].second) << "output " << k;
        }
    }
    // Counts distinct ids, so a row pasted twice does not raise the total. Adding or removing a
    // node type means changing this number, and the next one too if the node is evaluated.
    EXPECT_EQ(listed.size(), 123u);
    EXPECT_EQ(evaluated, 36);
    // Gameplay_ has no other types; every registered type of these families has a row.
    for (const NodeDefinition* node : registry.All()) {
        // For "AudioGraph_StopAll" the underscore is at 10, giving "AudioGraph", which is matched
        // whole and not taken for "Audio". An id with no underscore yields npos, and substr then
        // returns the entire id.
        if (kFamilies.contains(node->typeId.substr(0, node->typeId.find('_')))) {
            EXPECT_TRUE(listed.contains(node->typeId)) << node->typeId << " has no contract row";
        }
    }
}

} // namespace
