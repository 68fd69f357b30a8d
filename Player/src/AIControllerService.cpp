/*
 * Owns one AIControllerSystem and forwards to it; the World it works on is whichever one
 * WorldService returns when BindWorld runs.
 */
#include "AIControllerService.h"

#include "AI/AIControllerSystem.h"
#include "WorldService.h"

AIControllerService::AIControllerService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_System(std::make_unique<Orvek::AI::AIControllerSystem>())
{
}

// Defined here because unique_ptr needs the complete system type to delete it.
AIControllerService::~AIControllerService() = default;

void AIControllerService::BindWorld() { m_System->SetWorld(m_WorldService.World()); }

void AIControllerService::Enable() { m_System->SetEnabled(true); }

void AIControllerService::Disable() { m_System->SetEnabled(false); }

void AIControllerService::Update(float dt) { m_System->Update(dt); }

void AIControllerService::OnWorldReplaced() { m_System->ClearAgentStates(); }
