#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ECS/Data/VisualScriptValue.h"

namespace Orvek::VisualScript {

/// Values by output pin id, for the few data outputs of one node. A flow writes one for every output of
/// every node it runs: a short list in one block, searched in order, costs no hashing and no node per pin.
/// Entries keep the order they were first written in.
class PinValueMap {
public:
    using value_type = std::pair<uint32_t, Value>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    /// The pin's value, a bool false added first when the pin has none.
    Value& operator[](uint32_t pinId)
    {
        for (value_type& entry : m_Entries) {
            if (entry.first == pinId) {
                return entry.second;
            }
        }
        return m_Entries.emplace_back(pinId, Value()).second;
    }

    iterator find(uint32_t pinId)
    {
        iterator at = m_Entries.begin();
        while (at != m_Entries.end() && at->first != pinId) {
            ++at;
        }
        return at;
    }
    const_iterator find(uint32_t pinId) const { return const_cast<PinValueMap*>(this)->find(pinId); }

    iterator begin() { return m_Entries.begin(); }
    iterator end() { return m_Entries.end(); }
    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }
    bool empty() const { return m_Entries.empty(); }
    std::size_t size() const { return m_Entries.size(); }
    void clear() { m_Entries.clear(); }

private:
    std::vector<value_type> m_Entries;
};

} // namespace Orvek::VisualScript
