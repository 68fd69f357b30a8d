/*
 * Pins the byte layout of Vertex at compile time, then tests component types at run time, first
 * for storage through World and then for their default values. The storage test expands the
 * component list macro into one template call per listed kind; these calls share one world and one
 * set of seen types, and each makes its own entity. The defaults sit in a table of named lambdas
 * that a single test runs in turn. Each lambda builds its own objects, so the cases share no state
 * and their order does not matter.
 */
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
// The fields lie back to back: 12 bytes each for position and normal, 8 for uv, then 16 each for
// the rest, and 80 + 16 gives the 96 above. The size alone would miss a swap of two equally large
// fields such as color and tangent, so the offsets are pinned as well.
static_assert(offsetof(Vertex, position) == 0);
static_assert(offsetof(Vertex, normal) == 12);
static_assert(offsetof(Vertex, uv) == 24);
static_assert(offsetof(Vertex, color) == 32);
static_assert(offsetof(Vertex, tangent) == 48);
static_assert(offsetof(Vertex, boneWeights) == 64);
static_assert(offsetof(Vertex, boneIndices) == 80);

// Takes one kind through add, overwrite and remove on a new entity. The ASSERT lines return from
// this function alone, so after a failure in one kind the caller still goes on to the next.
template <typename T>
void ExpectStorableCopyableRemovable(World& world, std::set<std::type_index>& seen)
{
    // The type name is attached to each failure below, since the same lines run for many types.
    // Its spelling depends on the compiler.
    SCOPED_TRACE(typeid(T).name());
    // Recorded before the first assertion, so a kind that fails early still counts in the caller's
    // size check and does not cause a second, misleading failure there.
    seen.insert(typeid(T));
    const Entity entity = world.CreateEntity();
    ASSERT_FALSE(world.HasComponent<T>(entity));

    // The returned pointer is kept because the later checks compare addresses: the lookup and the
    // overwrite must both lead back to this same object.
    T* stored = world.AddComponent<T>(entity, T{});
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(world.HasComponent<T>(entity));
    EXPECT_EQ(world.GetComponent<T>(entity), stored);

    // The copy is a separate object, so the overwrite below does not read from the slot it is
    // writing to. This line also makes a kind without a copy constructor fail to compile.
    const T copy = *stored;
    EXPECT_EQ(world.AddComponent<T>(entity, copy), stored) << "an overwrite stays in place";

    world.RemoveComponent<T>(entity);
    EXPECT_FALSE(world.HasComponent<T>(entity));
    EXPECT_EQ(world.GetComponent<T>(entity), nullptr);
}

// The set keeps a type once however often it is inserted, so a kind entered twice in the list
// leaves the set smaller than the number of entries.
TEST(ComponentKindsTest, EveryKindIsStorableCopyableAndRemovable)
{
    World world;
    std::set<std::type_index> seen;
// The list macro hands over three arguments per kind; this expansion uses the type and ignores the
// other two. The trailing semicolon belongs here because the invocation below has none.
#define ORVEK_CHECK_KIND(Type, Key, Script) ExpectStorableCopyableRemovable<Type>(world, seen);
    ORVEK_FOR_EACH_COMPONENT(ORVEK_CHECK_KIND)
#undef ORVEK_CHECK_KIND
    EXPECT_EQ(seen.size(), kKindCount) << "a kind is listed twice";
}

/// A controller of any kind starts with the shared settings' defaults.
template <typename T>
void ExpectSharedControllerDefaults()
{
    // One template serves several controllers, so the trace is what tells a reader which of them
    // has the wrong default.
    SCOPED_TRACE(typeid(T).name());
    const T c{};
    // Binding the reference needs T to be usable as a ControllerSettings, so a controller that
    // stops deriving from it fails to compile here. The checks that follow read through this
    // reference.
    const ControllerSettings& s = c;
    // Both addresses are cast to void pointers on purpose. Compared as typed pointers, the
    // controller's address would first be converted to the base, offset included, and the two
    // would be equal even if the settings did not come first.
    EXPECT_EQ(static_cast<const void*>(&s), static_cast<const void*>(&c)) << "the settings are the first block";
    EXPECT_EQ(s.moveSpeed, 5.0f);
    EXPECT_EQ(s.sprintMultiplier, 2.0f);
    EXPECT_TRUE(s.isEnabled);
    EXPECT_TRUE(s.isGrounded);
    EXPECT_TRUE(s.useWASD);
    EXPECT_FALSE(s.useArrowKeys);
    EXPECT_FALSE(s.useGamepad);
    EXPECT_EQ(s.gamepadLookSensitivity, 2.0f);
    EXPECT_FALSE(s.gridMovement);
    EXPECT_EQ(s.gridCellSize, 1.0f);
    EXPECT_EQ(s.gridMoveSpeed, 8.0f);
    EXPECT_FALSE(s.gridMoving);
}

