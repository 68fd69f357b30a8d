#pragma once

// The 3D physics back-end over Jolt Physics. Jolt types stay behind forward declarations.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Physics/BodyLayerMap.h"
#include "Physics/ContactPairHistory.h"
#include "Physics/DenseEntityMap.h"
#include "Physics/GatherMemo.h"
#include "Physics/GroundProbe.h"
#include "Physics/IPhysicsBackend.h"

namespace JPH {
class PhysicsSystem;
class TempAllocator;
class JobSystemThreadPool;
class CharacterVirtual;
class Constraint;
} // namespace JPH

namespace Orvek::Physics {

class JoltContactListener;
struct QueuedContact;
class JoltRuntimeHandle;

/// Order in which the joint kinds are synchronised; an entity with two kinds gets the first.
enum class JointKind : uint8_t { Distance = 0, Hinge = 1, BallSocket = 2, Spring = 3, Fixed = 4, Slider = 5 };

class JoltBackend final : public IPhysicsBackend {
public:
    static constexpr uint32_t kMaxBodies = 8192;
    static constexpr uint32_t kMaxBodyPairs = 8192;
    static constexpr uint32_t kMaxContactConstraints = 4096;
    static constexpr uint32_t kTempAllocatorBytes = 16u * 1024u * 1024u;
    static constexpr uint32_t kNoBody = 0xFFFFFFFFu;

    /// Starts Jolt (the process-wide set-up is shared with any other live back-end).
    JoltBackend();
    ~JoltBackend() override;
    JoltBackend(const JoltBackend&) = delete;
    JoltBackend& operator=(const JoltBackend&) = delete;

    void SetWorld(ECS::World* world) override;
    void Step(float dt) override;
    void SetExternalEntityList(const std::vector<Entity>& entities) override;
    void SetGravity(const Math::Vector3& gravity) override;
    Math::Vector3 GetGravity() const override;
    bool TestAABBOverlap(const AABB& a, const AABB& b, OverlapContact& out) const override;
    bool TestSphereOverlap(const Math::Vector3& centreA, float radiusA, const Math::Vector3& centreB, float radiusB,
                           OverlapContact& out) const override;
    RaycastHit Raycast(const Ray& ray, float maxDistance, uint32_t layerMask) override;
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask) override;
    bool RaycastIgnoring(const Math::Vector3& origin, float maxDistance, RaycastHit& out, uint32_t layerMask,
                         Entity ignored) override;
    Math::Vector3 MoveBox(const Math::Vector3& position, const Math::Vector3& velocity, const AABB& box, float dt,
                          uint32_t layerMask) override;
    void CreateCharacterController(Entity entity, float radius, float height, const Math::Vector3& position) override;
    void RemoveCharacterController(Entity entity) override;
    void RemoveAllCharacterControllers() override;
    CharacterMoveResult MoveCharacter(Entity entity, const Math::Vector3& desiredVelocity, float dt) override;
    bool HasCharacterController(Entity entity) const override;
    std::vector<Entity> OverlapSphere(const Math::Vector3& centre, float radius, uint32_t layerMask) override;
    std::vector<Entity> OverlapBox(const Math::Vector3& centre, const Math::Vector3& halfExtents,
                                   uint32_t layerMask) override;
    const std::vector<Contact3D>& GetContacts() const override;
    void ClearContacts() override;
    int ReservedSlot21() override;
    bool GetBodyVelocity(Entity entity, Math::Vector3& linear, Math::Vector3& angular) override;
    void SetBodyState(Entity entity, const Math::Vector3& position, const Math::Quaternion& rotation,
                      const Math::Vector3& linearVelocity, const Math::Vector3& angularVelocity) override;
    const char* GetName() const override;

    /// Worker threads for a machine reporting hardwareThreads: one less, and at least 1.
    static uint32_t WorkerThreadCount(uint32_t hardwareThreads);
    bool IsInitialized() const { return m_Initialized; }
    /// Bodies currently kept (one per simulated entity).
    size_t GetBodyCount() const { return m_EntityToBody.Size(); }
    /// Constraints currently kept, cone limits not counted.
    size_t GetJointCount() const { return m_Joints.size(); }
    bool HasBody(Entity entity) const { return m_EntityToBody.Contains(entity); }
    /// The physics system, for tools and benchmarks that drive Jolt directly; null once shut down.
    JPH::PhysicsSystem* GetPhysicsSystem() const { return m_PhysicsSystem.get(); }

private:
    /// A constraint and the two bodies it joins, so a destroyed body takes its constraints along.
    struct JointRecord {
        JPH::Constraint* constraint = nullptr; ///< holds one reference
        uint32_t bodyA = 0;
        uint32_t bodyB = 0;
    };

