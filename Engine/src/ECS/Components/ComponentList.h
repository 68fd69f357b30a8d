/*
 * Turns one hand-kept table of component kinds into compile-time lookups. The table macro is
 * expanded twice, once into a type list and once into an array of plain rows, and because both
 * expansions walk the same rows in the same order, one number serves as a position in either. A
 * caller that has a type asks the type list for its position, then reads the array there to get
 * the strings. Code without a type in hand can loop over the array instead. Nothing is registered
 * at run time, so no initialisation order has to be kept.
 */
#pragma once

// Every component kind a World can store, in one list: one row X(Type, Key, Script) per kind.
//   Type    the struct, named relative to Orvek::ECS (Assets::PrefabInstanceComponent, GUI::UICanvasComponent, ...).
//   Key     its record's key in scene files and saves ("light"), or nullptr for a kind no file stores.
//   Script  the name scripts know it by: "bool HasComponent_<Script>(uint64)" tests an entity for it and the
//           component module's family Scripting::ComponentFamilies::<Script>() holds the rest of its functions;
//           NoScript for a kind without a presence test.
// The World instantiates its storing operations for exactly these kinds; the scene records take their keys from
// the rows, the component module makes its presence tests from them, and the reference pages and the tests walk
// them. A new kind goes at the end of the list, so that the script functions of the kinds before it keep their
// ids; include its family header below.

#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/DialogueComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/StreamingComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/Components/WaterComponents.h"

