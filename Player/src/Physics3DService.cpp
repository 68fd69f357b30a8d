/*
 * Holds the optional 3D back-end, which reaches the World only through SetWorld: set on creation,
 * set again after a load and cleared before the World is destroyed. Without a back-end the
 * forwarded calls do nothing.
 */
#include "Physics3DService.h"

#include <cstdint>

#include "Build/BuildManifest.h"
#include "ContentService.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics/PhysicsBackendFactory.h"
#include "Scripting/ScriptBindingsPhysics.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

Physics3DService::Physics3DService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_WorldService(services.Get<WorldService>())
{
}

Physics3DService::~Physics3DService() = default;

void Physics3DService::CreateBackend()
{
    const Orvek::Build::BuildManifest& manifest = m_ContentService.Manifest();
    const auto backend = static_cast<uint8_t>(manifest.EffectivePhysicsBackend());
    const auto mode = static_cast<uint8_t>(manifest.EffectiveProjectMode());
    // The new back-end is built before the old one goes, so a restart never tears Jolt's set-up down and up again.
    std::unique_ptr<Orvek::Physics::IPhysicsBackend> next = Orvek::Physics::CreatePhysicsBackend(backend, mode);
    // The old back-end dies here, so the restart must afterwards rebind the controllers and the
    // script services, which would otherwise keep its address.
    m_Backend = std::move(next);
    if (m_Backend) {
        m_Backend->SetWorld(m_WorldService.World());
    }
}

void Physics3DService::Step(float dt)
{
    if (m_Backend) {
        m_Backend->Step(dt);
    }
}

void Physics3DService::OnWorldReplaced()
{
    if (m_Backend) {
        m_Backend->SetWorld(m_WorldService.World());
    }
}

void Physics3DService::ForgetWorld()
{
    if (m_Backend) {
        // Only the World is dropped; the object lives on, so pointers to it stay valid until
        // Destroy.
        m_Backend->SetWorld(nullptr);
    }
}

void Physics3DService::Destroy() { m_Backend.reset(); }

void Physics3DService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    // A borrowed pointer, null without a back-end; it must be written again after each
    // CreateBackend.
    services.physics = m_Backend.get();
}
