/*
 * Passes the player's calls on to one behaviour-tree system that it owns; BindWorld hands over
 * whatever World the world service has at that moment, so a different World needs another call.
 */
#include "BehaviorTreeService.h"

#include "AI/BehaviorTreeSystem.h"
#include "WorldService.h"

BehaviorTreeService::BehaviorTreeService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_System(std::make_unique<Orvek::AI::BehaviorTreeSystem>())
{
}

BehaviorTreeService::~BehaviorTreeService() = default;

void BehaviorTreeService::BindWorld() { m_System->SetWorld(m_WorldService.World()); }

void BehaviorTreeService::Initialize() { m_System->Initialize(); }

void BehaviorTreeService::Update(float dt) { m_System->Update(dt); }

void BehaviorTreeService::Shutdown() { m_System->Shutdown(); }