// clang-format off
#define ORVEK_FOR_EACH_COMPONENT(X)                                                \
    X(TransformComponent,                 "transform",            NoScript)        \
    X(MeshComponent,                      "mesh",                 NoScript)        \
    X(MaterialComponent,                  "material",             Material)        \
    X(TagComponent,                       "tag",                  Tag)             \
    X(NameComponent,                      "name",                 NoScript)        \
    X(ParentComponent,                    "parent",               NoScript)        \
    X(ChildrenComponent,                  nullptr,                NoScript)        \
    X(CameraComponent,                    "camera",               Camera)          \
    X(AnimatorComponent,                  "animator",             Animator)        \
    X(RigidbodyComponent,                 "rigidbody",            Rigidbody)       \
    X(BoxColliderComponent,               "boxCollider",          BoxCollider)     \
    X(SphereColliderComponent,            "sphereCollider",       SphereCollider)  \
    X(CapsuleColliderComponent,           "capsuleCollider",      CapsuleCollider) \
    X(PerFrameColliderComponent,          "perFrameCollider",     NoScript)        \
    X(MeshColliderComponent,              "meshCollider",         NoScript)        \
    X(PolygonCollider2DComponent,         "polygonCollider2D",    NoScript)        \
    X(RagdollComponent,                   "ragdoll",              NoScript)        \
    X(JellyMeshComponent,                 "jellyMesh",            NoScript)        \
    X(TetherComponent,                    "tether",               NoScript)        \
    X(Physics::Body2DComponent,           "body2D",               NoScript)        \
    X(BallSocketJointComponent,           "ballSocketJoint",      NoScript)        \
    X(DistanceJointComponent,             "distanceJoint",        NoScript)        \
    X(FixedJointComponent,                "fixedJoint",           NoScript)        \
    X(HingeJointComponent,                "hingeJoint",           NoScript)        \
    X(SliderJointComponent,               "sliderJoint",          NoScript)        \
    X(SpringJointComponent,               "springJoint",          NoScript)        \
    X(Physics::Joint2DComponent,          "joint2D",              NoScript)        \
    X(GravityZoneComponent,               "gravityZone",          NoScript)        \
    X(ConveyorComponent,                  "conveyor",             Conveyor)        \
    X(PushableComponent,                  "pushable",             NoScript)        \
    X(GrabbableComponent,                 "grabbable",            NoScript)        \
    X(FractureConfigComponent,            "fractureConfig",       NoScript)        \
    X(LightComponent,                     "light",                Light)           \
    X(ReflectionProbeComponent,           "reflectionProbe",      NoScript)        \
    X(BillboardComponent,                 "billboard",            NoScript)        \
    X(PostProcessVolumeComponent,         "postProcessVolume",    NoScript)        \
    X(ArtStyleComponent,                  "artStyle",             NoScript)        \
    X(CameraTriggerComponent,             "cameraTrigger",        NoScript)        \
    X(Camera2DBoundsComponent,            "camera2DBounds",       NoScript)        \
    X(CinematicCameraComponent,           "cinematicCamera",      NoScript)        \
    X(ParticleEmitterComponent,           "particleEmitter",      NoScript)        \
    X(LODComponent,                       "lod",                  LOD)             \
    X(MaterialSlotsComponent,             "materialSlots",        NoScript)        \
    X(MeshRendererComponent,              "meshRenderer",         NoScript)        \
    X(Sprite2DComponent,                  "sprite2D",             NoScript)        \
    X(AnimatedSprite2DComponent,          "animatedSprite2D",     NoScript)        \
    X(TilemapComponent,                   "tilemap",              Tilemap)         \
    X(ParallaxMachineComponent,           "parallaxMachine",      NoScript)        \
    X(TextComponent,                      "text",                 NoScript)        \
    X(TerrainComponent,                   "terrain",              NoScript)        \
    X(Terrain2DComponent,                 "terrain2d",            NoScript)        \
    X(VegetationComponent,                "vegetation",           NoScript)        \
    X(GrassVolumeComponent,               "grassVolume",          NoScript)        \
    X(ShrubVolumeComponent,               "shrubVolume",          NoScript)        \
    X(TreeVolumeComponent,                "treeVolume",           NoScript)        \
    X(Water3DComponent,                   "water3D",              NoScript)        \
    X(WaterVolumeComponent,               "waterVolume",          NoScript)        \
    X(FluidVolumeComponent,               "fluidVolume",          NoScript)        \
    X(Effects::InteractiveWaterComponent, "interactiveWater",     NoScript)        \
    X(Effects::WaterInteractorComponent,  "waterInteractor",      NoScript)        \
    X(WeatherZoneComponent,               "weatherZone",          NoScript)        \
    X(TemperatureZoneComponent,           "temperatureZone",      NoScript)        \
    X(CurlNoiseFieldComponent,            "curlNoiseField",       NoScript)        \
    X(ElementalEmitterComponent,          "elementalEmitter",     NoScript)        \
    X(ElementalSurfaceComponent,          "elementalSurface",     NoScript)        \
    X(ElementalVolumeComponent,           "elementalVolume",      NoScript)        \
    X(FlowerStemComponent,                "flowerStem",           NoScript)        \
    X(FlowerParticleConfigComponent,      "flowerParticleConfig", NoScript)        \
    X(NotesComponent,                     "notes",                Notes)           \
    X(LayerComponent,                     "layer",                Layer)           \
    X(NetworkIdentityComponent,           "networkIdentity",      NoScript)        \
    X(NetworkTransformComponent,          "networkTransform",     NoScript)        \
    X(Assets::PrefabInstanceComponent,    "prefabInstance",       NoScript)        \
    X(Scene::StreamingPortalComponent,    "streamingPortal",      NoScript)        \
    X(Scene::StreamingVolumeComponent,    "streamingVolume",      NoScript)        \
    X(HealthComponent,                    "health",               Health)          \
    X(DamageResistanceComponent,          "damageResistance",     NoScript)        \
    X(DamageComponent,                    "damage",               Damage)          \
    X(DestructibleComponent,              "destructible",         NoScript)        \
    X(PickupComponent,                    "pickup",               Pickup)          \
    X(InventoryComponent,                 "inventory",            Inventory)       \
    X(ResourceComponent,                  "resource",             Resource)        \
    X(GameOverComponent,                  "gameOver",             NoScript)        \
    X(GoalZoneComponent,                  "goalZone",             GoalZone)        \
    X(TimerComponent,                     "timer",                Timer)           \
    X(DynamicDifficultyComponent,         "dynamicDifficulty",    NoScript)        \
    X(TweenComponent,                     "tween",                NoScript)        \
    X(InteractableComponent,              "interactable",         Interactable)    \
    X(LockComponent,                      "lock",                 Lock)            \
    X(SwitchComponent,                    "switch",               Switch)          \
    X(TeleporterComponent,                "teleporter",           Teleporter)      \
    X(TriggerZoneComponent,               "triggerZone",          TriggerZone)     \
    X(MovingPlatformComponent,            "movingPlatform",       MovingPlatform)  \
    X(WaypointComponent,                  "waypoint",             NoScript)        \
    X(SpawnPointComponent,                "spawnPoint",           NoScript)        \
    X(PoolableComponent,                  "poolable",             NoScript)        \
    X(PossessableComponent,               "possessable",          NoScript)        \
    X(AIControllerComponent,              "aiController",         NoScript)        \
    X(BehaviorTreeComponent,              "behaviorTree",         NoScript)        \
    X(ScriptComponent,                    "scriptComponent",      NoScript)        \
    X(StateMachineComponent,              "stateMachine",         NoScript)        \
    X(VisualScriptComponent,              "visualScript",         NoScript)        \
    X(FollowTargetComponent,              "followTarget",         NoScript)        \
    X(LookAtTargetComponent,              "lookAtTarget",         NoScript)        \
    X(FirstPersonController,              "firstPerson",          NoScript)        \
    X(Platformer2DController,             "platformer2D",         NoScript)        \
    X(SurfaceAlignedController,           "surfaceAligned",       NoScript)        \
    X(ThirdPersonController,              "thirdPerson",          NoScript)        \
    X(TopDown2DController,                "topDown2D",            NoScript)        \
    X(TopDown3DController,                "topDown3D",            NoScript)        \
    X(VehicleController,                  "vehicle",              NoScript)        \
    X(AudioSourceComponent,               "audioSource",          AudioSource)     \
    X(AudioListenerComponent,             "audioListener",        NoScript)        \
    X(FootstepComponent,                  "footstep",             NoScript)        \
    X(QuestFlowComponent,                 "questFlow",            NoScript)        \
    X(QuestStateComponent,                "questState",           NoScript)        \
    X(RecordRewindComponent,              "recordRewind",         NoScript)        \
    X(SceneRewindComponent,               "sceneRewind",          NoScript)        \
    X(SaveDataComponent,                  "saveData",             NoScript)        \
    X(SaveLoadMenuComponent,              "saveLoadMenu",         NoScript)        \
    X(GUI::UICanvasComponent,             "uiCanvas",             NoScript)        \
    X(HUDWidgetComponent,                 "hudWidget",            NoScript)        \
    X(DialogueComponent,                  "dialogue",             NoScript)        \
    X(DialogueBoxComponent,               "dialogueBox",          NoScript)        \
    X(SkeletonComponent,                  "skeleton",             NoScript)        \
    X(BoneAttachmentComponent,            "boneAttachment",       NoScript)        \
    X(LookAtIKComponent,                  "lookAtIK",             NoScript)        \
    X(TwoBoneIKComponent,                 "twoBoneIK",            NoScript)        \
    X(InteractionIKComponent,             "interactionIK",        NoScript)        \
    X(AnimationRecorderComponent,         "animationRecorder",    NoScript)
