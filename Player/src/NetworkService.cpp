/*
 * Owns the network system, ties its replication to the player's World and lends its parts to
 * scripts.
 */
#include "NetworkService.h"

#include "Networking/NetworkSystem.h"
#include "Scripting/ScriptBindingsNetworking.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

NetworkService::NetworkService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Network(std::make_unique<Orvek::Networking::NetworkSystem>())
{
}

NetworkService::~NetworkService() = default;

void NetworkService::BindWorld() { m_Network->GetReplication().SetWorld(m_WorldService.World()); }

void NetworkService::Update(float dt) { m_Network->Update(dt); }

// Only replication is cleared, since it refers to entities of the old scene; the network system
// itself is kept.
void NetworkService::OnWorldReplaced() { m_Network->GetReplication().Clear(); }

void NetworkService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    // All three pointers lead into the one system owned here, so they become invalid together with
    // it.
    services.network = m_Network.get();
    services.networkEntities = &m_Network->GetReplication();
    services.rpcs = &m_Network->GetRPCs();
}
