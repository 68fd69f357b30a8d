#include "RewindService.h"

#include "Gameplay/Persistence/RecordRewindSystem.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "Scripting/ScriptBindingsSave.h"
#include "WorldService.h"

RewindService::RewindService(PlayerServices& services)
    : m_Services(services), m_System(std::make_unique<Orvek::Gameplay::RecordRewindSystem>())
{
}

RewindService::~RewindService() = default;

void RewindService::BindWorld()
{
    m_System->SetWorld(m_Services.Get<WorldService>().World());
    m_System->SetPhysics(m_Services.Get<Physics3DService>().Backend(), m_Services.Get<Physics2DService>().Backend());
}

void RewindService::Update(float dt) { m_System->Update(dt); }

void RewindService::BindRewindContext() { Orvek::Scripting::SetRewindContext(m_System.get()); }

void RewindService::ClearRewindContext() { Orvek::Scripting::SetRewindContext(nullptr); }
