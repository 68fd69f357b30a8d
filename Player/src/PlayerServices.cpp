#include "PlayerServices.h"

#include <stdexcept>
#include <string>

#include "PlayerServiceTable.h"

PlayerServices::PlayerServices(PlayerHost host) : m_Host(host)
{
    for (const PlayerServiceRow& row : GetPlayerServiceTable().services) {
        row.own(*this);
    }
}

PlayerServices::~PlayerServices()
{
    // Later services hold on to earlier ones (the scripts' objects to their engine), so they go first.
    while (!m_Services.empty()) {
        m_Services.pop_back();
    }
}

PlayerService& PlayerServices::Find(const std::type_info& type)
{
    for (Entry& entry : m_Services) {
        if (*entry.type == type) {
            return *entry.service;
        }
    }
    throw std::logic_error(std::string("PlayerServices: no service of type ") + type.name());
}

void PlayerServices::Add(const std::type_info& type, std::unique_ptr<PlayerService> service)
{
    m_Services.push_back({&type, std::move(service)});
}
