/*
 * Holds the fixed order of the built-in node types as one list of ids and gives callers a
 * read-only view of it. The order is kept apart from the family functions because one family's ids
 * need not be adjacent: the audio ids stand at 81 to 86, at 90 and at 200 to 202. An id here must
 * match, letter for letter, the one its family passes to NodeBuilder, since the text is the sole
 * link between the two. The numbers at the line starts are comments that count from 1, so
 * inserting an id shifts those on the lines after it.
 */
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace Orvek::VisualScript {

namespace {

// Every built-in type id in catalogue order (the families interleave); a line starts with its first id's number.
// A new type gets its place here as well as its statement in its family; one missing here comes after these.
// clang-format off
constexpr std::string_view kCatalogue[] = {
    /*   1 */ "Event_OnStart", "Event_OnUpdate", "Flow_Branch", "Flow_Sequence", "Flow_Delay",
    /*   6 */ "Var_Get", "Var_Set", "Var_GetSelf", "Math_Add", "Math_Subtract",
    /*  11 */ "Math_Multiply", "Math_Divide", "Math_Modulo", "Math_Power", "Math_Sqrt",
    /*  16 */ "Math_Abs", "Math_Min", "Math_Max", "Math_Clamp", "Math_Lerp",
    /*  21 */ "Math_Floor", "Math_Ceil", "Math_Round", "Math_Sin", "Math_Cos",
    /*  26 */ "Math_Tan", "Math_Atan2", "Math_RandomFloat", "Math_RandomInt", "Transform_GetPosition",
    /*  31 */ "Transform_SetPosition", "Debug_Print", "Logic_Greater", "Logic_Less", "Logic_Not",
    /*  36 */ "Logic_And", "Logic_Or", "Logic_Nand", "Logic_Xor", "Logic_Equal",
    /*  41 */ "Logic_NotEqual", "Logic_GreaterEqual", "Logic_LessEqual", "Vector_Make3", "Vector_Break3",
    /*  46 */ "Vector_Length", "Vector_Normalize", "Vector_Dot", "Vector_Cross", "Vector_Distance",
    /*  51 */ "Vector_Lerp", "Flow_ForLoop", "Flow_WhileLoop", "Flow_DoOnce", "Flow_Gate",
    /*  56 */ "Flow_FlipFlop", "Transform_GetRotation", "Transform_SetRotation", "Transform_GetScale",
    /*  60 */ "Transform_SetScale", "Transform_Translate", "Transform_Rotate", "Transform_LookAt", "Entity_Find",
    /*  65 */ "Entity_Destroy", "Entity_Spawn", "Entity_IsValid", "Entity_GetName", "Physics_AddForce",
    /*  70 */ "Physics_AddImpulse", "Physics_SetVelocity", "Physics_GetVelocity", "Physics_SetGravityScale",
    /*  74 */ "Component_GetHealth", "Component_SetHealth", "Component_Damage", "Event_OnCollisionEnter",
    /*  78 */ "Event_OnCollisionExit", "Event_OnTriggerEnter", "Event_OnTriggerExit", "Audio_Play", "Audio_Stop",
    /*  83 */ "Audio_IsPlaying", "Audio_SetVolume", "Audio_SetChannelVolume", "Audio_StopChannel",
    /*  87 */ "Animator_Play", "Animator_SetSpeed", "Animator_GetSpeed", "Audio_WaitComplete",
    /*  91 */ "Animator_WaitComplete", "Physics_Raycast", "Physics_SphereCheck", "Physics_BoxCheck",
    /*  95 */ "Math_Negate", "Component_Has", "Debug_PrintWarning", "Debug_PrintError", "Function_Entry",
    /* 100 */ "Function_Return", "Function_Call", "Script_Call", "DataAsset_Load", "DataAsset_GetFloat",
    /* 105 */ "DataAsset_GetString", "Gameplay_SaveToSlot", "Gameplay_LoadFromSlot", "Gameplay_DeleteSlot",
    /* 109 */ "Gameplay_Checkpoint", "Meta_SetFloat", "Meta_GetFloat", "Weather_Set", "Weather_SetFog",
    /* 114 */ "Quest_Start", "Quest_CompleteObjective", "Quest_IsActive", "Cinematic_Play", "Cinematic_Stop",
    /* 119 */ "Particle_Play", "Particle_Stop", "Particle_Burst", "Particle_Preset", "Destructible_Damage",
    /* 124 */ "Prefab_Instantiate", "UI_SetText", "UI_SetProgress", "UI_SetElementVisible", "UI_SetFocus",
    /* 129 */ "UI_ClearFocus", "UI_GetFocusedElement", "Loc_Get", "Flower_GetTension", "Flower_IsBroken",
    /* 134 */ "Flower_IsGrabbed", "Flower_GetScore", "Flower_SetBreakForce", "Physics2D_Raycast",
    /* 138 */ "Physics2D_OverlapCircle", "Physics2D_OverlapBox", "Physics2D_AddForce", "Physics2D_AddImpulse",
    /* 142 */ "Net_HostGame", "Net_JoinGame", "Net_Disconnect", "Net_IsConnected", "Net_GetPing",
    /* 147 */ "Net_CallRPC", "Tween_Position", "Tween_Rotation", "Tween_Scale", "Tween_Float",
    /* 152 */ "Event_OnCollision", "Event_Custom", "Dialogue_Start", "Dialogue_Advance", "Dialogue_IsActive",
    /* 157 */ "Animator_Stop", "Animator_IsPlaying", "AI_SetTarget", "AI_GetTarget", "AI_SetState",
    /* 162 */ "AI_GetState", "BT_Enable", "BT_Disable", "BT_Reset", "BT_GetEnabled",
    /* 167 */ "Navmesh_IsPointOnNavmesh", "StateMachine_SetState", "StateMachine_GetState", "Subtitle_Show",
    /* 171 */ "Announcer_Announce", "Colorblind_SetMode", "Input_IsKeyPressed", "Input_IsKeyDown",
    /* 175 */ "Input_GetMousePosition", "Input_GetAxis", "Scene_LoadScene", "Scene_GetCurrentScene",
    /* 179 */ "Noise_Perlin2D", "Noise_Simplex2D", "Noise_Worley2D", "Noise_FBM2D", "Noise_Perlin3D",
    /* 184 */ "Noise_Simplex3D", "Streaming_ForceLoad", "Streaming_ForceUnload", "Streaming_GetState",
    /* 188 */ "Streaming_IsLoaded", "Streaming_GetLoadedCount", "Streaming_SetEnabled",
    /* 191 */ "Procedural_CellularAutomata", "Procedural_RandomWalker", "Procedural_BSP",
    /* 194 */ "Procedural_DiamondSquare", "Procedural_LSystem", "Procedural_Voronoi", "Procedural_WFC",
    /* 198 */ "Procedural_Grammar", "Procedural_SpawnGrid", "AudioGraph_TriggerEvent", "AudioGraph_SetParameter",
    /* 202 */ "AudioGraph_StopAll", "Plugin_IsLoaded", "Plugin_Load", "Plugin_Unload", "Water_SetStyle",
    /* 207 */ "Water_SetWaveHeight", "Water_SetWaveSpeed", "Water_GetWaveHeight", "Water_SetOpacity",
    /* 211 */ "Water_SetColor", "HUD_SetEnabled", "HUD_IsEnabled", "HUD_SetVisible", "HUD_SetText",
    /* 216 */ "HUD_SetValue", "Text_SetContent", "Text_SetColor", "SSEffect_SetSSAO",
    /* 220 */ "SSEffect_SetContactShadows", "SSEffect_SetGodRays", "SSEffect_SetCaustics",
    /* 223 */ "SSEffect_SetFogShafts", "PPVolume_SetActive", "PPVolume_SetWeight", "PPVolume_SetBlendRadius",
    /* 227 */ "PPVolume_SetPriority", "Sprite_SetTexture", "Sprite_SetColor", "Sprite_SetFlip", "Sprite_GetFlip",
    /* 232 */ "Light_SetColor", "Light_SetIntensity", "Light_GetIntensity", "Camera_SetFOV", "Camera_SetActive",
    /* 237 */ "Material_SetColor", "Material_SetEmissive", "Material_SetTransmission", "Material_SetSSS",
    /* 241 */ "Entity_SetVisible", "Entity_IsVisible", "Pool_Acquire", "Pool_Release", "SaveData_Set",
    /* 246 */ "SaveData_Get", "SaveData_HasTag", "Physics_SetKinematic", "Physics_GetAngularVelocity",
    /* 250 */ "Elemental_SpawnFire", "Elemental_SpawnWater", "Elemental_SpawnSnow", "Elemental_SpawnSteam",
    /* 254 */ "Elemental_SpawnDebris", "Elemental_GetFireIntensity", "Elemental_GetMoisture",
    /* 257 */ "Elemental_GetActiveCount", "Elemental_SetEmitterActive", "Elemental_SetEmitterElement",
    /* 260 */ "Elemental_SetFlammability", "Elemental_GetSurfaceState",
};
// clang-format on

} // namespace

// The span takes its length from the array, so a new entry needs no count changed elsewhere. Array
// and string literals have static storage: a caller may keep the span, or a view taken from it,
// for the life of the program and owns nothing. The array is also a compile-time constant, which
// makes this callable while other static objects are still being set up. Positions in the span
// count from 0 while the numbers in the table count from 1, so "Audio_Play", numbered 81, is
// element 80.
std::span<const std::string_view> BuiltinNodeCatalogue() { return kCatalogue; }

} // namespace Orvek::VisualScript
