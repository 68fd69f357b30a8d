/*
 * Owns the record-and-rewind system, connects it to the World and the physics back-ends, steps it
 * and lends it to the scripts.
 */
#include "RewindService.h"

#include "Gameplay/Persistence/RecordRewindSystem.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "Scripting/ScriptBindingsSave.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

RewindService::RewindService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Physics3DService(services.Get<Physics3DService>()),
      m_Physics2DService(services.Get<Physics2DService>()),
      m_System(std::make_unique<Orvek::Gameplay::RecordRewindSystem>())
{
}

RewindService::~RewindService() = default;

void RewindService::BindWorld()
{
    // Passes on whatever the services hold at this moment, so it has to run again once any of them
    // is replaced.
    m_System->SetWorld(m_WorldService.World());
    m_System->SetPhysics(m_Physics3DService.Backend(), m_Physics2DService.Backend());
}

void RewindService::Update(float dt) { m_System->Update(dt); }

// Scripts get a plain pointer; ownership stays here.
void RewindService::AddScriptServices(Orvek::Scripting::ScriptServices& services) { services.rewind = m_System.get(); }
