#include "Physics/ContactPairHistory.h"

#include <algorithm>
#include <iterator>

namespace Orvek::Physics {

void ContactPairHistory::BeginStep()
{
    m_Reported.assign(m_Touching.size(), 0);
    m_New.clear();
}

bool ContactPairHistory::Report(const ContactPair& pair)
{
    const auto found = std::lower_bound(m_Touching.begin(), m_Touching.end(), pair);
    if (found != m_Touching.end() && *found == pair) {
        m_Reported[static_cast<size_t>(found - m_Touching.begin())] = 1;
        return true;
    }
    m_New.push_back(pair);
    return false;
}

void ContactPairHistory::EndStep(const std::function<bool(const ContactPair&)>& stillTouching,
                                 const std::function<void(const ContactPair&)>& gone)
{
    m_Kept.clear();
    for (size_t i = 0; i < m_Touching.size(); ++i) {
        const ContactPair& pair = m_Touching[i];
        if (m_Reported[i] != 0 || stillTouching(pair)) {
            m_Kept.push_back(pair);
        } else {
            gone(pair);
        }
    }
    std::sort(m_New.begin(), m_New.end());
    m_New.erase(std::unique(m_New.begin(), m_New.end()), m_New.end());
    // Both sorted and disjoint: the kept ones were touching, the new ones were not.
    m_Touching.clear();
    std::merge(m_Kept.begin(), m_Kept.end(), m_New.begin(), m_New.end(), std::back_inserter(m_Touching));
}

void ContactPairHistory::Clear()
{
    m_Touching.clear();
    m_Reported.clear();
    m_New.clear();
    m_Kept.clear();
}

} // namespace Orvek::Physics
