/*
 * Holds the optional 2D back-end and forwards the player's steps to it; with none chosen, each
 * forwarded call does nothing. CreateBackend reads the manifest and the World, so it runs after
 * the content is open and the World is made. ShutdownBackend ends the back-end's work but keeps
 * the object, which Destroy then frees.
 */
#include "Physics2DService.h"

#include <cstdint>

#include "Build/BuildManifest.h"
#include "ContentService.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Physics/PhysicsBackendFactory.h"
#include "Scripting/ScriptBindingsPhysics.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

Physics2DService::Physics2DService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_WorldService(services.Get<WorldService>())
{
}

Physics2DService::~Physics2DService() = default;

void Physics2DService::CreateBackend()
{
    const Orvek::Build::BuildManifest& manifest = m_ContentService.Manifest();
    const auto backend = static_cast<uint8_t>(manifest.EffectivePhysicsBackend());
    const auto mode = static_cast<uint8_t>(manifest.EffectiveProjectMode());
    // The assignment destroys any previous back-end, so pointers taken from it earlier are dead
    // until the restart's later steps hand out the new one.
    m_Backend = Orvek::Physics::CreatePhysicsBackend2D(backend, mode);
    if (m_Backend) {
        m_Backend->Initialize(m_WorldService.World());
    }
}

void Physics2DService::Step(float dt)
{
    if (m_Backend) {
        m_Backend->Step(dt);
    }
}

void Physics2DService::OnWorldReplaced()
{
    if (m_Backend) {
        // The object itself stays, so the pointer scripts hold remains valid across a load.
        m_Backend->Shutdown();
        m_Backend->Initialize(m_WorldService.World());
    }
}

void Physics2DService::DropCallbacks()
{
    if (m_Backend) {
        m_Backend->SetCollisionEnterCallback({});
        m_Backend->SetCollisionExitCallback({});
        m_Backend->SetTriggerEnterCallback({});
        m_Backend->SetTriggerExitCallback({});
    }
}

void Physics2DService::ShutdownBackend()
{
    if (m_Backend) {
        m_Backend->Shutdown();
    }
}

void Physics2DService::Destroy() { m_Backend.reset(); }

void Physics2DService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.physics2D = m_Backend.get();
}
