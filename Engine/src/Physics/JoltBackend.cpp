/*
 * Builds the Jolt world, takes it apart again and swaps the ECS World it simulates. The
 * constructor sets up the runtime, allocator, job system, physics system and contact listener in
 * order of dependence, and the destructor undoes them in reverse. In between, SetWorld empties the
 * simulation while Jolt keeps running. Bodies are recorded by entity and by body index in several
 * containers, which have to be emptied together with the bodies; ReleaseBodies does that for both
 * SetWorld and Shutdown.
 */
#include "Physics/JoltBackend.h"

#include <thread>

#include <Jolt/Jolt.h>

#include <Jolt/Core/JobSystemThreadPool.h>
#include <Jolt/Core/TempAllocator.h>
#include <Jolt/Physics/Body/BodyInterface.h>
#include <Jolt/Physics/Character/CharacterVirtual.h>
#include <Jolt/Physics/Constraints/Constraint.h>
#include <Jolt/Physics/PhysicsSettings.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "Logging/Logger.h"
#include "Physics/JoltContactListener.h"
#include "Physics/JoltConversions.h"
#include "Physics/JoltLayers.h"
#include "Physics/JoltRuntime.h"

namespace Orvek::Physics {

namespace {

// The write-back alone can create 8192 / 64 = 128 jobs in one step, so this must stay well above
// that.
constexpr JPH::uint kMaxJobs = 2048;
constexpr JPH::uint kMaxBarriers = 8;

// Stateless, so every back-end shares one of each.
const BPLayerInterfaceImpl sBroadPhaseLayers;
const ObjectVsBPLayerFilterImpl sObjectVsBroadPhase;
const OrvekObjectLayerPairFilter sObjectLayerPairs;

} // namespace

JoltBackend::JoltBackend() { InitializeJolt(); }

JoltBackend::~JoltBackend()
{
    Shutdown();
    m_EntityToBody.Clear();
    m_BodyOwners.clear();
    m_BodyLayers.Clear();
    m_Pairs.Clear();
    m_Contacts.clear();
}

uint32_t JoltBackend::WorkerThreadCount(uint32_t hardwareThreads)
{
    // hardware_concurrency may report 0 for unknown, and 0 - 1 would wrap around, so 0 and 1 both
    // give 1; 8 gives 7.
    return hardwareThreads < 2 ? 1u : hardwareThreads - 1u;
}

void JoltBackend::InitializeJolt()
{
    // Comes first because the objects below allocate through Jolt's process-wide set-up.
    m_Runtime = std::make_unique<JoltRuntimeHandle>();
    m_TempAllocator = std::make_unique<JPH::TempAllocatorImpl>(kTempAllocatorBytes);
    m_WorkerThreads = WorkerThreadCount(std::thread::hardware_concurrency());
    m_JobSystem = std::make_unique<JPH::JobSystemThreadPool>(kMaxJobs, kMaxBarriers, static_cast<int>(m_WorkerThreads));
    m_PhysicsSystem = std::make_unique<JPH::PhysicsSystem>();
    // The 0 lets Jolt choose its number of body mutexes. The layer filters are kept by reference,
    // so they must outlive the system.
    m_PhysicsSystem->Init(kMaxBodies, 0, kMaxBodyPairs, kMaxContactConstraints, sBroadPhaseLayers, sObjectVsBroadPhase,
                          sObjectLayerPairs);
    m_ContactListener = std::make_unique<JoltContactListener>(&m_BodyLayers);
    m_PhysicsSystem->SetContactListener(m_ContactListener.get());
    m_PhysicsSystem->SetGravity(ToJolt(m_Gravity));
    m_Initialized = true;
    ORVEK_LOG_INFO(PHYS, "Jolt Physics initialized (threads: %u, max bodies: %u)", m_WorkerThreads, kMaxBodies);
}

void JoltBackend::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    ReleaseBodies();
    // The system holds a plain pointer to the listener, so it is detached before the listener is
    // freed.
    m_PhysicsSystem->SetContactListener(nullptr);
    m_ContactListener.reset();
    m_PhysicsSystem.reset();
    m_JobSystem.reset();
    m_TempAllocator.reset();
    m_Runtime.reset();
    m_Initialized = false;
}

void JoltBackend::ReleaseBodies()
{
    if (!m_Initialized) {
        return;
    }
    // Constraints hold pointers to their bodies, so they go before the bodies do.
    for (auto& [entity, record] : m_ConeConstraints) {
        ReleaseJoint(record);
    }
    for (auto& [entity, record] : m_Joints) {
        ReleaseJoint(record);
    }
    m_ConeConstraints.clear();
    m_Joints.clear();
    JPH::BodyInterface& bodies = m_PhysicsSystem->GetBodyInterface();
    for (const auto& [entity, body] : m_EntityToBody) {
        const JPH::BodyID bodyId(body.bodyId);
        // Jolt wants a body taken out of the simulation before it is destroyed.
        bodies.RemoveBody(bodyId);
        bodies.DestroyBody(bodyId);
    }
    m_EntityToBody.Clear();
    // Otherwise unchanged entity lists would match the memo and the next step would make no
    // bodies.
    m_GatherMemo.Forget();
    m_BodyOwners.clear();
    m_BodyLayers.Clear();
    RemoveAllCharacterControllers();
    m_BrokenJoints.clear();
    m_Pairs.Clear();
    m_Contacts.clear();
}

void JoltBackend::SetWorld(ECS::World* world)
{
    // Bodies belong to the World they were built from: a new or cleared World reuses entity ids, and an old
    // body must not drive the new entity of the same id.
    ReleaseBodies();
    m_World = world;
}

void JoltBackend::SetExternalEntityList(const std::vector<Entity>& entities)
{
    m_ExternalEntities = entities;
    // An empty list makes SyncEntities gather from the collider pools again, although the flag
    // stays set.
    m_UseExternalEntities = true;
}

void JoltBackend::SetGravity(const Math::Vector3& gravity)
{
    m_Gravity = gravity;
    if (m_PhysicsSystem) {
        m_PhysicsSystem->SetGravity(ToJolt(gravity));
    }
}

Math::Vector3 JoltBackend::GetGravity() const { return m_Gravity; }

const std::vector<Contact3D>& JoltBackend::GetContacts() const { return m_Contacts; }

void JoltBackend::ClearContacts() { m_Contacts.clear(); }

int JoltBackend::ReservedSlot21() { return 0; }

const char* JoltBackend::GetName() const { return "Jolt Physics"; }

uint32_t JoltBackend::BodyOf(Entity entity) const
{
    const SyncedBody* body = m_EntityToBody.Find(entity);
    return body != nullptr ? body->bodyId : kNoBody;
}

} // namespace Orvek::Physics