// clang-format on

namespace Orvek::ECS {

/// One row of the list as data: its type's name as the list spells it, its record key and script name (null for
/// none).
struct KindRow {
    // Keeps any namespace qualifier from the row, so Body2DComponent appears here as
    // "Physics::Body2DComponent" and not by its bare name. A search by name has to use the same
    // spelling. It points to a string literal, as do the two members below when they are set, so a
    // row owns nothing and can be copied freely.
    const char* name;
    // ChildrenComponent is the one row with null here, so code that walks the rows must test for
    // null before comparing or printing the key. The key can't be worked out from the type name:
    // FirstPersonController has "firstPerson", while ScriptComponent keeps its suffix as
    // "scriptComponent".
    const char* key;
    // Null is common here, since it stands for each row marked NoScript; test it before use. Where
    // it is set it holds just the row's third token, such as "BoxCollider" for
    // BoxColliderComponent, without the HasComponent_ prefix.
    const char* script;
};

namespace KindListDetail {

// A compile-time list that carries its types purely as template arguments. It stores no component
// and creates none, and its members need just the number of types and their identity, never their
// size or contents. The order of T is the order of the rows, and the positions computed below rest
// on that.
template <typename... T>
struct Kinds {
    // Doubles as the "not found" answer of IndexOf. Valid positions run from 0 to kCount - 1, so
    // this value can never be mistaken for a real one, but it must not be used as a subscript
    // either.
    static constexpr std::size_t kCount = sizeof...(T);

