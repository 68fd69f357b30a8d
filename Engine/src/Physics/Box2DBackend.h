#pragma once

// The 2D physics back-end over Box2D 2.4. Library types stay behind forward declarations.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Physics/ContactPair.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Physics/PhysicsTypes.h"

class b2Body;
class b2Joint;
class b2World;

namespace Orvek::Renderer {
class RenderCamera;
}

namespace Orvek::Physics {

class Box2DEventRecorder;
class Box2DJointListener;
class ShapeSlotTable;
struct FrameEvents;
struct ShapePair;
struct SlotId;

class Box2DBackend final : public IPhysicsBackend2D {
public:
    static constexpr uint32_t kDefaultSubSteps = 4;
    static constexpr int kVelocityIterations = 8;
    static constexpr int kPositionIterations = 3;

    Box2DBackend();
    ~Box2DBackend() override;
    Box2DBackend(const Box2DBackend&) = delete;
    Box2DBackend& operator=(const Box2DBackend&) = delete;

    void Initialize(ECS::World* world) override;
    void Step(float dt) override;
    void Shutdown() override;
    void SyncBodies() override;
    void SetGravity(const Math::Vector2& gravity) override;
    Math::Vector2 GetGravity() const override;
    void SetIterations(uint32_t iterations) override;
    void ReservedSlot8() override;
    bool Raycast(const Math::Vector2& origin, const Math::Vector2& direction, float maxDistance, RaycastHit2D& hit,
                 uint32_t mask) override;
    std::vector<RaycastHit2D> RaycastAll(const Math::Vector2& origin, const Math::Vector2& direction, float maxDistance,
                                         uint32_t mask) override;
    bool OverlapCircle(const Math::Vector2& centre, float radius, std::vector<ECS::Entity>& results,
                       uint32_t mask) override;
    bool OverlapBox(const Math::Vector2& centre, const Math::Vector2& halfExtents, std::vector<ECS::Entity>& results,
                    uint32_t mask) override;
    void SetCollisionEnterCallback(Contact2DCallback callback) override;
    void SetCollisionExitCallback(Contact2DCallback callback) override;
    void SetTriggerEnterCallback(Contact2DCallback callback) override;
    void SetTriggerExitCallback(Contact2DCallback callback) override;
    void SetBulletMode(bool on) override;
    bool GetBodyVelocity(ECS::Entity entity, Math::Vector3& velocity) override;
    void SetBodyState(ECS::Entity entity, const Math::Vector3& position, const Math::Vector3& linearVelocity) override;
    const char* GetName() const override;

    /// The world ray under a screen point (pixels, y not flipped) of a window of width x height; a null camera
    /// or an empty window gives origin 0 and direction (0, 0, -1).
    static Ray ScreenToWorldRay(Renderer::RenderCamera* camera, float screenX, float screenY, float width,
                                float height);

    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetSubSteps() const { return m_SubSteps; }
    size_t GetBodyCount() const { return m_EntityToBody.size(); }
    bool HasBody(ECS::Entity entity) const { return m_EntityToBody.count(entity) != 0; }
    /// True while the entity's joint exists in the library (not when the library took it with a body).
    bool HasLiveJoint(ECS::Entity entity) const;
    /// The library's world, for tools and benchmarks that drive it directly; null when uninitialised.
    b2World* GetWorldForTools() const { return m_B2World.get(); }
    /// Puts the library's default listener and filter in place of the back-end's (for a benchmark's baseline),
    /// or the back-end's again.
    void DetachEventsForTools(bool detached);

private:
    struct BodyRecord {
        b2Body* body = nullptr;
        std::vector<uint32_t> slots; ///< indices into the slot table
    };

    // Bodies, shapes and the pose synchronisation.
    void SyncEntities();
    void CreateBodyForEntity(ECS::Entity entity);
    void DestroyBody(ECS::Entity entity);
    void ApplyGravityZones();
    void WriteBackTransforms();
    b2Body* BodyOf(ECS::Entity entity) const;

    // Joints.
    void SyncJoints();
    void CreateJoint(ECS::Entity entity);
    void DestroyJoint(ECS::Entity entity);

    // Stepping and events.
    void StepWorld(float dt, uint32_t subSteps);
    void DispatchContacts();
    ECS::Entity EntityOf(const SlotId& slot) const;
    void ReleaseWorld();

    ECS::World* m_World = nullptr;
    bool m_Initialized = false;
    Math::Vector2 m_Gravity{0.0f, -9.81f};
    uint32_t m_SubSteps = kDefaultSubSteps;
    bool m_BulletMode = false;
    float m_LastStepLength = 1.0f / 60.0f;

    std::unique_ptr<ShapeSlotTable> m_Slots;
    std::unique_ptr<Box2DEventRecorder> m_Events;
    std::unique_ptr<Box2DJointListener> m_JointListener;
    std::unique_ptr<FrameEvents> m_FrameEvents;
    std::unique_ptr<b2World> m_B2World;

    std::unordered_map<ECS::Entity, BodyRecord> m_EntityToBody;
    /// Null once the library destroyed the joint with one of its bodies; the entry stays so it is not remade.
    std::unordered_map<ECS::Entity, b2Joint*> m_EntityToJoint;
    std::unordered_set<ContactPair, ContactPairHash> m_ActiveCollisionPairs;
    std::unordered_set<ContactPair, ContactPairHash> m_ActiveTriggerPairs;

    Contact2DCallback m_OnCollisionEnter;
    Contact2DCallback m_OnCollisionExit;
    Contact2DCallback m_OnTriggerEnter;
    Contact2DCallback m_OnTriggerExit;

    // Scratch reused from step to step.
    std::unordered_set<ECS::Entity> m_Seen;
    std::vector<ECS::Entity> m_Stale;
    std::unordered_set<ContactPair, ContactPairHash> m_NextPairs;
    /// Entities already warned about for values the library would refuse; retried each step, warned once.
    std::unordered_set<ECS::Entity> m_WarnedBadBody;
    std::unordered_set<ECS::Entity> m_WarnedJoint;
};

} // namespace Orvek::Physics
