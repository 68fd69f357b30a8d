#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <typeindex>
#include <vector>

#include "ECS/Components/ComponentList.h"
#include "ECS/World.h"

namespace Orvek::ECS {
namespace {

// The mesh pipelines read Vertex exactly as it lies in memory.
static_assert(sizeof(Vertex) == 96);
static_assert(offsetof(Vertex, position) == 0);
static_assert(offsetof(Vertex, normal) == 12);
static_assert(offsetof(Vertex, uv) == 24);
static_assert(offsetof(Vertex, color) == 32);
static_assert(offsetof(Vertex, tangent) == 48);
static_assert(offsetof(Vertex, boneWeights) == 64);
static_assert(offsetof(Vertex, boneIndices) == 80);

#define ORVEK_COUNT_KIND(Type) +1
constexpr int kStorableKinds = 0 ORVEK_FOR_EACH_COMPONENT(ORVEK_COUNT_KIND);
#undef ORVEK_COUNT_KIND
static_assert(kStorableKinds == 130);

template <typename T>
void ExpectStorableCopyableRemovable(World& world, std::set<std::type_index>& seen)
{
    SCOPED_TRACE(typeid(T).name());
    seen.insert(typeid(T));
    const Entity entity = world.CreateEntity();
    ASSERT_FALSE(world.HasComponent<T>(entity));

    T* stored = world.AddComponent<T>(entity, T{});
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(world.HasComponent<T>(entity));
    EXPECT_EQ(world.GetComponent<T>(entity), stored);

    const T copy = *stored;
    EXPECT_EQ(world.AddComponent<T>(entity, copy), stored) << "an overwrite stays in place";

    world.RemoveComponent<T>(entity);
    EXPECT_FALSE(world.HasComponent<T>(entity));
    EXPECT_EQ(world.GetComponent<T>(entity), nullptr);
}

TEST(ComponentKindsTest, EveryKindIsStorableCopyableAndRemovable)
{
    World world;
    std::set<std::type_index> seen;
#define ORVEK_CHECK_KIND(Type) ExpectStorableCopyableRemovable<Type>(world, seen);
    ORVEK_FOR_EACH_COMPONENT(ORVEK_CHECK_KIND)
#undef ORVEK_CHECK_KIND
    EXPECT_EQ(seen.size(), static_cast<size_t>(kStorableKinds)) << "a kind is listed twice";
}

/// A controller of any kind starts with the shared settings' defaults.
template <typename T>
bool HasSharedControllerDefaults()
{
    const T c{};
    const ControllerSettings& s = c;
    return static_cast<const void*>(&s) == static_cast<const void*>(&c) && s.moveSpeed == 5.0f &&
           s.sprintMultiplier == 2.0f && s.isEnabled && s.isGrounded && s.useWASD && !s.useArrowKeys && !s.useGamepad &&
           s.gamepadLookSensitivity == 2.0f && !s.gridMovement && s.gridCellSize == 1.0f && s.gridMoveSpeed == 8.0f &&
           !s.gridMoving;
}

bool IsEmptyDefaultMesh(const MeshComponent& m)
{
    return m.vertices.empty() && m.boundsMin == Vector3{1.0f, 1.0f, 1.0f} &&
           m.boundsMax == Vector3{-1.0f, -1.0f, -1.0f} && m.boundsDirty;
}

struct DefaultCase {
    const char* what;
    std::function<bool()> holds;
};

// Only the defaults a reader could not guess: non-zero values, -1 indices, inverted bounds, set flags.
const std::vector<DefaultCase> kDefaultCases = {
    {"rigidbody",
     [] {
         RigidbodyComponent c;
         return c.mass == 1.0f && c.angularDrag == 0.05f && c.useGravity && c.gravityScale == 1.0f &&
                c.maxVelocity == 100.0f && c.maxAngularVelocity == 50.0f;
     }},
    {"box collider is a unit cube in category 1 hitting all",
     [] {
         BoxColliderComponent c;
         return c.size == Vector3{1.0f, 1.0f, 1.0f} && c.friction == 0.5f && c.categoryBits == 1u &&
                c.collisionMask == 0xFFFFFFFFu;
     }},
    {"capsule collider",
     [] {
         CapsuleColliderComponent c;
         return c.radius == 0.5f && c.height == 2.0f && c.direction == 1 && c.collisionMask == 0xFFFFFFFFu;
     }},
    {"frame collider enabled", [] { return FrameCollider{}.enabled && PerFrameColliderComponent{}.autoApply; }},
    {"mesh collider",
     [] {
         MeshColliderComponent c;
         return c.convex && c.autoGenerate && !c.hasMeshData && c.collisionMask == 0xFFFFFFFFu;
     }},
    {"2D body is a dynamic unit box",
     [] {
         Physics::Body2DComponent c;
         return c.shapeType == Physics::Body2DShapeType::Box && c.boxHalfExtents == Vector2{0.5f, 0.5f} &&
                c.capsuleRadius == 0.3f && c.inverseMass == 1.0f && c.inverseInertia == 1.0f && !c.isStatic &&
                c.collisionMask == 0xFFFFFFFFu;
     }},
    {"ragdoll bone unresolved",
     [] {
         RagdollBoneJoint j;
         return j.boneIndex == -1 && j.jointType == 2 && j.colliderSize == Vector3{0.1f, 0.2f, 0.1f};
     }},
    {"ragdoll",
     [] {
         RagdollComponent c;
         return !c.enabled && c.autoDisableAfterSettle && c.blendWeight == 1.0f && c.autoActivateOnDeath &&
                c.angularDamping == 0.3f;
     }},
    {"tether",
     [] {
         TetherComponent c;
         return c.maxDistance == 1.2f && c.autoSpringK == 1200.0f && c.sustainedStretchRatio == 0.85f &&
                c.stiffnessScaleMax == 2.0f && !c.broken;
     }},
    {"hinge joint",
     [] {
         HingeJointComponent c;
         return c.axis == Vector3{0.0f, 1.0f, 0.0f} && !c.useLimits && c.lowerLimit == -180.0f &&
                c.upperLimit == 180.0f && !c.useMotor && c.motorMaxForce == 100.0f && c.breakForce == 1000.0f;
     }},
    {"slider joint",
     [] {
         SliderJointComponent c;
         return c.slideAxis == Vector3{1.0f, 0.0f, 0.0f} && c.lowerLimit == -1.0f && c.upperLimit == 1.0f;
     }},
    {"fixed joint breaks at 500", [] { return FixedJointComponent{}.breakForce == 500.0f; }},
    {"spring and ball-socket joints",
     [] {
         SpringJointComponent s;
         BallSocketJointComponent b;
         return s.springConstant == 50.0f && s.dampingCoefficient == 5.0f && b.coneAngleLimit == 45.0f &&
                b.twistLowerLimit == -180.0f;
     }},
    {"2D joint",
     [] {
         Physics::Joint2DComponent c;
         return c.axis == Vector2{1.0f, 0.0f} && c.length == 1.0f;
     }},
    {"gravity zone",
     [] {
         GravityZoneComponent c;
         return c.halfExtents == Vector3{10.0f, 10.0f, 10.0f} && c.gravityDirection == Vector3{0.0f, -1.0f, 0.0f} &&
                c.gravityStrength == 9.81f && c.isActive;
     }},
    {"pushable",
     [] {
         PushableComponent c;
         return c.friction == 0.9f && c.gridMoveSpeed == 6.0f && c.pushableX && !c.pushableY && c.pushableZ;
     }},
    {"fracture config",
     [] {
         FractureConfigComponent c;
         return c.fragmentCount == 8 && c.maxRefractureDepth == 2 && c.maxFragmentEntities == 256 &&
                c.persistentFragments && c.fragmentFriction == 0.6f;
     }},
    {"light",
     [] {
         LightComponent c;
         return c.type == 1 && c.range == 10.0f && c.innerConeAngle == 12.5f && c.outerConeAngle == 17.5f &&
                c.quadraticAttenuation == 0.032f && c.castShadows;
     }},
    {"reflection probe has no baked map",
     [] {
         ReflectionProbeComponent c;
         return c.boxMin == Vector3{-5.0f, -3.0f, -5.0f} && c.boxMax == Vector3{5.0f, 3.0f, 5.0f} &&
                c.resolution == 256 && c.bakedProbeId == -1 && c.isActive;
     }},
    {"billboard",
     [] {
         BillboardComponent c;
         return c.faceCamera && c.lockY;
     }},
    {"LOD: five empty levels, none in use",
     [] {
         LODComponent c;
         bool ok = c.levelCount == 0 && c.enabled && c.baseDistance == 10.0f && c.distanceMultiplier == 2.0f;
         for (const LODLevel& l : c.levels)
             ok = ok && IsEmptyDefaultMesh(l.mesh) && l.reductionRatio == 1.0f;
         return ok && c.reductionRatios == std::array<float, 5>{1.0f, 0.5f, 0.25f, 0.12f, 0.06f};
     }},
    {"mesh renderer",
     [] {
         MeshRendererComponent c;
         return c.enabled && c.frustumCull && c.occlusionCull && c.renderLayerMask == 1u && c.contributeMotionVectors &&
                c.allowInstancing && c.wireframeColor == Vector3{0.0f, 1.0f, 0.0f};
     }},
    {"particle emitter",
     [] {
         ParticleEmitterComponent c;
         return c.playOnAwake && c.loop && c.shape == 3 && c.gravity == Vector3{0.0f, -9.8f, 0.0f} &&
                c.maxParticles == 1024u && c.capacity == 1024u && c.sizeMid == -1.0f && c.textureSheetX == 1;
     }},
    {"unused particle slot",
     [] {
         Particle p;
         return p.maxLife == 1.0f && p.size == 0.5f && p.alpha == 1.0f && p.color == Vector3{1.0f, 1.0f, 1.0f};
     }},
    {"sprite",
     [] {
         Sprite2DComponent c;
         return c.size == Vector2{1.0f, 1.0f} && c.pivot == Vector2{0.5f, 0.5f} && c.visible && c.sourceDirty &&
                c.shadowOffset == Vector2{3.0f, -3.0f} && c.shadowColor == Vector4{0.0f, 0.0f, 0.0f, 0.4f};
     }},
    {"animated sprite and its frames",
     [] {
         AnimatedSprite2DComponent c;
         return c.playing && c.loop && c.playbackSpeed == 1.0f && SpriteFrame{}.duration == 0.1f;
     }},
    {"tilemap and text need building",
     [] {
         TilemapComponent t;
         TextComponent x;
         return t.dirty && t.tileWidth == 16.0f && t.tilesetColumns == 16u && x.dirty && x.fontSize == 32.0f &&
                x.textureWidth == 512u && x.paddingY == 16.0f;
     }},
    {"parallax layer",
     [] {
         ParallaxLayer l;
         return l.scale == Vector2{1.0f, 1.0f} && l.repeatX && !l.repeatY && l.visible &&
                ParallaxMachineComponent{}.enabled;
     }},
    {"terrain",
     [] {
         TerrainComponent c;
         bool ok = c.gridWidth == 64u && c.gridHeight == 64u && c.maxHeight == 20.0f && c.dirty;
         for (const TerrainLayer& l : c.layers)
             ok = ok && l.tileScale == 1.0f;
         return ok;
     }},
    {"2D terrain",
     [] {
         Terrain2DComponent c;
         return c.depth == 5.0f && c.autoColliders && c.dirty;
     }},
    {"vegetation volumes",
     [] {
         GrassVolumeComponent g;
         ShrubVolumeComponent s;
         TreeVolumeComponent t;
         return g.density == 5000u && g.halfExtents == Vector3{10.0f, 0.0f, 10.0f} && s.quadsPerShrub == 3u &&
                t.density == 100u && t.maxHeightScale == 1.4f && VegetationComponent{}.useVertexColorWeight;
     }},
    {"water",
     [] {
         Water3DComponent w;
         WaterVolumeComponent v;
         return w.style == 2 && w.width == 100.0f && !w.meshCreated && v.halfExtents == Vector3{50.0f, 5.0f, 50.0f} &&
                v.enableShore && v.iceOpacity == 0.95f;
     }},
    {"interactive water",
     [] {
         Effects::InteractiveWaterComponent c;
         return c.gridResolution == 64 && c.damping == 0.98f && c.buoyancyForce == 9.81f && c.enableBuoyancy &&
                !c.initialized && Effects::WaterInteractorComponent{}.generateWake;
     }},
    {"fluid volume",
     [] {
         FluidVolumeComponent c;
         return c.gridSize == 64 && c.solverIterations == 20 && c.dissipation == 0.995f && c.isActive &&
                c.renderEnabled && !c.gridAllocated;
     }},
    {"weather zone",
     [] {
         WeatherZoneComponent c;
         return c.rainIntensity == 0.7f && c.fogEnd == 100.0f && c.windDirection == Vector3{0.2f, 0.0f, 0.1f} &&
                c.lightningEnabled;
     }},
    {"curl-noise field falls off smoothly",
     [] {
         CurlNoiseFieldComponent c;
         return c.octaves == 4 && c.lacunarity == 2.0f && c.falloff == 2 && c.affectParticles &&
                c.debugArrowResolution == 4;
     }},
    {"elemental emitter and surface",
     [] {
         ElementalEmitterComponent e;
         ElementalSurfaceComponent s;
         return e.element == Vector4{1.0f, 0.0f, 0.0f, 0.0f} && e.direction == Vector3{0.0f, 1.0f, 0.0f} && e.active &&
                s.accumulationRate == 1.0f && s.decayRate == 0.05f;
     }},
    {"flower particles kick down",
     [] {
         FlowerParticleConfigComponent c;
         return c.breakBurstUpKick == -1.0f && c.particleGravity == 25.0f &&
                FlowerStemComponent{}.healthyBonus == 10.0f;
     }},
    {"network identity has no owner",
     [] {
         NetworkIdentityComponent c;
         return c.ownerId == 255 && c.syncTransform && c.syncInterval == 0.05f;
     }},
    {"network transform",
     [] {
         NetworkTransformComponent c;
         return c.lastSyncedRotation == Quaternion{} && c.lastSyncedScale == Vector3{1.0f, 1.0f, 1.0f};
     }},
    {"streaming volume and portal",
     [] {
         Scene::StreamingVolumeComponent v;
         Scene::StreamingPortalComponent p;
         return v.loadDistance == 100.0f && v.unloadDistance == 150.0f && v.priority == 2 &&
                p.halfExtents == Vector3{2.0f, 3.0f, 0.5f} && p.bidirectional;
     }},
    {"health",
     [] {
         HealthComponent c;
         return c.maxHealth == 100.0f && c.currentHealth == 100.0f && c.regenDelay == 3.0f &&
                c.shieldRegenDelay == 5.0f && c.maxShield == 0.0f && !c.isDead && !c.isInvulnerable;
     }},
    {"damage resistance is neutral",
     [] {
         DamageResistanceComponent c;
         return c.physicalMult == 1.0f && c.fireMult == 1.0f && c.iceMult == 1.0f && c.electricMult == 1.0f &&
                c.poisonMult == 1.0f && c.magicMult == 1.0f;
     }},
    {"damage and destructible break on the first hit",
     [] {
         DamageComponent d;
         DestructibleComponent x;
         return d.damage == 10.0f && d.destroyOnHit && d.damageOnce && x.health == 1.0f && x.destroyOnHit &&
                x.damageTint && x.damagedColor == Vector3{0.3f, 0.25f, 0.2f} && x.pickupCount == 1;
     }},
    {"pickup",
     [] {
         PickupComponent c;
         return c.type == 2 && c.value == 1.0f && c.destroyOnPickup && c.magnetRange == 3.0f &&
                c.rotationSpeed == 90.0f;
     }},
    {"inventory", [] { return InventoryComponent{}.maxSlots == 20u && InventorySlot{}.maxStack == 99; }},
    {"resource",
     [] {
         ResourceComponent c;
         return c.resourceName == "Stamina" && c.currentValue == 100.0f && c.regenRate == 10.0f &&
                c.depletedThreshold == 20.0f && c.jumpCost == 20.0f;
     }},
    {"game over",
     [] {
         GameOverComponent c;
         return c.delay == 1.0f && c.victoryMessage == "You Win!" && c.defeatMessage == "Game Over" && c.allowRestart &&
                c.returnToMenu && c.victoryOnAllEnemiesDefeated;
     }},
    {"timer and dynamic difficulty",
     [] {
         DynamicDifficultyComponent d;
         return TimerComponent{}.duration == 1.0f && d.enabled && d.baseDifficulty == 1 && d.deathWindow == 300 &&
                d.expectedCompletionTime == 120.0f && d.deathsBeforeHint == 3;
     }},
    {"tween entry",
     [] {
         TweenEntry t;
         return t.easing == EasingType::EASE_IN_OUT_CUBIC && t.duration == 1.0f && t.useCurrentAsStart &&
                t.direction == 1;
     }},
    {"interaction objects",
     [] {
         InteractableComponent i;
         LockComponent l;
         SwitchComponent s;
         return i.promptText == "Press E to interact" && i.requiresLookAt &&
                i.highlightColor == Vector3{1.0f, 1.0f, 0.0f} && l.isLocked &&
                l.openPosition == Vector3{0.0f, 3.0f, 0.0f} && l.lockedPrompt == "Requires key" &&
                s.promptText == "Press E" && s.showPrompt;
     }},
    {"trigger zone is a 2 x 2 x 2 box hearing all groups",
     [] {
         TriggerZoneComponent c;
         return c.boxSize == Vector3{2.0f, 2.0f, 2.0f} && c.triggerMask == 0xFFFFFFFFu;
     }},
    {"level markers",
     [] {
         return MovingPlatformComponent{}.mode == 1 && MovingPlatformComponent{}.isMoving &&
                SpawnPointComponent{}.maxSpawns == -1 && WaypointComponent{}.radius == 0.5f &&
                PossessableComponent{}.disableOnUnpossess;
     }},
    {"AI controller",
     [] {
         AIControllerComponent c;
         return c.state == AIState::AI_IDLE && c.detectionRange == 10.0f && c.loseTargetRange == 15.0f &&
                c.fieldOfView == 120.0f && c.patrolLoop && c.useNavmesh && c.patrolPoints.empty();
     }},
    {"state machine condition without a type is a trigger",
     [] { return StateMachineCondition{}.type == StateMachineConditionType::Trigger; }},
    {"graphs start their id counters at 1",
     [] {
         VisualScriptComponent v;
         BehaviorTreeComponent b;
         return v.enabled && v.graph.nextNodeId == 1u && v.graph.nextPinId == 1u && v.graph.nextLinkId == 1u &&
                b.enabled && b.graph.nextNodeId == 1u;
     }},
    {"visual-script variable holds bool false",
     [] {
         VisualScriptVariable v;
         return v.value.index() == 0 && !std::get<bool>(v.value);
     }},
    {"script instance has no lifecycle methods yet",
     [] {
         ScriptInstance s;
         bool ok = s.enabled && s.object == nullptr;
         for (int32_t id : s.lifecycleIds)
             ok = ok && id == -1;
         return ok && ScriptProperty{}.type == 1;
     }},
    {"follow and look-at",
     [] {
         FollowTargetComponent f;
         LookAtTargetComponent l;
         return f.followDistance == 3.0f && f.maxDistance == 20.0f && f.rotationSpeed == 360.0f && !l.constrainX &&
                !l.constrainY && l.constrainZ && l.minPitch == -89.0f && l.maxPitch == 89.0f;
     }},
    {"controllers share their first block",
     [] {
         return HasSharedControllerDefaults<FirstPersonController>() &&
                HasSharedControllerDefaults<Platformer2DController>() &&
                HasSharedControllerDefaults<SurfaceAlignedController>() &&
                HasSharedControllerDefaults<ThirdPersonController>() &&
                HasSharedControllerDefaults<TopDown2DController>() &&
                HasSharedControllerDefaults<TopDown3DController>() && HasSharedControllerDefaults<VehicleController>();
     }},
    {"controller specifics",
     [] {
         return Platformer2DController{}.maxJumps == 2 && VehicleController{}.forward == Vector3{0.0f, 0.0f, -1.0f} &&
                FirstPersonController{}.currentHeight == 1.8f &&
                SurfaceAlignedController{}.surfaceUp == Vector3{0.0f, 1.0f, 0.0f} &&
                TopDown2DController{}.rotationSpeed == 720.0f;
     }},
    {"audio",
     [] {
         AudioSourceComponent a;
         return a.volume == 1.0f && a.maxDistance == 500.0f && a.is3D && a.priority == 128 &&
                AudioListenerComponent{}.isActive && FootstepComponent{}.currentSurface == "default";
     }},
    {"rewind",
     [] {
         RecordRewindComponent r;
         SceneRewindComponent s;
         return r.rewindKey == 82 && r.channels == 7u && r.recordInterval == 0.05f && s.rewindKey == 84 &&
                s.recordInterval == 1.0f / 15.0f && s.keyframeInterval == 30 && s.deltaCompression &&
                Gameplay::RewindFrame{}.visible;
     }},
    {"saves and quests",
     [] {
         return SaveDataComponent{}.tier == 1 && SaveLoadMenuComponent{}.headerText == "Save / Load Game" &&
                SaveLoadMenuComponent{}.columnsPerRow == 4 && QuestFlowComponent{}.enabled &&
                QuestFlowComponent{}.status == QuestStatus::Inactive;
     }},
    {"UI element takes its style from the theme",
     [] {
         GUI::UIElement e;
         return e.visible && e.enabled && e.focusable && e.anchorMin == Vector2{0.5f, 0.5f} && e.bgColor.x < 0.0f &&
                e.bgAlpha == -1.0f && e.fontSize == -1.0f && e.progressFillColor.x < 0.0f &&
                e.listSelectedIndex == -1 && e.selectionAnchor == -1 && e.textAlignH == 1 && e.gridColumns == 2;
     }},
    {"UI canvas with the Dark theme",
     [] {
         GUI::UICanvasComponent c;
         return c.canvasName == "Canvas" && c.designWidth == 1920.0f && c.nextElementId == 1u &&
                c.theme.name == "Dark" && c.theme.fontSizeBody == 16.0f && c.theme.fontSizeHeading == 24.0f &&
                c.theme.fontSizeSmall == 12.0f && c.theme.bgAlpha == 0.92f;
     }},
    {"dialogue",
     [] {
         DialogueComponent d;
         DialogueBoxComponent b;
         return d.charDelay == 0.05f && d.playTypeSound && d.dialogueTree.nextId == 1u &&
                d.dialogueTree.rootNodeId == 0u && b.continueText == ">>>" && b.boxHeight == 200.0f && b.showPortrait &&
                GUI::DialogueNode{}.speakerColor == Vector3{1.0f, 1.0f, 1.0f};
     }},
    {"HUD widget",
     [] {
         HUDWidgetComponent h;
         return h.visible && h.anchorX == 0.05f && h.width == 0.2f && h.maxValue == 1.0f &&
                h.worldOffset == Vector3{0.0f, 2.0f, 0.0f};
     }},
    {"post-process settings",
     [] {
         PostProcessSettings p;
         return p.toneMappingMode == 3u && p.bloomEnabled == 1u && p.bloomRadius == 0.005f && p.fxaaEnabled == 1u &&
                p.usePointFiltering == 1u && p.vignetteEnabled == 0u && p.colorBitDepth == 8u &&
                p.internalWidth == 320u && p.lutSize == 32u && p.paletteColors == 16u && p.godRaysSamples == 64u &&
                p.ssaoSamples == 16u && p.contactShadowsSteps == 16u && p.fogShaftsSamples == 16u &&
                p.screenWidth == 1920u && p.invViewProj3 == Vector4{0.0f, 0.0f, 0.0f, 1.0f} && p.upscalerQuality == 2u;
     }},
    {"post-process volume overrides everything",
     [] {
         PostProcessVolumeComponent v;
         return v.isActive && !v.isGlobal && v.blendRadius == 2.0f && v.weight == 1.0f &&
                v.overrideMask == 0xFFFFFFFFu && v.settings.toneMappingMode == 3u;
     }},
    {"art style",
     [] {
         ArtStyleComponent a;
         return a.style == 0 && a.retro_snapResolution == 160 && a.cel_lightRampMode == 4 && a.npr_celOutline &&
                a.pixel_paletteColors == 16u && a.analog_filmGrain;
     }},
    {"camera behaviours",
     [] {
         Camera2DBoundsComponent b;
         return b.currentZoom == 1.0f && b.maxZoom == 3.0f && b.shakeFrequency == 15.0f &&
                CinematicWaypoint{}.easing == 3 && CinematicWaypoint{}.fov == 60.0f &&
                CinematicCameraComponent{}.hideHUD && CameraTriggerComponent{}.blendTime == 0.5f;
     }},
    {"skeleton, bones and IK",
     [] {
         Animation::Bone b;
         return b.parentIndex == -1 && b.bindScale == Vector3{1.0f, 1.0f, 1.0f} && b.inverseBindMatrix == Matrix4{} &&
                TwoBoneIKComponent{}.poleVector == Vector3{0.0f, 0.0f, 1.0f} &&
                LookAtIKComponent{}.lookWeight == 1.0f && InteractionIKComponent{}.interactionRadius == 1.5f;
     }},
    {"animation recorder",
     [] {
         AnimationRecorderComponent c;
         return c.recordedAnimName == "Recorded" && c.recordInterval == 1.0f / 30.0f;
     }},
    {"animator plays nothing with its blend tree off",
     [] {
         AnimatorComponent a;
         return !a.blendTree.enabled && a.player.speed == 1.0f && a.player.crossfadeWeight == 1.0f &&
                a.player.pingPongForward && !a.player.isPlaying && a.stateMachine.player == nullptr;
     }},
    {"animator records",
     [] {
         Animation::AnimatorTransition t;
         Animation::AnimationClip c;
         return t.blendTime == 0.2f && !t.hasExitTime && t.exitTime == 1.0f && c.ticksPerSecond == 30.0f &&
                c.playMode == Animation::AnimationPlayMode::Loop && Animation::AnimationState{}.speed == 1.0f;
     }},
};

TEST(ComponentDefaultsTest, NonObviousDefaultsHold)
{
    for (const DefaultCase& c : kDefaultCases) {
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

} // namespace
} // namespace Orvek::ECS
