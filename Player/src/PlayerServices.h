#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "PlayerHost.h"
#include "PlayerState.h"

/// Base of every object the player owns as a service; the steps that drive it are rows of the service table.
class PlayerService {
public:
    virtual ~PlayerService() = default;
};

/// The player's services in the service table's order, its state and the application around it. Services
/// reach each other through Get; they are destroyed in reverse order.
class PlayerServices {
public:
    /// Creates every service of the table, in its order.
    explicit PlayerServices(PlayerHost host);
    ~PlayerServices();
    PlayerServices(const PlayerServices&) = delete;
    PlayerServices& operator=(const PlayerServices&) = delete;

    /// The one service of type T; a type the table does not own is a programming error (logic_error).
    template <class T>
    T& Get()
    {
        return static_cast<T&>(Find(typeid(T)));
    }

    /// Adds a service made on these services; the table's ownership rows call it.
    template <class T>
    void Own()
    {
        Add(typeid(T), std::make_unique<T>(*this));
    }

    PlayerState& State() { return m_State; }
    PlayerHost& Host() { return m_Host; }

private:
    struct Entry {
        const std::type_info* type;
        std::unique_ptr<PlayerService> service;
    };

    PlayerService& Find(const std::type_info& type);
    void Add(const std::type_info& type, std::unique_ptr<PlayerService> service);

    PlayerHost m_Host;
    PlayerState m_State;
    std::vector<Entry> m_Services;
};
