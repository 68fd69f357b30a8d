// Capsule characters moved by collide-and-slide, one per entity that asks for one.

#include <algorithm>

#include <Jolt/Jolt.h>

#include <Jolt/Core/TempAllocator.h>
#include <Jolt/Physics/Character/CharacterVirtual.h>
#include <Jolt/Physics/Collision/Shape/CapsuleShape.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "Logging/Logger.h"
#include "Physics/JoltBackend.h"
#include "Physics/JoltConversions.h"
#include "Physics/JoltLayers.h"

namespace Orvek::Physics {

namespace {

JPH::CharacterVirtualSettings CharacterSettings(float radius, float height)
{
    JPH::CharacterVirtualSettings settings;
    settings.mShape = new JPH::CapsuleShape(std::max(0.01f, height - radius), radius);
    settings.mUp = JPH::Vec3::sAxisY();
    // The plane lies so far away that a contact anywhere on the capsule can count as support.
    settings.mSupportingVolume = JPH::Plane(JPH::Vec3::sAxisY(), -1.0e10f);
    // In radians, about 50 degrees; steeper ground is reported as OnSteepGround, which
    // GroundStateCode turns into 1.
    settings.mMaxSlopeAngle = 0.8726646f;
    settings.mMass = 70.0f;
    settings.mMaxStrength = 100.0f;
    settings.mShapeOffset = JPH::Vec3::sZero();
    settings.mBackFaceMode = JPH::EBackFaceMode::CollideWithBackFaces;
    settings.mPredictiveContactDistance = 0.1f;
    settings.mMaxCollisionIterations = 5;
    settings.mMaxConstraintIterations = 15;
    settings.mMinTimeRemaining = 1.0e-4f;
    settings.mCollisionTolerance = 1.0e-3f;
    settings.mCharacterPadding = 0.02f;
    settings.mMaxNumHits = 256;
    settings.mHitReductionCosMaxAngle = 0.999f;
    settings.mPenetrationRecoverySpeed = 1.0f;
    settings.mInnerBodyShape = nullptr;
    return settings;
}

// NotSupported and InAir both come out as 2, so callers can't tell them apart.
int32_t GroundStateCode(JPH::CharacterBase::EGroundState state)
{
    switch (state) {
    case JPH::CharacterBase::EGroundState::OnGround: return 0;
    case JPH::CharacterBase::EGroundState::OnSteepGround: return 1;
    default: return 2;
    }
}

} // namespace

void JoltBackend::CreateCharacterController(Entity entity, float radius, float height, const Math::Vector3& position)
{
    if (!m_Initialized) {
        return;
    }
    // Drops the reference to an earlier character first; overwriting the map entry alone would
    // leak it.
    RemoveCharacterController(entity);
    const JPH::CharacterVirtualSettings settings = CharacterSettings(radius, height);
    auto* character = new JPH::CharacterVirtual(&settings, JPH::RVec3(ToJolt(position)), JPH::Quat::sIdentity(), 0,
                                                m_PhysicsSystem.get());
    // The map holds a raw pointer, so this reference is what keeps the character alive until one
    // of the remove methods releases it.
    character->AddRef();
    m_Characters[entity] = character;
    ORVEK_LOG_INFO(PHYS, "Created CharacterVirtual for entity %llu (r=%.2f h=%.2f)",
                   static_cast<unsigned long long>(entity), static_cast<double>(radius), static_cast<double>(height));
}

void JoltBackend::RemoveCharacterController(Entity entity)
{
    const auto it = m_Characters.find(entity);
    if (it != m_Characters.end()) {
        it->second->Release();
        m_Characters.erase(it);
    }
}

void JoltBackend::RemoveAllCharacterControllers()
{
    for (auto& [entity, character] : m_Characters) {
        character->Release();
    }
    m_Characters.clear();
}

bool JoltBackend::HasCharacterController(Entity entity) const { return m_Characters.count(entity) != 0; }

// Returns a default result when the entity has no character. The velocity is replaced on each
// call, so the caller must carry falling speed over from step to step itself.
CharacterMoveResult JoltBackend::MoveCharacter(Entity entity, const Math::Vector3& desiredVelocity, float dt)
{
    CharacterMoveResult result;
    const auto it = m_Characters.find(entity);
    if (it == m_Characters.end() || !m_Initialized) {
        return result;
    }
    JPH::CharacterVirtual& character = *it->second;
    character.SetLinearVelocity(ToJolt(desiredVelocity));
    const uint32_t ownBody = BodyOf(entity);
    const OrvekBodyFilter filter(&m_BodyLayers, kAllLayers, ownBody == kNoBody ? OrvekBodyFilter::kNoBody : ownBody);
    JPH::CharacterVirtual::ExtendedUpdateSettings update;
    // Keeps a walking character on the floor over drops of up to 0.5, while the step up below lets
    // it climb ledges of up to 0.4.
    update.mStickToFloorStepDown = JPH::Vec3(0.0f, -0.5f, 0.0f);
    update.mWalkStairsStepUp = JPH::Vec3(0.0f, 0.4f, 0.0f);
    update.mWalkStairsMinStepForward = 0.02f;
    update.mWalkStairsStepForwardTest = 0.15f;
    update.mWalkStairsCosAngleForwardContact = JPH::Cos(JPH::DegreesToRadians(75.0f));
    update.mWalkStairsStepDownExtra = JPH::Vec3::sZero();
    // Jolt uses this gravity to press on bodies the character stands on; it does not add it to the
    // character's velocity.
    character.ExtendedUpdate(dt, JPH::Vec3(0.0f, -20.0f, 0.0f), update, {}, {}, filter, {}, *m_TempAllocator);
    result.position = FromJolt(JPH::Vec3(character.GetPosition()));
    result.groundNormal = FromJolt(character.GetGroundNormal());
    result.groundVelocity = FromJolt(character.GetGroundVelocity());
    result.groundState = GroundStateCode(character.GetGroundState());
    return result;
}

} // namespace Orvek::Physics