    /// What the synchronisation last saw of one body, so a step where nothing changed asks Jolt next to
    /// nothing.
    struct SyncedBody {
        uint32_t bodyId = 0;     ///< full Jolt body id
        uint8_t motion = 0;      ///< the body's motion type, as created
        uint32_t gathered = 0;   ///< number of the last gather that saw the entity
        BodyLayerInfo layers;    ///< as last stored in m_BodyLayers
        bool poseDriven = false; ///< drivenPosition/drivenRotation hold the last pose handed to a static body
        Math::Vector3 drivenPosition;
        Math::Quaternion drivenRotation;
        bool wasActive = true; ///< awake at the last write-back
        GroundProbe probe;
    };

    void InitializeJolt();
    void Shutdown();
    /// Every body, constraint, character and contact pair goes; Jolt itself keeps running.
    void ReleaseBodies();

    // Bodies and step.
    void SyncEntities();
    /// Finds the bodies of every entity of the lists (of the external list instead, when external), makes
    /// the missing ones and removes the bodies of entities no longer gathered.
    void GatherAll(const GatherMemo::Lists& lists, bool external);
    void CreateBodyForEntity(Entity entity);
    void DestroyBody(Entity entity);
    void ApplyGravityZones();
    /// Writes the dynamic bodies back into their components, ground probes included, and dispatches the
    /// step's contacts alongside.
    void WriteBackTransforms();
    /// The entity's full body id, or kNoBody.
    uint32_t BodyOf(Entity entity) const;
    /// The entity owning the body of this index, or kNullEntity.
    Entity EntityOfBody(uint32_t index) const { return OwnerOf(index).entity; }
    /// The entity of this body index and the full id of its body, or kNullEntity and kNoBody.
    struct BodyOwner {
        Entity entity = ECS::kNullEntity;
        uint32_t bodyId = kNoBody;
    };
    BodyOwner OwnerOf(uint32_t index) const { return index < m_BodyOwners.size() ? m_BodyOwners[index] : BodyOwner{}; }

    // Joints.
    void SyncJoints();
    void CreateJoint(Entity entity, JointKind kind);
    void DestroyJoint(Entity entity);
    /// Removes every constraint that joins the body (the body is about to go).
    void DestroyJointsOfBody(uint32_t bodyId);
    void MeasureSpringTension();
    void BreakOverloadedJoints();
    void ReleaseJoint(JointRecord& record);

    // Contacts.
    void DispatchContacts();
    bool IsTriggerEntity(Entity entity) const;
    bool IsBodyAsleep(Entity entity) const;

    bool PassesLayerMask(Entity entity, uint32_t layerMask) const;

    std::vector<Entity> m_ExternalEntities;
    bool m_UseExternalEntities = false;
    ECS::World* m_World = nullptr;
    bool m_Initialized = false;
    Math::Vector3 m_Gravity{0.0f, -9.81f, 0.0f};
    float m_CurrentStep = 1.0f / 60.0f;

    std::unique_ptr<JoltRuntimeHandle> m_Runtime;
    std::unique_ptr<JPH::TempAllocator> m_TempAllocator;
    std::unique_ptr<JPH::JobSystemThreadPool> m_JobSystem;
    std::unique_ptr<JPH::PhysicsSystem> m_PhysicsSystem;
    std::unique_ptr<JoltContactListener> m_ContactListener;
    uint32_t m_WorkerThreads = 1;

    DenseEntityMap<SyncedBody> m_EntityToBody;
    /// By body index. The full id beside the entity lets a contact report be checked against the body the
    /// entity has now without a look-up by entity.
    std::vector<BodyOwner> m_BodyOwners;
    BodyLayerMap m_BodyLayers;
    /// Forgotten whenever bodies change other than by the gather itself.
    GatherMemo m_GatherMemo;
    std::unordered_map<Entity, JointRecord> m_Joints;
    std::unordered_map<Entity, JointRecord> m_ConeConstraints;
    std::unordered_map<Entity, JPH::CharacterVirtual*> m_Characters; ///< each holds one reference

    ContactPairHistory m_Pairs;
    std::vector<Contact3D> m_Contacts;
    /// The listener's reports of the step being dispatched; kept for its room.
    std::vector<QueuedContact> m_Reports;

    // Scratch of one step.
    uint32_t m_GatherNumber = 0;
    /// Gathered entities without a body yet, in gather order.
    DenseEntityMap<bool> m_Fresh;
    /// Bodies one write-back job takes: small enough that a worker the system pauses holds up little.
    static constexpr size_t kBodiesPerJob = 64;
    /// A body was made, removed or moved by hand since the last write-back, so resting bodies probe again.
    bool m_BodiesMoved = true;
    std::unordered_set<Entity> m_SeenJoints;
    /// Joints whose constraint broke; they stay broken until their component goes.
    std::unordered_set<Entity> m_BrokenJoints;
    std::vector<Entity> m_ToDestroy;
    size_t m_LastGatheredCount = 0;
};

} // namespace Orvek::Physics
