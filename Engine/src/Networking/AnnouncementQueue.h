#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "Core/TokenBucket.h"

namespace Orvek::Networking {

/// One thing a host tells a player of a replicated entity's life.
struct Announcement {
    enum class Kind : uint8_t { Spawn, Destroy };
    uint32_t networkId = 0;
    Kind kind = Kind::Spawn;
    uint8_t owner = 255; ///< a spawn's owner when it was announced, for an entity without an identity
};

/// What a host has still to tell one player of its entities' lives, in the order they happened. Each goes out
/// through the reliable channel, a few at a time: every unacknowledged message is sent again five times a second,
/// and a player refuses, and charges to the host, what comes faster than its budget of datagrams.
class AnnouncementQueue {
public:
    /// The player's reliable messages that may wait unacknowledged before more announcements go.
    static constexpr std::size_t kMaxInFlight = 16;
    /// Announcements handed out per second at most, and at once.
    static constexpr float kPerSecond = 50.0f;
    static constexpr float kBurst = 16.0f;

    void Spawn(uint32_t networkId, uint8_t owner)
    {
        m_Pending.push_back({networkId, Announcement::Kind::Spawn, owner});
    }

    /// A spawn still waiting here is not sent; the destroy is, since a player who rejoins may hold the entity from
    /// its last session.
    void Destroy(uint32_t networkId)
    {
        const auto spawn = std::find_if(m_Pending.begin(), m_Pending.end(), [networkId](const Announcement& a) {
            return a.networkId == networkId && a.kind == Announcement::Kind::Spawn;
        });
        if (spawn != m_Pending.end()) {
            m_Pending.erase(spawn);
        }
        m_Pending.push_back({networkId, Announcement::Kind::Destroy, 255});
    }

    /// The next announcement into next when one is due at clock, with inFlight of the player's reliable messages
    /// unacknowledged; false while none is.
    bool TakeNext(std::size_t inFlight, float clock, Announcement& next)
    {
        if (m_Pending.empty() || inFlight >= kMaxInFlight) {
            return false;
        }
        m_Budget.Configure(kBurst, kPerSecond, clock);
        if (!m_Budget.TryConsume(1.0f, clock)) {
            return false;
        }
        next = m_Pending.front();
        m_Pending.pop_front();
        return true;
    }

    bool Empty() const { return m_Pending.empty(); }
    std::size_t Size() const { return m_Pending.size(); }

private:
    std::deque<Announcement> m_Pending;
    TokenBucket m_Budget;
};

} // namespace Orvek::Networking
