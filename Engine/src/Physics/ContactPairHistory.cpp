#include "Physics/ContactPairHistory.h"

#include <algorithm>
#include <iterator>

namespace Orvek::Physics {

void ContactPairHistory::BeginStep()
{
    m_Reported.assign(m_Touching.size(), 0);
    m_New.clear();
}

void ContactPairHistory::BuildIndex()
{
    size_t slots = 16;
    while (slots < m_Touching.size() * 2) {
        slots *= 2;
    }
    m_Index.assign(slots, 0u);
    for (size_t i = 0; i < m_Touching.size(); ++i) {
        m_Index[SlotOf(m_Touching[i])] = static_cast<uint32_t>(i + 1);
    }
}

void ContactPairHistory::EndStep(const std::function<bool(const ContactPair&)>& stillTouching,
                                 const std::function<void(const ContactPair&)>& gone)
{
    bool changed = !m_New.empty();
    for (size_t i = 0; i < m_Touching.size(); ++i) {
        if (m_Reported[i] != 0) {
            continue;
        }
        if (stillTouching(m_Touching[i])) {
            m_Reported[i] = 1;
        } else {
            gone(m_Touching[i]);
            changed = true;
        }
    }
    // In a steady step the same pairs touch: the list and its index stand as they are.
    if (!changed) {
        return;
    }
    m_Kept.clear();
    for (size_t i = 0; i < m_Touching.size(); ++i) {
        if (m_Reported[i] != 0) {
            m_Kept.push_back(m_Touching[i]);
        }
    }
    std::sort(m_New.begin(), m_New.end());
    m_New.erase(std::unique(m_New.begin(), m_New.end()), m_New.end());
    // Both sorted and disjoint: the kept ones were touching, the new ones were not.
    m_Touching.clear();
    std::merge(m_Kept.begin(), m_Kept.end(), m_New.begin(), m_New.end(), std::back_inserter(m_Touching));
    BuildIndex();
}

void ContactPairHistory::Clear()
{
    m_Touching.clear();
    m_Index.assign(16, 0u);
    m_Reported.clear();
    m_New.clear();
    m_Kept.clear();
}

} // namespace Orvek::Physics
