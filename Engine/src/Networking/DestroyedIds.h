#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>

namespace Orvek::Networking {

/// The network ids a client was told are gone, for a while. Spawns and destroys travel reliably but not in order:
/// a spawn sent again, or held up on the way, may arrive after its destroy, and must not bring the entity back.
/// A host never hands out an id twice in a session.
class DestroyedIds {
public:
    /// Longer than a reliable message is sent again, with time to spare for one held up on the way.
    static constexpr float kKeepSeconds = 10.0f;
    /// What a host can make a client remember; past it the oldest go first.
    static constexpr std::size_t kMaxIds = 4096;

    void Add(uint32_t networkId, float clock)
    {
        Expire(clock);
        if (!m_Ids.insert(networkId).second) {
            return;
        }
        if (m_Order.size() >= kMaxIds) {
            m_Ids.erase(m_Order.front().networkId);
            m_Order.pop_front();
        }
        m_Order.push_back({networkId, clock});
    }

    /// Whether networkId was destroyed within the last kKeepSeconds before clock.
    bool Contains(uint32_t networkId, float clock)
    {
        Expire(clock);
        return m_Ids.contains(networkId);
    }

    void Clear()
    {
        m_Ids.clear();
        m_Order.clear();
    }

private:
    struct Entry {
        uint32_t networkId;
        float time;
    };

    void Expire(float clock)
    {
        while (!m_Order.empty() && clock - m_Order.front().time > kKeepSeconds) {
            m_Ids.erase(m_Order.front().networkId);
            m_Order.pop_front();
        }
    }

    std::unordered_set<uint32_t> m_Ids;
    std::deque<Entry> m_Order; ///< oldest first
};

} // namespace Orvek::Networking
