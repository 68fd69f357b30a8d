#include "AIControllerService.h"

#include "AI/AIControllerSystem.h"
#include "WorldService.h"

AIControllerService::AIControllerService(PlayerServices& services)
    : m_Services(services), m_System(std::make_unique<Orvek::AI::AIControllerSystem>())
{
}

AIControllerService::~AIControllerService() = default;

void AIControllerService::BindWorld() { m_System->SetWorld(m_Services.Get<WorldService>().World()); }

void AIControllerService::Enable() { m_System->SetEnabled(true); }

void AIControllerService::Disable() { m_System->SetEnabled(false); }

void AIControllerService::Update(float dt) { m_System->Update(dt); }

void AIControllerService::OnWorldReplaced() { m_System->ClearAgentStates(); }