// Shared by the loop over the LOD levels, where each level carries a mesh of its own.
void ExpectEmptyDefaultMesh(const MeshComponent& m)
{
    EXPECT_TRUE(m.vertices.empty());
    // The minimum of 1 lies above the maximum of -1 on each axis, so the box encloses no point and
    // cannot be taken for a real one. The extra parentheses around the vector are needed because
    // the preprocessor does not treat braces as grouping and would split the macro arguments at
    // the commas.
    EXPECT_EQ(m.boundsMin, (Vector3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(m.boundsMax, (Vector3{-1.0f, -1.0f, -1.0f}));
    EXPECT_TRUE(m.boundsDirty);
}

// A named check. The table is built before main runs, but the lambdas do nothing until the test at
// the end of the file calls them, so their failures are reported inside a running test.
struct DefaultCase {
    const char* what;
    /// Expects each default separately, so a failure names the field.
    std::function<void()> check;
};

// Only the defaults a reader could not guess: non-zero values, -1 indices, inverted bounds, set flags.
const std::vector<DefaultCase> kDefaultCases = {
    {"rigidbody",
     [] {
         // Declared without braces, so members get a value only from an initialiser or constructor
         // of the type itself; braces could hide a missing one by zeroing it. Exact float
         // comparison works because no arithmetic lies between the default and the literal.
         RigidbodyComponent c;
         EXPECT_EQ(c.mass, 1.0f);
         EXPECT_EQ(c.angularDrag, 0.05f);
         EXPECT_TRUE(c.useGravity);
         EXPECT_EQ(c.gravityScale, 1.0f);
         EXPECT_EQ(c.maxVelocity, 100.0f);
         EXPECT_EQ(c.maxAngularVelocity, 50.0f);
     }},
    {"box collider is a unit cube in category 1 hitting all",
     [] {
         BoxColliderComponent c;
         EXPECT_EQ(c.size, (Vector3{1.0f, 1.0f, 1.0f}));
         EXPECT_EQ(c.friction, 0.5f);
         // With all 32 mask bits set, the mask overlaps any non-zero category: 1 & 0xFFFFFFFF is
         // 1. A mask of 0 would overlap none.
         EXPECT_EQ(c.categoryBits, 1u);
         EXPECT_EQ(c.collisionMask, 0xFFFFFFFFu);
     }},
    {"capsule collider",
     [] {
         CapsuleColliderComponent c;
         EXPECT_EQ(c.radius, 0.5f);
         EXPECT_EQ(c.height, 2.0f);
         EXPECT_EQ(c.direction, 1);
         EXPECT_EQ(c.collisionMask, 0xFFFFFFFFu);
     }},
    {"frame collider enabled",
     [] {
         // Where one field is of interest a temporary is enough; it lives until the end of the
         // statement, which covers the comparison.
         EXPECT_TRUE(FrameCollider{}.enabled);
         EXPECT_TRUE(PerFrameColliderComponent{}.autoApply);
     }},
    {"mesh collider",
     [] {
         MeshColliderComponent c;
         EXPECT_TRUE(c.convex);
         EXPECT_TRUE(c.autoGenerate);
         EXPECT_FALSE(c.hasMeshData);
         EXPECT_EQ(c.collisionMask, 0xFFFFFFFFu);
     }},
    {"2D body is a dynamic unit box",
     [] {
         Physics::Body2DComponent c;
         EXPECT_EQ(c.shapeType, Physics::Body2DShapeType::Box);
         // Half extents reach 0.5 to either side of the centre, which gives the 1 x 1 box named
         // above.
         EXPECT_EQ(c.boxHalfExtents, (Vector2{0.5f, 0.5f}));
         EXPECT_EQ(c.capsuleRadius, 0.3f);
         // These are stored as inverses, so 1.0 stands for a mass of 1 / 1 = 1. By the usual
         // convention an inverse of 0 means a body that forces cannot move, so a zeroed default
         // would contradict isStatic being false.
         EXPECT_EQ(c.inverseMass, 1.0f);
         EXPECT_EQ(c.inverseInertia, 1.0f);
         EXPECT_FALSE(c.isStatic);
         EXPECT_EQ(c.collisionMask, 0xFFFFFFFFu);
     }},
    {"ragdoll bone unresolved",
     [] {
         RagdollBoneJoint j;
         // Zero is a valid position in a list of bones, so an unresolved joint needs a value
         // outside the range of indices.
         EXPECT_EQ(j.boneIndex, -1);
         EXPECT_EQ(j.jointType, RagdollJointType::Type2);
         EXPECT_EQ(j.colliderSize, (Vector3{0.1f, 0.2f, 0.1f}));
     }},
    {"ragdoll",
     [] {
         RagdollComponent c;
         EXPECT_FALSE(c.enabled);
         EXPECT_TRUE(c.autoDisableAfterSettle);
         EXPECT_EQ(c.blendWeight, 1.0f);
         EXPECT_TRUE(c.autoActivateOnDeath);
         EXPECT_EQ(c.angularDamping, 0.3f);
     }},
    {"tether",
     [] {
         TetherComponent c;
         EXPECT_EQ(c.maxDistance, 1.2f);
         EXPECT_EQ(c.autoSpringK, 1200.0f);
         EXPECT_EQ(c.sustainedStretchRatio, 0.85f);
         EXPECT_EQ(c.stiffnessScaleMax, 2.0f);
         EXPECT_FALSE(c.broken);
     }},
    {"hinge joint",
     [] {
         HingeJointComponent c;
         EXPECT_EQ(c.axis, (Vector3{0.0f, 1.0f, 0.0f}));
         // Limits and motor are off, yet their numbers are already filled in. Switching useLimits
         // on by itself therefore gives a range of 360 from end to end, not an empty range at 0.
         EXPECT_FALSE(c.useLimits);
         EXPECT_EQ(c.lowerLimit, -180.0f);
         EXPECT_EQ(c.upperLimit, 180.0f);
         EXPECT_FALSE(c.useMotor);
         EXPECT_EQ(c.motorMaxForce, 100.0f);
         EXPECT_EQ(c.breakForce, 1000.0f);
     }},
    {"slider joint",
     [] {
         SliderJointComponent c;
         EXPECT_EQ(c.slideAxis, (Vector3{1.0f, 0.0f, 0.0f}));
         EXPECT_EQ(c.lowerLimit, -1.0f);
         EXPECT_EQ(c.upperLimit, 1.0f);
     }},
    {"fixed joint breaks at 500", [] { EXPECT_EQ(FixedJointComponent{}.breakForce, 500.0f); }},
    {"spring and ball-socket joints",
     [] {
         SpringJointComponent s;
         BallSocketJointComponent b;
         EXPECT_EQ(s.springConstant, 50.0f);
         EXPECT_EQ(s.dampingCoefficient, 5.0f);
         EXPECT_EQ(b.coneAngleLimit, 45.0f);
         EXPECT_EQ(b.twistLowerLimit, -180.0f);
     }},
    {"2D joint",
     [] {
         Physics::Joint2DComponent c;
         EXPECT_EQ(c.axis, (Vector2{1.0f, 0.0f}));
         EXPECT_EQ(c.length, 1.0f);
     }},
    {"gravity zone",
     [] {
         GravityZoneComponent c;
         // Half extents again: 10 to each side makes a zone 20 units wide on each axis.
         EXPECT_EQ(c.halfExtents, (Vector3{10.0f, 10.0f, 10.0f}));
         // The direction has length 1, so the strength below is the sole carrier of the magnitude.
         // A longer default vector would scale the pull if the two are multiplied.
         EXPECT_EQ(c.gravityDirection, (Vector3{0.0f, -1.0f, 0.0f}));
         EXPECT_EQ(c.gravityStrength, 9.81f);
         EXPECT_TRUE(c.isActive);
     }},
    {"pushable",
     [] {
         PushableComponent c;
         EXPECT_EQ(c.friction, 0.9f);
         EXPECT_EQ(c.gridMoveSpeed, 6.0f);
         // The two ground axes are free and the vertical one is locked; checking the false value
         // too catches a default that sets all three alike.
         EXPECT_TRUE(c.pushableX);
         EXPECT_FALSE(c.pushableY);
         EXPECT_TRUE(c.pushableZ);
     }},
    {"fracture config",
     [] {
         FractureConfigComponent c;
         EXPECT_EQ(c.fragmentCount, 8);
         EXPECT_EQ(c.maxRefractureDepth, 2);
         EXPECT_EQ(c.maxFragmentEntities, 256);
         EXPECT_TRUE(c.persistentFragments);
         EXPECT_EQ(c.fragmentFriction, 0.6f);
     }},
    {"light",
     [] {
         LightComponent c;
         EXPECT_EQ(c.type, 1);
         EXPECT_EQ(c.range, 10.0f);
         // The inner angle must stay below the outer one, as the light of a spot fades between the
         // two. The defaults leave a band of 5 between them.
         EXPECT_EQ(c.innerConeAngle, 12.5f);
         EXPECT_EQ(c.outerConeAngle, 17.5f);
         EXPECT_EQ(c.quadraticAttenuation, 0.032f);
         EXPECT_TRUE(c.castShadows);
     }},
    {"reflection probe has no baked map",
     [] {
         ReflectionProbeComponent c;
         // The two corners mirror each other around the origin and span 10 x 6 x 10. Unlike the
         // empty mesh bounds, the minimum lies below the maximum here, so the default probe has a
         // real volume.
         EXPECT_EQ(c.boxMin, (Vector3{-5.0f, -3.0f, -5.0f}));
         EXPECT_EQ(c.boxMax, (Vector3{5.0f, 3.0f, 5.0f}));
         EXPECT_EQ(c.resolution, 256);
         // Zero could be a real map index, so the absence of a baked map is stored as -1.
         EXPECT_EQ(c.cubemapIndex, -1);
         EXPECT_TRUE(c.isActive);
     }},
    {"billboard",
     [] {
         BillboardComponent c;
         EXPECT_TRUE(c.faceCamera);
         EXPECT_TRUE(c.lockY);
     }},
    {"LOD: five empty levels, none in use",
     [] {
         LODComponent c;
         // The level entries exist from the start, and this count says how many are in use. Code
         // that walks the levels has to stop at the count, not at the end of the array.
         EXPECT_EQ(c.levelCount, 0);
         EXPECT_TRUE(c.enabled);
         EXPECT_EQ(c.baseDistance, 10.0f);
         EXPECT_EQ(c.distanceMultiplier, 2.0f);
         for (const LODLevel& l : c.levels) {
             ExpectEmptyDefaultMesh(l.mesh);
             EXPECT_EQ(l.reductionRatio, 1.0f);
         }
         // The array length is part of the type, so a change in the number of ratios breaks the
         // build here. The ratios fall from 1.0, the full mesh, towards 0.06.
         EXPECT_EQ(c.reductionRatios, (std::array<float, 5>{1.0f, 0.5f, 0.25f, 0.12f, 0.06f}));
     }},
    {"mesh renderer",
     [] {
         MeshRendererComponent c;
         EXPECT_TRUE(c.enabled);
         EXPECT_TRUE(c.frustumCull);
         EXPECT_TRUE(c.occlusionCull);
         // Only the lowest layer bit is set, in contrast to the collision masks, which start with
         // all bits set.
         EXPECT_EQ(c.renderLayerMask, 1u);
         EXPECT_TRUE(c.contributeMotionVectors);
         EXPECT_TRUE(c.allowInstancing);
         EXPECT_EQ(c.wireframeColor, (Vector3{0.0f, 1.0f, 0.0f}));
     }},
    {"particle emitter",
     [] {
         ParticleEmitterComponent c;
         EXPECT_TRUE(c.playOnAwake);
         EXPECT_TRUE(c.loop);
         EXPECT_EQ(c.shape, 3);
         EXPECT_EQ(c.gravity, (Vector3{0.0f, -9.8f, 0.0f}));
         EXPECT_EQ(c.maxParticles, 1024u);
         EXPECT_EQ(c.capacity, 1024u);
         // A real size cannot be negative, so -1 stays distinct from 0, which would be a particle
         // shrunk to nothing.
         EXPECT_EQ(c.sizeMid, -1.0f);
         EXPECT_EQ(c.textureSheetX, 1);
     }},
    {"unused particle slot",
     [] {
         Particle p;
         // A maximum life of 1 keeps a ratio taken against it defined even for a slot that was
         // never filled; 0 would divide by zero.
         EXPECT_EQ(p.maxLife, 1.0f);
         EXPECT_EQ(p.size, 0.5f);
         EXPECT_EQ(p.alpha, 1.0f);
         EXPECT_EQ(p.color, (Vector3{1.0f, 1.0f, 1.0f}));
     }},
    {"sprite",
     [] {
         Sprite2DComponent c;
         EXPECT_EQ(c.size, (Vector2{1.0f, 1.0f}));
         EXPECT_EQ(c.pivot, (Vector2{0.5f, 0.5f}));
         EXPECT_TRUE(c.visible);
         // The flag starts set, so a new sprite counts as changed before anything has touched it.
         // Starting clear would make it look up to date.
         EXPECT_TRUE(c.sourceDirty);
         EXPECT_EQ(c.shadowOffset, (Vector2{3.0f, -3.0f}));
         EXPECT_EQ(c.shadowColor, (Vector4{0.0f, 0.0f, 0.0f, 0.4f}));
     }},
    {"animated sprite and its frames",
     [] {
         AnimatedSprite2DComponent c;
         EXPECT_TRUE(c.playing);
         EXPECT_TRUE(c.loop);
         EXPECT_EQ(c.playbackSpeed, 1.0f);
         EXPECT_EQ(SpriteFrame{}.duration, 0.1f);
     }},
    {"tilemap and text need building",
     [] {
         TilemapComponent t;
         TextComponent x;
         // Both flags start set for the same reason as the sprite's: nothing has been built yet,
         // and a clear flag would claim the opposite.
         EXPECT_TRUE(t.dirty);
         EXPECT_EQ(t.tileWidth, 16.0f);
         EXPECT_EQ(t.tilesetColumns, 16u);
         EXPECT_TRUE(x.dirty);
         EXPECT_EQ(x.fontSize, 32.0f);
         EXPECT_EQ(x.textureWidth, 512u);
         EXPECT_EQ(x.paddingY, 16.0f);
     }},
    {"parallax layer",
     [] {
         ParallaxLayer l;
         EXPECT_EQ(l.scale, (Vector2{1.0f, 1.0f}));
         EXPECT_TRUE(l.repeatX);
         EXPECT_FALSE(l.repeatY);
         EXPECT_TRUE(l.visible);
         EXPECT_TRUE(ParallaxMachineComponent{}.enabled);
     }},
    {"terrain",
     [] {
         TerrainComponent c;
         EXPECT_EQ(c.gridWidth, 64u);
         EXPECT_EQ(c.gridHeight, 64u);
         EXPECT_EQ(c.maxHeight, 20.0f);
         EXPECT_TRUE(c.dirty);
         // Walks the whole layer list so that a default missing from one entry is caught. A scale
         // of 0 would be the likely result of such a gap.
         for (const TerrainLayer& l : c.layers) {
             EXPECT_EQ(l.tileScale, 1.0f);
         }
     }},
    {"2D terrain",
     [] {
         Terrain2DComponent c;
         EXPECT_EQ(c.depth, 5.0f);
         EXPECT_TRUE(c.autoColliders);
         EXPECT_TRUE(c.dirty);
     }},
    {"vegetation volumes",
     [] {
         GrassVolumeComponent g;
         ShrubVolumeComponent s;
         TreeVolumeComponent t;
         EXPECT_EQ(g.density, 5000u);
         // The height component is 0, so the default volume is a flat 20 x 20 patch and not a box.
         // Code that divides by the extents has to allow for that.
         EXPECT_EQ(g.halfExtents, (Vector3{10.0f, 0.0f, 10.0f}));
         EXPECT_EQ(s.quadsPerShrub, 3u);
         EXPECT_EQ(t.density, 100u);
         EXPECT_EQ(t.maxHeightScale, 1.4f);
         EXPECT_TRUE(VegetationComponent{}.useVertexColorWeight);
     }},
    {"water",
     [] {
         Water3DComponent w;
         WaterVolumeComponent v;
         EXPECT_EQ(w.style, 2);
         EXPECT_EQ(w.width, 100.0f);
         // Tells whether a mesh has been made for this component. Starting at true would claim
         // something that a new component does not have.
         EXPECT_FALSE(w.meshCreated);
         EXPECT_EQ(v.halfExtents, (Vector3{50.0f, 5.0f, 50.0f}));
         EXPECT_TRUE(v.enableShore);
         EXPECT_EQ(v.iceOpacity, 0.95f);
     }},
    {"interactive water",
     [] {
         Effects::InteractiveWaterComponent c;
         EXPECT_EQ(c.gridResolution, 64);
         EXPECT_EQ(c.damping, 0.98f);
         EXPECT_EQ(c.buoyancyForce, 9.81f);
         EXPECT_TRUE(c.enableBuoyancy);
         EXPECT_FALSE(c.initialized);
         EXPECT_TRUE(Effects::WaterInteractorComponent{}.generateWake);
     }},
    {"fluid volume",
     [] {
         FluidVolumeComponent c;
         EXPECT_EQ(c.gridSize, 64);
         EXPECT_EQ(c.solverIterations, 20);
         EXPECT_EQ(c.dissipation, 0.995f);
         EXPECT_TRUE(c.isActive);
         EXPECT_TRUE(c.renderEnabled);
         // Like the water's meshCreated, this has to start false, because the sizes above are just
         // settings and no grid stands behind them yet.
         EXPECT_FALSE(c.gridAllocated);
     }},
    {"weather zone",
     [] {
         WeatherZoneComponent c;
         EXPECT_EQ(c.rainIntensity, 0.7f);
         EXPECT_EQ(c.fogEnd, 100.0f);
         // This default is not of unit length: the square root of 0.04 + 0.01 is about 0.224. Code
         // that needs a pure direction has to normalise it first.
         EXPECT_EQ(c.windDirection, (Vector3{0.2f, 0.0f, 0.1f}));
         EXPECT_TRUE(c.lightningEnabled);
     }},
    {"curl-noise field falls off smoothly",
     [] {
         CurlNoiseFieldComponent c;
         EXPECT_EQ(c.octaves, 4);
         EXPECT_EQ(c.lacunarity, 2.0f);
         EXPECT_EQ(c.falloff, 2);
         EXPECT_TRUE(c.affectParticles);
         EXPECT_EQ(c.debugArrowResolution, 4);
     }},
    {"elemental emitter and surface",
     [] {
         ElementalEmitterComponent e;
         ElementalSurfaceComponent s;
         EXPECT_EQ(e.element, (Vector4{1.0f, 0.0f, 0.0f, 0.0f}));
         EXPECT_EQ(e.direction, (Vector3{0.0f, 1.0f, 0.0f}));
         EXPECT_TRUE(e.active);
         EXPECT_EQ(s.accumulationRate, 1.0f);
         EXPECT_EQ(s.decayRate, 0.05f);
     }},
    {"flower particles kick down",
     [] {
         FlowerParticleConfigComponent c;
         // The kick is measured upwards, so the minus sign turns it into a push down, as the case
         // name says.
         EXPECT_EQ(c.breakBurstUpKick, -1.0f);
         EXPECT_EQ(c.particleGravity, 25.0f);
         EXPECT_EQ(FlowerStemComponent{}.healthyBonus, 10.0f);
     }},
    {"network identity has no owner",
     [] {
         NetworkIdentityComponent c;
         // The value for no owner is 255, which leaves 0 free to be a real owner. A check for an
         // owner therefore must not test against 0.
         EXPECT_EQ(c.ownerId, 255);
         EXPECT_TRUE(c.syncTransform);
         EXPECT_EQ(c.syncInterval, 0.05f);
     }},
    {"network transform",
     [] {
         NetworkTransformComponent c;
         // Compared with a default Quaternion, so this follows that type's own default whatever it
         // is, while the scale below is spelled out as ones.
         EXPECT_EQ(c.lastSyncedRotation, Quaternion{});
         EXPECT_EQ(c.lastSyncedScale, (Vector3{1.0f, 1.0f, 1.0f}));
     }},
    {"streaming volume and portal",
     [] {
         Scene::StreamingVolumeComponent v;
         Scene::StreamingPortalComponent p;
         // The unload distance has to stay above the load distance. The gap of 50 means a distance
         // that wavers around 100 does not cross both thresholds again and again.
         EXPECT_EQ(v.loadDistance, 100.0f);
         EXPECT_EQ(v.unloadDistance, 150.0f);
         EXPECT_EQ(v.priority, Scene::StreamingPriority::Normal);
         EXPECT_EQ(p.halfExtents, (Vector3{2.0f, 3.0f, 0.5f}));
         EXPECT_TRUE(p.bidirectional);
     }},
    {"health",
     [] {
         HealthComponent c;
         // Current and maximum health start equal, so a new entity is at full health. Raising the
         // maximum alone would leave it at 100 of the new value.
         EXPECT_EQ(c.maxHealth, 100.0f);
         EXPECT_EQ(c.currentHealth, 100.0f);
         EXPECT_EQ(c.regenDelay, 3.0f);
         EXPECT_EQ(c.shieldRegenDelay, 5.0f);
         // No shield by default, although its regeneration delay is already set; a shield capacity
         // is what has to be added.
         EXPECT_EQ(c.maxShield, 0.0f);
         EXPECT_FALSE(c.isDead);
         EXPECT_FALSE(c.isInvulnerable);
     }},
    {"damage resistance is neutral",
     [] {
         DamageResistanceComponent c;
         // A multiplier of 1 changes nothing, so 10 damage stays 10. Each kind is checked by
         // itself because a forgotten one left at 0 would wipe out that damage entirely.
         EXPECT_EQ(c.physicalMult, 1.0f);
         EXPECT_EQ(c.fireMult, 1.0f);
         EXPECT_EQ(c.iceMult, 1.0f);
         EXPECT_EQ(c.electricMult, 1.0f);
         EXPECT_EQ(c.poisonMult, 1.0f);
         EXPECT_EQ(c.magicMult, 1.0f);
     }},
    {"damage and destructible break on the first hit",
     [] {
         DamageComponent d;
         DestructibleComponent x;
         EXPECT_EQ(d.damage, 10.0f);
         EXPECT_TRUE(d.destroyOnHit);
         EXPECT_TRUE(d.damageOnce);
         // The default damage of 10 is more than this health of 1, so a single default hit uses it
         // up.
         EXPECT_EQ(x.health, 1.0f);
         EXPECT_TRUE(x.destroyOnHit);
         EXPECT_TRUE(x.damageTint);
         EXPECT_EQ(x.damagedColor, (Vector3{0.3f, 0.25f, 0.2f}));
         EXPECT_EQ(x.pickupCount, 1);
     }},
    {"pickup",
     [] {
         PickupComponent c;
         EXPECT_EQ(c.type, 2);
         EXPECT_EQ(c.value, 1.0f);
         EXPECT_TRUE(c.destroyOnPickup);
         EXPECT_EQ(c.magnetRange, 3.0f);
         EXPECT_EQ(c.rotationSpeed, 90.0f);
     }},
    {"inventory",
     [] {
         EXPECT_EQ(InventoryComponent{}.maxSlots, 20u);
         EXPECT_EQ(InventorySlot{}.maxStack, 99);
     }},
    {"resource",
     [] {
         ResourceComponent c;
         EXPECT_EQ(c.resourceName, "Stamina");
         EXPECT_EQ(c.currentValue, 100.0f);
         EXPECT_EQ(c.regenRate, 10.0f);
         EXPECT_EQ(c.depletedThreshold, 20.0f);
         EXPECT_EQ(c.jumpCost, 20.0f);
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
         EXPECT_EQ(TimerComponent{}.duration, 1.0f);
         EXPECT_TRUE(d.enabled);
         EXPECT_EQ(d.baseDifficulty, DifficultyLevel::Level1);
         EXPECT_EQ(d.deathWindow, 300);
         EXPECT_EQ(d.expectedCompletionTime, 120.0f);
         EXPECT_EQ(d.deathsBeforeHint, 3);
     }},
    {"tween entry",
     [] {
         TweenEntry t;
         EXPECT_EQ(t.easing, EasingType::EASE_IN_OUT_CUBIC);
         EXPECT_EQ(t.duration, 1.0f);
         EXPECT_TRUE(t.useCurrentAsStart);
         EXPECT_EQ(t.direction, 1);
     }},
    {"interaction objects",
     [] {
         InteractableComponent i;
         LockComponent l;
         SwitchComponent s;
         EXPECT_EQ(i.promptText, "Press E to interact");
         EXPECT_TRUE(i.requiresLookAt);
         EXPECT_EQ(i.highlightColor, (Vector3{1.0f, 1.0f, 0.0f}));
         EXPECT_TRUE(l.isLocked);
         EXPECT_EQ(l.openPosition, (Vector3{0.0f, 3.0f, 0.0f}));
         EXPECT_EQ(l.lockedPrompt, "Requires key");
         EXPECT_EQ(s.promptText, "Press E");
         EXPECT_TRUE(s.showPrompt);
     }},
    {"trigger zone is a 2 x 2 x 2 box hearing all groups",
     [] {
         TriggerZoneComponent c;
         // This is a full size, unlike the half extents of the gravity zone and the portal. The
         // same numbers stored as half extents would describe a 4 x 4 x 4 box.
         EXPECT_EQ(c.boxSize, (Vector3{2.0f, 2.0f, 2.0f}));
         EXPECT_EQ(c.triggerMask, 0xFFFFFFFFu);
     }},
    {"level markers",
     [] {
         EXPECT_EQ(MovingPlatformComponent{}.mode, 1);
         EXPECT_TRUE(MovingPlatformComponent{}.isMoving);
         // A count of spawns never reaches -1, so this cannot be confused with a real limit, 0
         // included.
         EXPECT_EQ(SpawnPointComponent{}.maxSpawns, -1);
         EXPECT_EQ(WaypointComponent{}.radius, 0.5f);
         EXPECT_TRUE(PossessableComponent{}.disableOnUnpossess);
     }},
    {"AI controller",
     [] {
         AIControllerComponent c;
         EXPECT_EQ(c.state, AIState::AI_IDLE);
         EXPECT_EQ(c.detectionRange, 10.0f);
         // Larger than the detection range on purpose of the pair: a target at 12 is too far to be
         // newly detected but still inside this range, so small movements around 10 do not cross
         // both limits.
         EXPECT_EQ(c.loseTargetRange, 15.0f);
         EXPECT_EQ(c.fieldOfView, 120.0f);
         EXPECT_TRUE(c.patrolLoop);
         EXPECT_TRUE(c.useNavmesh);
         EXPECT_TRUE(c.patrolPoints.empty());
     }},
    {"state machine condition without a type is a trigger",
     [] { EXPECT_EQ(StateMachineCondition{}.type, StateMachineConditionType::Trigger); }},
    {"graphs start their id counters at 1",
     [] {
         VisualScriptComponent v;
         BehaviorTreeComponent b;
         EXPECT_TRUE(v.enabled);
         // The first id handed out is 1, which keeps 0 free to mean no node, pin or link. Each of
         // the three counters runs separately, so a node and a pin may share a number.
         EXPECT_EQ(v.graph.nextNodeId, 1u);
         EXPECT_EQ(v.graph.nextPinId, 1u);
         EXPECT_EQ(v.graph.nextLinkId, 1u);
         EXPECT_TRUE(b.enabled);
         EXPECT_EQ(b.graph.nextNodeId, 1u);
     }},
    {"visual-script variable holds bool false",
     [] {
         VisualScriptVariable v;
         // ASSERT and not EXPECT, because std::get throws if the variant holds another
         // alternative. The early return leaves this lambda alone, and the remaining cases still
         // run.
         ASSERT_EQ(v.value.index(), 0u);
         EXPECT_FALSE(std::get<bool>(v.value));
     }},
    {"script instance has no lifecycle methods yet",
     [] {
         ScriptInstance s;
         EXPECT_TRUE(s.enabled);
         EXPECT_EQ(s.object, nullptr);
         // An id of 0 might be a real one, so a method that was not found is stored as -1. The
         // loop catches a slot left at 0 by an incomplete initialiser.
         for (int32_t id : s.lifecycleIds) {
             EXPECT_EQ(id, -1);
         }
         EXPECT_EQ(ScriptProperty{}.type, 1);
     }},
    {"follow and look-at",
     [] {
         FollowTargetComponent f;
         LookAtTargetComponent l;
         EXPECT_EQ(f.followDistance, 3.0f);
         EXPECT_EQ(f.maxDistance, 20.0f);
         EXPECT_EQ(f.rotationSpeed, 360.0f);
         EXPECT_FALSE(l.constrainX);
         EXPECT_FALSE(l.constrainY);
         EXPECT_TRUE(l.constrainZ);
         // The limits stop 1 degree short of straight up and straight down, where the view
         // direction would line up with the vertical axis and no longer define a heading.
         EXPECT_EQ(l.minPitch, -89.0f);
         EXPECT_EQ(l.maxPitch, 89.0f);
     }},
    {"controllers share their first block",
     [] {
         // These calls are written by hand and not generated from the component list, so a new
         // controller kind has to be added here to be covered.
         ExpectSharedControllerDefaults<FirstPersonController>();
         ExpectSharedControllerDefaults<Platformer2DController>();
         ExpectSharedControllerDefaults<SurfaceAlignedController>();
         ExpectSharedControllerDefaults<ThirdPersonController>();
         ExpectSharedControllerDefaults<TopDown2DController>();
         ExpectSharedControllerDefaults<TopDown3DController>();
         ExpectSharedControllerDefaults<VehicleController>();
     }},
    {"controller specifics",
     [] {
         EXPECT_EQ(Platformer2DController{}.maxJumps, 2);
         EXPECT_EQ(VehicleController{}.forward, (Vector3{0.0f, 0.0f, -1.0f}));
         EXPECT_EQ(FirstPersonController{}.currentHeight, 1.8f);
         EXPECT_EQ(SurfaceAlignedController{}.surfaceUp, (Vector3{0.0f, 1.0f, 0.0f}));
         EXPECT_EQ(TopDown2DController{}.rotationSpeed, 720.0f);
     }},
    {"audio",
     [] {
         AudioSourceComponent a;
         EXPECT_EQ(a.volume, 1.0f);
         EXPECT_EQ(a.maxDistance, 500.0f);
         EXPECT_TRUE(a.is3D);
         EXPECT_EQ(a.priority, 128);
         EXPECT_TRUE(AudioListenerComponent{}.isActive);
         EXPECT_EQ(FootstepComponent{}.currentSurface, "default");
     }},
    {"rewind",
     [] {
         RecordRewindComponent r;
         SceneRewindComponent s;
         // The two rewind components use different keys, 82 here and 84 for the scene, so one key
         // press cannot match both by default.
         EXPECT_EQ(r.rewindKey, 82);
         // Seven is binary 111, so the three lowest channel bits are set.
         EXPECT_EQ(r.channels, 7u);
         EXPECT_EQ(r.recordInterval, 0.05f);
         EXPECT_EQ(s.rewindKey, 84);
         // Written as a division because the quotient has no exact float; a shortened decimal such
         // as 0.0667f would be another value and fail the exact comparison.
         EXPECT_EQ(s.recordInterval, 1.0f / 15.0f);
         EXPECT_EQ(s.keyframeInterval, 30u);
         EXPECT_TRUE(s.deltaCompression);
         EXPECT_TRUE(Gameplay::RewindFrame{}.visible);
     }},
    {"saves and quests",
     [] {
         EXPECT_EQ(SaveDataComponent{}.tier, SaveTier::RunState);
         EXPECT_EQ(SaveLoadMenuComponent{}.headerText, "Save / Load Game");
         EXPECT_EQ(SaveLoadMenuComponent{}.columnsPerRow, 4);
         EXPECT_TRUE(QuestFlowComponent{}.enabled);
         EXPECT_EQ(QuestFlowComponent{}.status, QuestStatus::Inactive);
     }},
    {"UI element takes its style from the theme",
     [] {
         GUI::UIElement e;
         EXPECT_TRUE(e.visible);
         EXPECT_TRUE(e.enabled);
         EXPECT_TRUE(e.focusable);
         EXPECT_EQ(e.anchorMin, (Vector2{0.5f, 0.5f}));
         // A colour channel cannot be negative, so a value below zero marks the colour as unset
         // and leaves it to the theme. Zero would not do, since it is valid for black. The check
         // accepts any negative number, while the alpha and font size below are pinned to -1.
         EXPECT_TRUE(e.bgColor.x < 0.0f);
         EXPECT_EQ(e.bgAlpha, -1.0f);
         EXPECT_EQ(e.fontSize, -1.0f);
         EXPECT_TRUE(e.progressFillColor.x < 0.0f);
         // Zero would select the first entry of the list, so no selection has to be -1.
         EXPECT_EQ(e.listSelectedIndex, -1);
         EXPECT_EQ(e.selectionAnchor, -1);
         EXPECT_EQ(e.textAlignH, 1);
         EXPECT_EQ(e.gridColumns, 2);
     }},
    {"UI canvas with the Dark theme",
     [] {
         GUI::UICanvasComponent c;
         EXPECT_EQ(c.canvasName, "Canvas");
         EXPECT_EQ(c.designWidth, 1920.0f);
         // Ids start at 1 as in the graphs above, so 0 is never the id of a first element.
         EXPECT_EQ(c.nextElementId, 1u);
         EXPECT_EQ(c.theme.name, "Dark");
         EXPECT_EQ(c.theme.fontSizeBody, 16.0f);
         EXPECT_EQ(c.theme.fontSizeHeading, 24.0f);
         EXPECT_EQ(c.theme.fontSizeSmall, 12.0f);
         EXPECT_EQ(c.theme.bgAlpha, 0.92f);
     }},
    {"dialogue",
     [] {
         DialogueComponent d;
         DialogueBoxComponent b;
         EXPECT_EQ(d.charDelay, 0.05f);
         EXPECT_TRUE(d.playTypeSound);
         EXPECT_EQ(d.dialogueTree.nextId, 1u);
         // The root is 0 while the first id to be given out is 1, so a new tree names no root
         // until one is set.
         EXPECT_EQ(d.dialogueTree.rootNodeId, 0u);
         EXPECT_EQ(b.continueText, ">>>");
         EXPECT_EQ(b.boxHeight, 200.0f);
         EXPECT_TRUE(b.showPortrait);
         EXPECT_EQ(GUI::DialogueNode{}.speakerColor, (Vector3{1.0f, 1.0f, 1.0f}));
     }},
    {"HUD widget",
     [] {
         HUDWidgetComponent h;
         EXPECT_TRUE(h.visible);
         EXPECT_EQ(h.anchorX, 0.05f);
         EXPECT_EQ(h.width, 0.2f);
         EXPECT_EQ(h.maxValue, 1.0f);
         EXPECT_EQ(h.worldOffset, (Vector3{0.0f, 2.0f, 0.0f}));
     }},
    {"post-process settings",
     [] {
         PostProcessSettings p;
         EXPECT_EQ(p.toneMappingMode, 3u);
         // Switches here are compared as numbers, so 1u rejects other non-zero values that
         // EXPECT_TRUE would let pass.
         EXPECT_EQ(p.bloomEnabled, 1u);
         EXPECT_EQ(p.bloomRadius, 0.005f);
         EXPECT_EQ(p.fxaaEnabled, 1u);
         EXPECT_EQ(p.usePointFiltering, 1u);
         EXPECT_EQ(p.vignetteEnabled, 0u);
         EXPECT_EQ(p.colorBitDepth, 8u);
         EXPECT_EQ(p.internalWidth, 320u);
         EXPECT_EQ(p.lutSize, 32u);
         EXPECT_EQ(p.paletteColors, 16u);
         EXPECT_EQ(p.godRaysSamples, 64u);
         EXPECT_EQ(p.ssaoSamples, 16u);
         EXPECT_EQ(p.contactShadowsSteps, 16u);
         EXPECT_EQ(p.fogShaftsSamples, 16u);
         EXPECT_EQ(p.screenWidth, 1920u);
         // These are the values of the last row of an identity matrix. All zeros would make the
         // matrix singular, and a divide by the resulting w would fail.
         EXPECT_EQ(p.invViewProj3, (Vector4{0.0f, 0.0f, 0.0f, 1.0f}));
         EXPECT_EQ(p.upscalerQuality, 2u);
     }},
    {"post-process volume overrides everything",
     [] {
         PostProcessVolumeComponent v;
         EXPECT_TRUE(v.isActive);
         EXPECT_FALSE(v.isGlobal);
         EXPECT_EQ(v.blendRadius, 2.0f);
         EXPECT_EQ(v.weight, 1.0f);
         // All 32 bits set, so a new volume overrides each setting that has a bit; clearing bits
         // narrows it down.
         EXPECT_EQ(v.overrideMask, 0xFFFFFFFFu);
         // Repeats a default from the settings case to show that the volume keeps the nested
         // defaults and does not put its own in their place.
         EXPECT_EQ(v.settings.toneMappingMode, 3u);
     }},
    {"art style",
     [] {
         ArtStyleComponent a;
         EXPECT_EQ(a.style, 0);
         EXPECT_EQ(a.retro_snapResolution, 160);
         EXPECT_EQ(a.cel_lightRampMode, 4);
         EXPECT_TRUE(a.npr_celOutline);
         EXPECT_EQ(a.pixel_paletteColors, 16u);
         EXPECT_TRUE(a.analog_filmGrain);
     }},
    {"camera behaviours",
     [] {
         Camera2DBoundsComponent b;
         EXPECT_EQ(b.currentZoom, 1.0f);
         EXPECT_EQ(b.maxZoom, 3.0f);
         EXPECT_EQ(b.shakeFrequency, 15.0f);
         EXPECT_EQ(CinematicWaypoint{}.easing, 3);
         EXPECT_EQ(CinematicWaypoint{}.fov, 60.0f);
         EXPECT_TRUE(CinematicCameraComponent{}.hideHUD);
         EXPECT_EQ(CameraTriggerComponent{}.blendTime, 0.5f);
     }},
    {"skeleton, bones and IK",
     [] {
         Animation::Bone b;
         // A bone without a parent is a root. Index 0 is a real bone, so it cannot serve as the
         // mark for none.
         EXPECT_EQ(b.parentIndex, -1);
         // Scale has to start at 1, because a zero scale would collapse the bone and leave its
         // bind matrix without an inverse.
         EXPECT_EQ(b.bindScale, (Vector3{1.0f, 1.0f, 1.0f}));
         EXPECT_EQ(b.inverseBindMatrix, Matrix4{});
         EXPECT_EQ(TwoBoneIKComponent{}.poleVector, (Vector3{0.0f, 0.0f, 1.0f}));
         EXPECT_EQ(LookAtIKComponent{}.lookWeight, 1.0f);
         EXPECT_EQ(InteractionIKComponent{}.interactionRadius, 1.5f);
     }},
    {"animation recorder",
     [] {
         AnimationRecorderComponent c;
         EXPECT_EQ(c.recordedAnimName, "Recorded");
         EXPECT_EQ(c.recordInterval, 1.0f / 30.0f);
     }},
    {"animator plays nothing with its blend tree off",
     [] {
         AnimatorComponent a;
         EXPECT_FALSE(a.blendTree.enabled);
         // The speed is 1 even though nothing plays; with 0 a clip would stand still once it was
         // started.
         EXPECT_EQ(a.player.speed, 1.0f);
         EXPECT_EQ(a.player.crossfadeWeight, 1.0f);
         EXPECT_TRUE(a.player.pingPongForward);
         EXPECT_FALSE(a.player.isPlaying);
         // No player is linked yet, so code that goes through this pointer has to set it first.
         EXPECT_EQ(a.stateMachine.player, nullptr);
     }},
    {"animator records",
     [] {
         Animation::AnimatorTransition t;
         Animation::AnimationClip c;
         EXPECT_EQ(t.blendTime, 0.2f);
         // The exit time below is filled in although it is not used while this flag is off.
         // Turning the flag on alone gives an exit at 1.0, not at 0.
         EXPECT_FALSE(t.hasExitTime);
         EXPECT_EQ(t.exitTime, 1.0f);
         EXPECT_EQ(c.ticksPerSecond, 30.0f);
         EXPECT_EQ(c.playMode, Animation::AnimationPlayMode::Loop);
         EXPECT_EQ(Animation::AnimationState{}.speed, 1.0f);
     }},
};

// Runs the table in order within one test, so one run reports the failures of several cases
// together. A failed assertion inside a check does not end the loop.
TEST(ComponentDefaultsTest, NonObviousDefaultsHold)
{
    for (const DefaultCase& c : kDefaultCases) {
        // The trace lasts for one pass of the loop, so a failure carries the name of its own case
        // and not of earlier ones.
        SCOPED_TRACE(c.what);
        c.check();
    }
}

} // namespace
} // namespace Orvek::ECS