    // Finds U by comparing it with each T from left to right in a fold expression and counting the
    // misses before the first match. The comparison is exact: a const-qualified or reference form
    // of a listed type is a different type and counts as absent. Were a type listed twice, the
    // first position would be the answer.
    template <typename U>
    static constexpr std::size_t IndexOf()
    {
        // For each T the fold below either yields true, which stops the || chain, or adds one and
        // yields false, so that the chain goes on. Looking for TagComponent, it misses
        // TransformComponent, MeshComponent and MaterialComponent, raising index to 3, and then
        // stops at the match. The comma with false is needed because the value of ++index itself
        // would be non-zero and would end the chain at the first miss.
        std::size_t index = 0;
        (void)((std::is_same_v<U, T> || (++index, false)) || ...);
        // If nothing matched, every T has added one and the result equals kCount. An empty list
        // fits the same rule: a || fold over no types is false, index stays 0, and kCount is 0
        // too.
        return index;
    }
};

/// The list's kinds after a leading void, which lets each row add ", Type".
template <typename Void, typename... T>
struct AfterVoid {
    using Type = Kinds<T...>;
};

// Maps the marker word to null and passes any other token through unchanged. Wrapping it in
// string_view makes == compare characters; comparing the two const char pointers would compare
// addresses. The match is exact and case-sensitive, so a misspelt marker would become a script
// name. NoScript exists only as this text and needs no declaration.
constexpr const char* ScriptName(const char* token) { return std::string_view(token) == "NoScript" ? nullptr : token; }

} // namespace KindListDetail

// Each row contributes a comma followed by its type, so the expansion reads "void ,
// TransformComponent , MeshComponent" and so on; without the leading void the argument list would
// open with a comma. A type whose spelling contains a top-level comma, such as a template with two
// arguments, can't stand in a row directly, because the preprocessor would split it into extra
// macro arguments.
#define ORVEK_KIND_TYPE(Type, Key, Script) , Type
/// Every kind of the list, in its order.
using StoredKinds = KindListDetail::AfterVoid<void ORVEK_FOR_EACH_COMPONENT(ORVEK_KIND_TYPE)>::Type;
#undef ORVEK_KIND_TYPE

// The # operator turns the type and script tokens into text, while Key is pasted as written
// because it is already a literal or nullptr. The Material row becomes {"MaterialComponent",
// "material", "Material"}, and the Transform row becomes {"TransformComponent", "transform",
// nullptr}. The comma left after the last row is allowed in a braced initialiser.
#define ORVEK_KIND_ROW(Type, Key, Script) KindRow{#Type, Key, KindListDetail::ScriptName(#Script)},
/// The rows of the list, in its order.
inline constexpr KindRow kKindRows[] = {ORVEK_FOR_EACH_COMPONENT(ORVEK_KIND_ROW)};
#undef ORVEK_KIND_ROW

/// How many kinds a World stores.
inline constexpr std::size_t kKindCount = StoredKinds::kCount;
// A position found in the type list is used as a subscript into kKindRows, so the two must have
// equal length. This catches a change to either row macro that makes it yield more or less than
// one element per row. It compares lengths only; matching order comes from expanding the same
// list.
static_assert(std::size(kKindRows) == kKindCount);

/// Where T stands in the list; kKindCount for a type the list does not hold.
template <typename T>
inline constexpr std::size_t kKindIndex = StoredKinds::IndexOf<T>();

/// The record key the list gives T.
template <typename T>
constexpr const char* RecordKeyOf()
{
    // Without this check an unlisted type would subscript one past the end of kKindRows, and the
    // compiler would report an out-of-range constant expression in place of this message. A
    // const-qualified T stops here too, since it matches no row.
    static_assert(kKindIndex<T> < kKindCount, "the component list does not hold this kind");
    // Makes asking for a missing key a compile error, so callers need no null check on the result.
    // RecordKeyOf<ChildrenComponent>() doesn't compile for this reason. Setting a row's key to
    // nullptr therefore breaks the build wherever that kind's key is still requested.
    static_assert(kKindRows[kKindIndex<T>].key != nullptr, "the component list stores no record of this kind");
    // For LightComponent this gives "light". The pointer refers to a string literal, so it stays
    // valid for the whole run and must not be freed.
    return kKindRows[kKindIndex<T>].key;
}

} // namespace Orvek::ECS
